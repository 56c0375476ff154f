#pragma once
// The autostart check box's work, kept out of the window: the start-up look at the
// system's lists and the change when the user toggles the box.

#include "platform/Autostart.h"

#include <functional>
#include <optional>
#include <string>

namespace settings {

// What the box works on: the list its entry goes to, the program the entry starts
// (ProgramFiles::autostartTarget), and the list that takes the entry when the first one
// refuses the user (Windows' folder mode: the user's run key when the machine's is closed
// to a user without administrator rights).
struct AutostartTarget {
    platform::AutostartList list;
    std::u16string programPath;
    std::optional<platform::AutostartList> fallback;
};

// The check mark to show at start-up: whether the target's list, or its fallback, holds
// the entry. Only looks, so it needs no administrator rights and never rewrites an entry.
bool autostartEnabled(const AutostartTarget& target, const platform::AutostartLists& lists);
// The same for one list of the system's.
bool autostartEnabled(const platform::AutostartList& list = {});

// The box was clicked; checked is its new state. Checked adds the entry starting the
// target's program, to the fallback list when the first one refuses the user (the refusal
// only logged); unchecked removes it from both lists, as far as the user may, and reports
// nothing. When the add fails, clearMark is called first, so that the box never claims an
// entry that does not exist, and then platform::AutostartError ("Failed to set data for
// 'Saldomon'") is raised for the default error display. clearMark must change the mark
// without running the click handler again.
void applyAutostartChoice(bool checked, const AutostartTarget& target, const std::function<void()>& clearMark,
                          platform::AutostartLists& lists);
// The same on the system's lists.
void applyAutostartChoice(bool checked, const AutostartTarget& target, const std::function<void()>& clearMark);

} // namespace settings
