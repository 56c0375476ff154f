#pragma once
// Where the program's files live, decided once at start-up from where its executable is.
// The controller and every module that keeps a file take their paths from here.
//
// Folder mode (the demo, an unpacked build, a copy the user unpacked on Windows): every
// file beside the executable, as the program has always kept them: settings.ini, the log,
// the history, the temporary pages of its commands and the self-update's files; the
// autostart box writes the machine-wide list (on Windows the user's run key instead when
// the machine's refuses the user).
//
// Installed mode, where the user's files go to the user's own folders and the autostart
// box writes the user's own list, which needs no administrator:
// - Linux, when the executable lies under /usr or in a folder this user cannot write, as
//   a package puts it: settings.ini in $XDG_CONFIG_HOME/saldomon, the log, the history and
//   the temporary pages in $XDG_STATE_HOME/saldomon (the XDG defaults ~/.config and
//   ~/.local/state when they are unset or not absolute; the folders private to the user,
//   0700); the list is $XDG_CONFIG_HOME/autostart. The package manager updates the
//   program: it never updates itself.
// - Windows, when the installer's marker installed.txt lies beside the executable or the
//   user cannot write its folder (Program Files): settings.ini in %APPDATA%\Saldomon, the
//   log, the history and the temporary pages in %LOCALAPPDATA%\Saldomon; the list is the
//   HKEY_CURRENT_USER run key. A per-user install (a folder the user may write, under
//   %LOCALAPPDATA%\Programs) still updates itself; a machine-wide one never does.
//
// A file named ".portable" beside the executable forces the folder mode.

#include "platform/FolderFacts.h"
#include "settings/AutostartChoice.h"

#include <string>

namespace settings {

struct ProgramFiles {
    enum class Mode { Folder, Installed };
    // Why the mode was chosen.
    enum class Reason {
        NoUserFolders,       // the system keeps a program's files beside it
        PortableMark,        // a .portable file beside the program
        FolderWritable,      // the program's folder is writable
        UnderUsr,            // the program lies under /usr
        FolderNotWritable,   // the program's folder is not writable
        InstallerMark,       // the installer's installed.txt beside the program
        NowhereToInstallTo,  // no user folders known: beside the program after all
    };

    Mode mode = Mode::Folder;
    Reason why = Reason::NoUserFolders;
    // How the system keeps a user's files (which installed mode this is).
    platform::UserFolderConvention convention = platform::UserFolderConvention::BesideTheProgram;
    std::u16string executablePath; // the running executable, in full
    // Each with its trailing separator.
    std::u16string programFolder;  // the executable's folder
    std::u16string settingsFolder; // settings.ini (relative certificate paths start here)
    std::u16string stateFolder;    // the log, the history, the temporary pages
    // Linux's installed mode: the user's configuration folder ($XDG_CONFIG_HOME), whose
    // "autostart" folder is the user's autostart list. Empty otherwise.
    std::u16string userConfigFolder;
    // Whether the program replaces its own executable with a newer one: in folder mode and
    // in a per-user install on Windows.
    bool updatesItself = true;
    // Windows' folder mode: when the machine-wide run key refuses this user, the entry goes
    // to the user's own run key instead.
    bool userAutostartFallback = false;
    // The install's scope from the installer's marker ("user"), when there is one.
    std::string installScope;
    // Why this mode, in words, for the log's start line.
    std::string reason;

    // Everything beside the executable.
    static ProgramFiles beside(const std::u16string& executablePath);

    bool installed() const { return mode == Mode::Installed; }
    bool selfUpdate() const { return updatesItself; }

    std::u16string settingsPath() const;    // settings.ini
    std::u16string logPath() const;         // Saldomon.log
    std::u16string previousLogPath() const; // Saldomon.old.log: the log before the last cap
    std::u16string historyPath() const;     // history.db

    // Folder mode: the machine-wide list, starting the program's fixed file name in its
    // folder (whatever name it runs under, as updates install that name); on Windows the
    // user's run key when the machine's refuses. Installed mode: the user's list, starting
    // the running executable.
    AutostartTarget autostartTarget() const;

    // Creates the folders of the installed mode that are missing (on Linux private to the
    // user, 0700); the folder mode has none to make. False with the reason in error when one
    // cannot be made.
    bool makeFolders(std::string* error = nullptr) const;
};

// The installer's marker beside an installed Saldomon.exe; its one line is the install's
// scope ("user").
inline constexpr char16_t kInstallerMarkName[] = u"installed.txt";

// The decision, from the executable's full path and what the system says.
ProgramFiles locateProgramFiles(const std::u16string& executablePath, const platform::FolderFacts& facts);

} // namespace settings
