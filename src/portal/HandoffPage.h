#pragma once
// "Зайти в ЛКСП": a small local page whose script posts the portal's login form, opened
// with the system's handler for HTML files and deleted a few seconds later.

#include "platform/Files.h"
#include "platform/Ui.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class Charsets;

namespace portal {

// The login or password as a double-quoted script string: everything but ASCII letters
// and digits as \uXXXX escapes (UTF-16 code units, upper-case hex). Nothing in it can end
// the string or the script, and it stands for exactly the given text.
std::u16string scriptLiteral(std::u16string_view text);
// The seven CR LF lines of the page, in codePage (the system's 8-bit code page when the
// page is written; UTF-8 when charsets knows no such code page). Whatever the page's code
// page, its form is posted in UTF-8.
std::string buildHandoffPage(const Charsets& charsets, const std::string& codePage, std::u16string_view portalBase,
                             std::u16string_view login, std::u16string_view password);

// A page as written: its path, and which file the path named then, so that a later page
// written under the same name is never taken for it.
struct WrittenHandoffPage {
    std::u16string path;
    platform::FileIdentity identity;
};

// Writes workFolder (ProgramFiles::stateFolder, with its separator) + "main.html",
// readable and writable by the user alone from the moment it exists; an old main.html (or
// a link of that name) is replaced, a link's target never written. Raises
// std::runtime_error with a readable message naming the file when it cannot be written,
// and, before anything is written, with a Russian message naming the address when the
// portal is not an https address (the password would travel in clear).
WrittenHandoffPage writeHandoffPage(const Charsets& charsets, const std::u16string& workFolder,
                                    std::u16string_view portalBase, std::u16string_view login,
                                    std::u16string_view password);

// Deletes a main.html that a run which ended within a page's lifetime (killed, crashed)
// left in workFolder; called at start-up. Failures are only logged.
void removeLeftoverHandoffPage(const std::u16string& workFolder);

// The "Зайти в ЛКСП" command and the pages it has written but not deleted yet. The front
// end keeps one for the run and calls removePendingPages() when the program quits (the
// destructor does it too), so a page never outlives the program.
class HandoffPages {
public:
    static constexpr std::chrono::milliseconds kDefaultLifetime{3000};

    // charsets must outlive the object.
    explicit HandoffPages(const Charsets& charsets);
    ~HandoffPages();
    HandoffPages(const HandoffPages&) = delete;
    HandoffPages& operator=(const HandoffPages&) = delete;

    // Writes the page, hands it to opener and deletes it deleteAfter later through
    // scheduler, so the window stays responsive meanwhile. A page that cannot be written,
    // or a portal that is not https, raises std::runtime_error before anything is opened. The deletion takes only the
    // page this call wrote: a page written meanwhile by another call under the same name
    // stays until its own time.
    void openPortalInBrowser(const std::u16string& workFolder, std::u16string_view portalBase,
                             std::u16string_view login, std::u16string_view password, const PageOpener& opener,
                             Scheduler& scheduler, std::chrono::milliseconds deleteAfter = kDefaultLifetime);

    // Deletes every page whose time has not come yet.
    void removePendingPages();
    // How many pages wait for their deletion.
    std::size_t pendingCount() const;

private:
    struct Pending;
    const Charsets& m_charsets;
    std::shared_ptr<Pending> m_pending;
};

} // namespace portal
