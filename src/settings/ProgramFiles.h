#pragma once
// Where the program's files live, decided once at start-up from where its executable is.
// The controller and every module that keeps a file take their paths from here.
//
// Folder mode (the demo, an unpacked build, and always on Windows): every file beside the
// executable, as the program has always kept them: settings.ini, the log, the history, the
// temporary pages of its commands and the self-update's files; the autostart box writes
// the machine-wide list.
//
// Installed mode (Linux, when the executable lies under /usr or in a folder this user
// cannot write, as a package puts it): settings.ini in $XDG_CONFIG_HOME/saldomon, the log,
// the history and the temporary pages in $XDG_STATE_HOME/saldomon (the XDG defaults
// ~/.config and ~/.local/state when they are unset or not absolute; the folders private to
// the user, 0700); the autostart box writes the user's own list,
// $XDG_CONFIG_HOME/autostart, which needs no root; and the program never updates itself:
// the package manager does.
//
// A file named ".portable" beside the executable forces the folder mode.

#include "settings/AutostartChoice.h"

#include <string>

namespace platform {
class FolderFacts;
}

struct ProgramFiles {
    enum class Mode { Folder, Installed };

    Mode mode = Mode::Folder;
    std::u16string executablePath; // the running executable, in full
    // Each with its trailing separator.
    std::u16string programFolder;  // the executable's folder
    std::u16string settingsFolder; // settings.ini (relative certificate paths start here)
    std::u16string stateFolder;    // the log, the history, the temporary pages
    // Installed mode: the user's configuration folder ($XDG_CONFIG_HOME), whose
    // "autostart" folder is the user's autostart list. Empty in folder mode.
    std::u16string userConfigFolder;
    // Why this mode, for the log's start line.
    std::string reason;

    // Everything beside the executable.
    static ProgramFiles beside(const std::u16string& executablePath);

    bool installed() const { return mode == Mode::Installed; }
    // The program may update itself only where it keeps its own executable.
    bool selfUpdate() const { return mode == Mode::Folder; }

    std::u16string settingsPath() const;    // settings.ini
    std::u16string logPath() const;         // Saldomon.log
    std::u16string previousLogPath() const; // Saldomon.old.log: the log before the last cap
    std::u16string historyPath() const;     // history.db

    // Folder mode: the machine-wide list, starting the program's fixed file name in its
    // folder (whatever name it runs under, as updates install that name). Installed mode:
    // the user's list, starting the running executable.
    AutostartTarget autostartTarget() const;

    // Creates the folders of the installed mode that are missing, private to the user
    // (0700); the folder mode has none to make. False with the reason in error when one
    // cannot be made.
    bool makeFolders(std::string* error = nullptr) const;
};

// The decision, from the executable's full path and what the system says.
ProgramFiles locateProgramFiles(const std::u16string& executablePath, const platform::FolderFacts& facts);
