// The folder facts of Linux: XDG base directories, the process's own access rights.

#include "platform/FolderFacts.h"

#include "platform/Files.h"
#include "text/Text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace platform {

UserFolderConvention SystemFolderFacts::convention() const { return UserFolderConvention::Xdg; }

bool SystemFolderFacts::fileExists(const std::u16string& path) const { return FileExists(path); }

std::optional<std::string> SystemFolderFacts::smallFileText(const std::u16string& path) const
{
    return ReadFileBytes(path, 4096);
}

bool SystemFolderFacts::writingDenied(const std::u16string& folder) const
{
    // The effective user's rights, as a file created there would meet them; a read-only
    // mount says no even to root.
    if (::faccessat(AT_FDCWD, text::toUtf8(folder).c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

std::u16string SystemFolderFacts::environment(std::string_view name) const
{
    const char* value = std::getenv(std::string(name).c_str());
    return value ? text::fromUtf8(value) : std::u16string();
}

std::u16string SystemFolderFacts::homeFolder() const
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return text::fromUtf8(home);
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir)
        return text::fromUtf8(user->pw_dir);
    return {};
}

std::u16string SystemFolderFacts::knownFolder(KnownFolder) const { return {}; }

} // namespace platform
