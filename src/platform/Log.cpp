// The trace's routing, the same on every system: to a test's sink when one is set, else
// to the system's log (SystemLog.h, one implementation per system).

#include "platform/Log.h"

#include "platform/SystemLog.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {

std::mutex sinkMutex;
LogSink sink;
std::atomic<bool> toStandardError{true};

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

std::string standardErrorLine(LogLevel level, std::string_view message)
{
    return std::string("Saldomon ") + levelName(level) + ": " + std::string(message) + "\n";
}

void Log(LogLevel level, std::string_view message)
{
    {
        std::lock_guard lock(sinkMutex);
        if (sink) {
            sink(level, message);
            return;
        }
    }
    writeSystemLog(level, message);
}

void SetLogToStandardError(bool wanted)
{
    toStandardError = wanted;
}

bool logToStandardError()
{
    return toStandardError;
}

void SetLogSink(LogSink newSink)
{
    std::lock_guard lock(sinkMutex);
    sink = std::move(newSink);
}

} // namespace platform
