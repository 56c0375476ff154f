#pragma once
// Facts about the program's files and build that differ between systems.

#include <cstddef>
#include <string>

namespace platform {

// The executable's fixed file name: "Saldomon" on Linux, "Saldomon.exe" on Windows.
std::u16string executableName();
// The update server's files for this system's build, in the server's folder: Windows
// "version.txt" and "Saldomon.exe"; Linux "version-linux-amd64.txt" and
// "Saldomon-linux-amd64" (other architectures their own name), so that one folder serves
// both systems with a version file each, each naming the size of its own executable.
std::u16string updateVersionFileName();
std::u16string updateExecutableName();
// The line end of the text files a user opens (the log): LF on Linux, CR LF on Windows.
const char* lineEnd();
// The name of the system's 8-bit code page for temporary text files ("UTF-8" on Linux).
const char* ansiCodePageName();
// The about box's line that credits the authors of the code built into the executable:
// Qt, libcurl, OpenSSL and QtKeychain on Linux; libcurl and MinGW-w64's runtime on Windows.
std::u16string bundledCodeCredits();
// The most characters the system's tray icon hint holds: 127 on Windows
// (NOTIFYICONDATAW), 0 (no limit of the program's) on Linux.
std::size_t trayHintLimit();
// Makes a file executable for its owner (nothing to do on Windows).
bool makeExecutable(const std::u16string& path);
// Makes a file readable and writable by its owner alone (0600 on Linux; nothing to do on
// Windows, where the user's folders keep other users out). True when it is so.
bool makeOwnerOnly(const std::u16string& path);

} // namespace platform
