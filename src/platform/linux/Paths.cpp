// File facts of the Linux build.

#include "platform/Paths.h"

#include "text/Text.h"

#include <sys/stat.h>

namespace platform {

std::u16string executableName() { return u"Saldomon"; }

namespace {

// Debian's names of the architectures.
#if defined(__x86_64__)
constexpr char16_t kArchitecture[] = u"amd64";
#elif defined(__aarch64__)
constexpr char16_t kArchitecture[] = u"arm64";
#elif defined(__i386__)
constexpr char16_t kArchitecture[] = u"i386";
#else
constexpr char16_t kArchitecture[] = u"other";
#endif

} // namespace

// On x86-64 this gives "version-linux-amd64.txt".
std::u16string updateVersionFileName() { return u"version-linux-" + std::u16string(kArchitecture) + u".txt"; }

// On aarch64 this gives "Saldomon-linux-arm64".
std::u16string updateExecutableName() { return u"Saldomon-linux-" + std::u16string(kArchitecture); }

const char* lineEnd() { return "\n"; }

std::size_t trayHintLimit() { return 0; }

const char* ansiCodePageName() { return "UTF-8"; }

std::u16string bundledCodeCredits()
{
    return u"В программе использован код Qt (The Qt Company и участники проекта Qt), "
           u"libcurl (Daniel Stenberg и участники), OpenSSL (OpenSSL Project) "
           u"и QtKeychain (Frank Osterfeld и участники)";
}

// Adds only the owner's execute bit and keeps the other permission bits; the 07777 mask drops the
// file-type bits that chmod must not get. For example, 0644 becomes 0744. The call fails when stat
// or chmod fails.
bool makeExecutable(const std::u16string& path)
{
    const std::string native = text::toUtf8(path);
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0)
        return false;
    return ::chmod(native.c_str(), (info.st_mode & 07777) | S_IXUSR) == 0;
}

// Sets the mode to exactly 0600, owner read and write. When the mode is already 0600, chmod is
// skipped and the result is true, even for a file chmod would refuse.
bool makeOwnerOnly(const std::u16string& path)
{
    const std::string native = text::toUtf8(path);
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0)
        return false;
    if ((info.st_mode & 07777) == 0600)
        return true;
    return ::chmod(native.c_str(), 0600) == 0;
}

} // namespace platform
