// The program's trace on Windows: standard error (when there is one) and the debugger
// output (OutputDebugStringW), which DebugView and debuggers show.

#include "platform/SystemLog.h"

#include "platform/windows/Wide.h"
#include "text/Text.h"

#include <cstdio>
#include <string>

namespace platform {

void writeSystemLog(LogLevel level, std::string_view message)
{
    const std::string line = standardErrorLine(level, message);
    // UTF-8 bytes as they are; a window program usually has no standard error at all.
    if (logToStandardError()) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    ::OutputDebugStringW(windows::wide(text::fromUtf8(line)).c_str());
}

} // namespace platform
