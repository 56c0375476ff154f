#pragma once
// The autostart check box's work, kept out of the window: the start-up look at the
// system's list and the change when the user toggles the box.

#include <QString>
#include <functional>

// The check mark to show at start-up: whether the entry exists and is switched on. Only
// looks, so it needs no administrator rights and never rewrites the entry.
bool AutostartEnabled();

// sCheckBox1Click: checked is the box's new state. Checked adds the entry starting
// programFolder + the program's fixed file name; unchecked removes it and reports nothing.
// When the add fails, clearMark is called first, so that the box never claims an entry
// that does not exist, and then platform::AutostartError ("Failed to set data for
// 'Saldomon'") is raised for the default error display. clearMark must change the mark
// without running the click handler again (QSignalBlocker, or setChecked inside a guard).
void ApplyAutostartChoice(bool checked, const QString& programFolder,
                          const std::function<void()>& clearMark);
