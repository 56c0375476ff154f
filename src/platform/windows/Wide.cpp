/*
 * Turns a Windows error code into UTF-8 text. The system's message for the code comes first, with
 * trailing line breaks and spaces cut, then "(error N)". When the system has no message, the
 * result is "error N" alone.
 */
#include "platform/windows/Wide.h"

#include "text/Text.h"

namespace platform::windows {

std::string errorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        ::LocalFree(buffer);
    // System messages end in a line break, and cutting it keeps the number on the same line.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    const std::string number = "error " + std::to_string(code);
    if (message.empty())
        return number;
    return text::toUtf8(fromWide(message)) + " (" + number + ")";
}

} // namespace platform::windows
