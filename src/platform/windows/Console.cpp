// The standard streams on Windows. Saldomon.exe is a window program: started from a
// console it has no standard handles of its own and writes to its parent's console;
// redirected, it has the file or pipe as its handle.

#include "platform/Console.h"

#include "text/Text.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace platform {

namespace {

// The handle of a stream: the inherited one, or the console of the parent process.
HANDLE handleOf(StandardStream stream)
{
    HANDLE handle = ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle && handle != INVALID_HANDLE_VALUE)
        return handle;
    static HANDLE console = [] {
        // ERROR_ACCESS_DENIED: attached already (by the other stream's first write).
        if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED)
            return INVALID_HANDLE_VALUE;
        return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    }();
    return console;
}

} // namespace

bool WriteStandard(StandardStream stream, std::u16string_view text)
{
    const HANDLE handle = handleOf(stream);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        std::size_t done = 0;
        while (done < text.size()) {
            DWORD written = 0;
            const DWORD count = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
            if (!::WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.data() + done), count, &written, nullptr)
                || written == 0)
                return false;
            done += written;
        }
        return true;
    }
    const std::string bytes = text::toUtf8(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)
            || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace platform
