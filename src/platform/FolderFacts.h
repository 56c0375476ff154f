#pragma once
// What the choice of the program's folders (settings/ProgramFiles.h) needs to know of the
// system, behind an interface so that the choice is tested on made-up machines.

#include <string>
#include <string_view>

namespace platform {

class FolderFacts {
public:
    virtual ~FolderFacts() = default;
    // Whether the system keeps each user's files in the XDG base directories (Linux). Where
    // it does not (Windows), the program keeps its files beside it wherever it runs.
    virtual bool hasUserFolders() const = 0;
    virtual bool fileExists(const std::u16string& path) const = 0;
    // Whether the system denies this user creating files in the folder (its permissions, a
    // read-only mount). A folder that is not there denies nothing.
    virtual bool writingDenied(const std::u16string& folder) const = 0;
    // An environment variable; empty when it is not set.
    virtual std::u16string environment(std::string_view name) const = 0;
    // The user's home folder ($HOME, else the user database); empty when there is none.
    virtual std::u16string homeFolder() const = 0;
};

// The running system's.
class SystemFolderFacts final : public FolderFacts {
public:
    bool hasUserFolders() const override;
    bool fileExists(const std::u16string& path) const override;
    bool writingDenied(const std::u16string& folder) const override;
    std::u16string environment(std::string_view name) const override;
    std::u16string homeFolder() const override;
};

} // namespace platform
