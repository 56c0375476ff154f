#include "portal/HandoffPage.h"

#include "http/Url.h"
#include "platform/Charsets.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "text/Text.h"
#include "wire/PortalWire.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

namespace portal {

namespace {

const std::u16string kPageName = u"main.html";

bool isAsciiLetterOrDigit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// The text with the characters that would end an attribute value or start markup as
// HTML character references.
std::u16string htmlEscaped(std::u16string_view text)
{
    std::u16string escaped;
    escaped.reserve(text.size());
    for (const char16_t unit : text) {
        switch (unit) {
        case u'<': escaped += u"&lt;"; break;
        case u'>': escaped += u"&gt;"; break;
        case u'&': escaped += u"&amp;"; break;
        case u'"': escaped += u"&quot;"; break;
        default: escaped += unit;
        }
    }
    return escaped;
}

std::u16string concat(std::initializer_list<std::u16string_view> parts)
{
    std::u16string joined;
    for (const std::u16string_view part : parts)
        joined += part;
    return joined;
}

// The page hands the password to the portal's login form in the browser: like the
// program's own login, only over https.
void requireSecurePortal(std::u16string_view portalBase)
{
    const std::optional<http::Url> action = http::Url::parse(portal::mainPageUrl(portalBase));
    if (action && action->scheme() == "https" && !action->host().empty())
        return;
    throw std::runtime_error(text::toUtf8(u"Вход в ЛКСП отменён: адрес портала " + std::u16string(portalBase)
                                          + u" не начинается с https://, а пароль передаётся только по "
                                            u"защищённому соединению."));
}

// Deletes the page when it is still the file that was written.
void removeIfUnchanged(const WrittenHandoffPage& page)
{
    if (platform::IdentityOf(page.path) != page.identity)
        return;
    // A failed deletion is of no consequence to the user: nothing to report but the log.
    if (!platform::RemoveFile(page.path))
        platform::LogWarning("hand-off page: cannot delete " + text::toUtf8(page.path));
}

} // namespace

std::u16string scriptLiteral(std::u16string_view text)
{
    static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
    std::u16string literal;
    literal.reserve(text.size() * 6 + 2);
    literal += u'"';
    for (const char16_t unit : text) {
        if (isAsciiLetterOrDigit(unit)) {
            literal += unit;
        } else {
            literal += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                literal += kHexDigits[(unit >> shift) & 0xF];
        }
    }
    literal += u'"';
    return literal;
}

std::string buildHandoffPage(const Charsets& charsets, const std::string& codePage, std::u16string_view portalBase,
                             std::u16string_view login, std::u16string_view password)
{
    using namespace portal;
    const std::u16string action = htmlEscaped(mainPageUrl(portalBase));
    const std::u16string lines[] = {
        // The page is in the system code page and says nothing of it, so a browser would
        // post the form in whatever it takes the page for (Windows-1251 on a Cyrillic
        // Windows): a Cyrillic password would then reach the portal in other bytes than
        // the program's own login sends, and an emoji as "&#128512;". accept-charset
        // makes the browser post the fields in UTF-8, as the program does.
        concat({u"<!DOCTYPE html><body><form id=\"form1\" method=\"post\" action=\"", action,
                u"\" accept-charset=\"UTF-8\">"}),
        concat({u"<input type=\"hidden\" name=\"", kLanguageField, u"\" value=\"", kRussianLanguage,
                u"\"><input type=\"hidden\" name=\"", kLoginField, u"\">"}),
        concat({u"<input type=\"hidden\" name=\"", kPasswordField,
                u"\"><input type=\"submit\" value=\"Минутку...\"></form>"}),
        u"</body><script type=\"text/javascript\">",
        concat({u"document.forms[0].", kLoginField, u".value = ", scriptLiteral(login), u";"}),
        concat({u"document.forms[0].", kPasswordField, u".value = ", scriptLiteral(password), u";"}),
        u"document.getElementById(\"form1\").submit();</script></html>",
    };
    std::u16string page;
    for (const std::u16string& line : lines)
        page += line + u"\r\n";

    if (std::optional<Charsets::Encoded> encoded = charsets.encode(page, codePage))
        return std::move(encoded->bytes);
    platform::LogWarning("hand-off page: no encoder for the system code page " + codePage + ", written as UTF-8");
    return text::toUtf8(page);
}

WrittenHandoffPage writeHandoffPage(const Charsets& charsets, const std::u16string& workFolder,
                                    std::u16string_view portalBase, std::u16string_view login,
                                    std::u16string_view password)
{
    requireSecurePortal(portalBase);
    WrittenHandoffPage page{workFolder + kPageName, {}};
    // A fresh file for the user alone, renamed over main.html: an old main.html, whatever
    // its mode, is replaced rather than reused, so a reader that opened it before never
    // sees the password. Not synced to the disk: the page is gone in a few seconds.
    platform::WriteOptions options;
    options.mode = 0600;
    std::string error;
    const std::string bytes = buildHandoffPage(charsets, platform::ansiCodePageName(), portalBase, login, password);
    if (!platform::WriteFileWhole(page.path, bytes, options, &error, &page.identity))
        throw std::runtime_error("Не удалось записать файл " + text::toUtf8(page.path) + ": " + error);
    return page;
}

void removeLeftoverHandoffPage(const std::u16string& workFolder)
{
    const std::u16string path = workFolder + kPageName;
    // RemoveFile takes a link itself, never its target.
    if (platform::IdentityOf(path) && !platform::RemoveFile(path))
        platform::LogWarning("hand-off page: cannot delete the page left by an earlier run " + text::toUtf8(path));
}

// The pages not deleted yet, by the number of the call that wrote them. Shared with the
// scheduled deletions, which find it gone when the owner went first.
struct HandoffPages::Pending {
    std::map<std::uint64_t, WrittenHandoffPage> pages;
    std::uint64_t nextNumber = 0;

    void remove(std::uint64_t number)
    {
        const auto found = pages.find(number);
        if (found == pages.end())
            return;
        const WrittenHandoffPage page = std::move(found->second);
        pages.erase(found);
        removeIfUnchanged(page);
    }
};

HandoffPages::HandoffPages(const Charsets& charsets) : m_charsets(charsets), m_pending(std::make_shared<Pending>())
{
}

HandoffPages::~HandoffPages() { removePendingPages(); }

void HandoffPages::openPortalInBrowser(const std::u16string& workFolder, std::u16string_view portalBase,
                                       std::u16string_view login, std::u16string_view password,
                                       const PageOpener& opener, Scheduler& scheduler,
                                       std::chrono::milliseconds deleteAfter)
{
    WrittenHandoffPage page = writeHandoffPage(m_charsets, workFolder, portalBase, login, password);
    const std::u16string path = page.path;
    const std::uint64_t number = m_pending->nextNumber++;
    m_pending->pages.emplace(number, std::move(page));
    scheduler.callLater(deleteAfter, [pending = std::weak_ptr<Pending>(m_pending), number] {
        if (const std::shared_ptr<Pending> alive = pending.lock())
            alive->remove(number);
    });
    // The opener's answer is not examined: the page goes at its time either way.
    if (opener)
        opener(path);
}

void HandoffPages::removePendingPages()
{
    while (!m_pending->pages.empty())
        m_pending->remove(m_pending->pages.begin()->first);
}

std::size_t HandoffPages::pendingCount() const { return m_pending->pages.size(); }

} // namespace portal
