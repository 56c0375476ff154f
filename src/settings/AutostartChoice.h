#pragma once
// The autostart check box's work, kept out of the window: the start-up look at the
// system's list and the change when the user toggles the box.

#include "platform/Autostart.h"

#include <functional>
#include <string>

// What the box works on: the list its entry goes to and the program the entry starts
// (ProgramFiles::autostartTarget).
struct AutostartTarget {
    platform::AutostartList list;
    std::u16string programPath;
};

// The check mark to show at start-up: whether the entry exists and is switched on. Only
// looks, so it needs no administrator rights and never rewrites the entry.
bool autostartEnabled(const platform::AutostartList& list = {});

// The box was clicked; checked is its new state. Checked adds the entry starting the
// target's program; unchecked removes it and reports nothing. When the add fails,
// clearMark is called first, so that the box never claims an entry that does not exist,
// and then platform::AutostartError ("Failed to set data for 'Saldomon'") is raised for the
// default error display. clearMark must change the mark without running the click handler
// again.
void applyAutostartChoice(bool checked, const AutostartTarget& target, const std::function<void()>& clearMark);
