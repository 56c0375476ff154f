#pragma once
// Version strings carried in the executable itself: the version resource on Windows, an
// ELF section of the program's own on Linux. Read from the file, never run or loaded.

#include <string>

namespace platform {

// The FileVersion string exactly as stored, or "" when it cannot be read.
std::u16string fileVersionString(const std::u16string& path);

} // namespace platform
