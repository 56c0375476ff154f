// The program's trace on Linux: standard error and the journal (through syslog).

#include "platform/Log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <syslog.h>

namespace platform {

namespace {

std::mutex sinkMutex;
LogSink sink;

int syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return LOG_INFO;
    case LogLevel::Warning: return LOG_WARNING;
    case LogLevel::Error: return LOG_ERR;
    }
    return LOG_NOTICE;
}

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
    const std::string line(message);
    std::fprintf(stderr, "Saldomon %s: %s\n", levelName(level), line.c_str());
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("Saldomon", LOG_PID, LOG_USER); });
    ::syslog(syslogPriority(level), "%s", line.c_str());
}

void SetLogSink(LogSink newSink)
{
    std::lock_guard lock(sinkMutex);
    sink = std::move(newSink);
}

} // namespace platform
