/*
 * Linux answers to the system facts: the executable's name, UTF-8 as the code page, and making a
 * file executable.
 */
#include "platform/Paths.h"

#include <sys/stat.h>

namespace platform {

const char* ExecutableName() { return "Saldomon"; }

const char* AnsiCodePageName() { return "UTF-8"; }

bool MakeExecutable(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    // Masking with 07777 keeps only the permission bits, and the owner's execute bit is added, so
    // 0644 becomes 0744.
    return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR) == 0;
}

} // namespace platform
