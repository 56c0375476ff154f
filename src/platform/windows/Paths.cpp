// File facts of the Windows build.

#include "platform/Paths.h"

#include "platform/Files.h"

#include <string>
#include <windows.h>

namespace platform {

std::u16string executableName() { return u"Saldomon.exe"; }

std::u16string updateVersionFileName() { return u"version.txt"; }

std::u16string updateExecutableName() { return executableName(); }

const char* lineEnd() { return "\r\n"; }

std::size_t trayHintLimit() { return 127; }

// The name of the ANSI code page (GetACP) as character set names go: "windows-1251" in
// Russia. A code page without a common name is "CP<number>", which the program's
// character sets also take.
const char* ansiCodePageName()
{
    static const std::string name = [] {
        const UINT codePage = ::GetACP();
        switch (codePage) {
        case 65001: return std::string("UTF-8");
        case 874: return std::string("windows-874");
        case 932: return std::string("Shift_JIS");
        case 936: return std::string("GBK");
        case 949: return std::string("CP949");
        case 950: return std::string("Big5");
        default: break;
        }
        if (codePage >= 1250 && codePage <= 1258)
            return "windows-" + std::to_string(codePage);
        return "CP" + std::to_string(codePage);
    }();
    return name.c_str();
}

// TLS is the system's (Schannel); the C++ runtime's licence asks for no credit.
std::u16string bundledCodeCredits()
{
    return u"В программе использован код libcurl (Daniel Stenberg и участники) "
           u"и MinGW-w64 (участники проекта MinGW-w64)";
}

// Windows runs any file it can read as a program: nothing to change.
bool makeExecutable(const std::u16string& path) { return FileExists(path); }

// The user's own folders keep other users out; a file there needs nothing more.
bool makeOwnerOnly(const std::u16string& path) { return FileExists(path); }

} // namespace platform
