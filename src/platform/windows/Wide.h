#pragma once
// Helpers of the Windows implementations: the program's UTF-16 texts as wide strings of
// the Windows API (wchar_t is a UTF-16 unit there) and readable reasons for error codes.

#include <string>
#include <string_view>
#include <windows.h>

namespace platform::windows {

inline std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string fromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// The system's message for an error code (GetLastError, LSTATUS), in UTF-8, with the code:
// "Access is denied. (error 5)".
std::string errorText(DWORD code);

} // namespace platform::windows
