// The program's trace on Windows: standard error (when there is one) and the debugger
// output (OutputDebugStringW), which DebugView and debuggers show.

#include "platform/Log.h"

#include "platform/windows/Wide.h"
#include "text/Text.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex sinkMutex;
LogSink sink;

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "";
}

} // namespace

void Log(LogLevel level, std::string_view message)
{
    {
        std::lock_guard lock(sinkMutex);
        if (sink) {
            sink(level, message);
            return;
        }
    }
    const std::string line = std::string("Saldomon ") + levelName(level) + ": " + std::string(message) + "\n";
    // UTF-8 bytes as they are; a window program usually has no standard error at all.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    ::OutputDebugStringW(windows::wide(text::fromUtf8(line)).c_str());
}

void SetLogSink(LogSink newSink)
{
    std::lock_guard lock(sinkMutex);
    sink = std::move(newSink);
}

} // namespace platform
