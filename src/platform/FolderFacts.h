#pragma once
// What the choice of the program's folders (settings/ProgramFiles.h) needs to know of the
// system, behind an interface so that the choice is tested on made-up machines.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How the system keeps each user's own files.
enum class UserFolderConvention {
    // None: a program keeps its files beside it wherever it runs.
    BesideTheProgram,
    // The XDG base directories ($XDG_CONFIG_HOME, $XDG_STATE_HOME): Linux.
    Xdg,
    // The known folders of the user's profile (the roaming and the local application data):
    // Windows.
    KnownFolders,
};

// A folder of the user's profile on Windows.
enum class KnownFolder {
    RoamingAppData, // %APPDATA%: what follows the user to other computers (the settings)
    LocalAppData,   // %LOCALAPPDATA%: what stays on this computer (the log, the history)
};

class FolderFacts {
public:
    virtual ~FolderFacts() = default;
    virtual UserFolderConvention convention() const = 0;
    virtual bool fileExists(const std::u16string& path) const = 0;
    // A small text file's bytes (the installer's marker); nullopt when it cannot be read.
    virtual std::optional<std::string> smallFileText(const std::u16string& path) const = 0;
    // Whether the system denies this user creating files in the folder (its permissions, a
    // read-only mount). A folder that is not there denies nothing.
    virtual bool writingDenied(const std::u16string& folder) const = 0;
    // An environment variable; empty when it is not set.
    virtual std::u16string environment(std::string_view name) const = 0;
    // The user's home folder ($HOME, else the user database); empty when there is none.
    virtual std::u16string homeFolder() const = 0;
    // A known folder of the user's profile, without a trailing separator; empty where the
    // system has none or cannot tell.
    virtual std::u16string knownFolder(KnownFolder which) const = 0;
};

// The running system's.
class SystemFolderFacts final : public FolderFacts {
public:
    UserFolderConvention convention() const override;
    bool fileExists(const std::u16string& path) const override;
    std::optional<std::string> smallFileText(const std::u16string& path) const override;
    bool writingDenied(const std::u16string& folder) const override;
    std::u16string environment(std::string_view name) const override;
    std::u16string homeFolder() const override;
    std::u16string knownFolder(KnownFolder which) const override;
};

} // namespace platform
