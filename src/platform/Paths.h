#pragma once
// Facts about files that differ between systems.

#include <string>

namespace platform {

// The executable's fixed file name: "Saldomon" on Linux, "Saldomon.exe" on Windows.
const char* ExecutableName();
// The name of the system's 8-bit code page for temporary text files ("UTF-8" on Linux).
const char* AnsiCodePageName();
// Makes a file executable for its owner (nothing to do on Windows).
bool MakeExecutable(const std::string& path);

} // namespace platform
