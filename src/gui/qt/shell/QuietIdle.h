#pragma once
// Keeps a hidden, idle program asleep: helper threads that libraries leave behind after a
// burst of work would otherwise wake once more later only to end themselves.

namespace gui::qt {

// Ends GLib's idle pool threads now (GLib would end them after 15 s of idling; the secret
// store's D-Bus calls leave one behind at start-up). Call it while the program is awake
// anyway; a later user of the pool simply starts a new thread.
void EndIdleHelperThreads();

// Hands back memory a hidden program does not touch until its next check: the heap's free
// pages, and the pages of the program's and libraries' code and read-only data (they come
// back from the page cache when needed). Like the trimming of a minimised program's
// working set. Writable mappings are never touched.
void TrimWorkingSet();

} // namespace gui::qt
