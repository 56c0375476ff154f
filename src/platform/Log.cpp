// The log's routing, the same on every system: to a test's sink when one is set, else to
// the system's log (SystemLog.h, one implementation per system) and the log file.

#include "platform/Log.h"

#include "platform/LogFile.h"
#include "platform/SystemLog.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {

// sinkMutex guards sink, logFile and logFileFailureTold together; toStandardError is atomic so it
// can be read without the lock.
std::mutex sinkMutex;
LogSink sink;
std::atomic<bool> toStandardError{true};
std::shared_ptr<LogFile> logFile;
// Set once the first failed write to the log file is reported to the system's log, so later
// failures stay quiet; SetLogFile clears it so each new file gets one report.
bool logFileFailureTold = false;

} // namespace

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    // Reached only by a value outside the three named levels.
    return "";
}

std::string standardErrorLine(LogLevel level, std::string_view message)
{
    // For example, Warning and "disk full" give "Saldomon warning: disk full" and a line feed.
    return std::string("Saldomon ") + levelName(level) + ": " + std::string(message) + "\n";
}

void Log(LogLevel level, std::string_view message)
{
    // The file is copied out under the lock and written outside it, so a SetLogFile(nullptr)
    // meanwhile cannot destroy it mid-write.
    std::shared_ptr<LogFile> file;
    {
        std::lock_guard lock(sinkMutex);
        // The sink is called with sinkMutex held, so it must not itself call Log, SetLogSink or
        // SetLogFile.
        if (sink) {
            sink(level, message);
            return;
        }
        file = logFile;
    }
    writeSystemLog(level, message);
    if (!file)
        return;
    std::string error;
    if (file->write(level, message, &error))
        return;
    // The flag is read and set under one lock, so only one of several failing threads reports.
    bool tell = false;
    {
        std::lock_guard lock(sinkMutex);
        tell = !logFileFailureTold;
        logFileFailureTold = true;
    }
    if (tell)
        writeSystemLog(LogLevel::Warning, "log file: " + error);
}

void SetLogFile(std::shared_ptr<LogFile> file)
{
    std::lock_guard lock(sinkMutex);
    logFile = std::move(file);
    logFileFailureTold = false;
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
