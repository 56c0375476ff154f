// The program's trace on Linux: standard error and the journal (through syslog).

#include "platform/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <syslog.h>

namespace platform {

namespace {

// Maps the program's three levels to syslog priorities; a value outside the enum falls through to
// LOG_NOTICE.
int syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return LOG_INFO;
    case LogLevel::Warning: return LOG_WARNING;
    case LogLevel::Error: return LOG_ERR;
    }
    return LOG_NOTICE;
}

} // namespace

// The line goes to standard error only when logToStandardError() allows it, while syslog gets
// every message.
void writeSystemLog(LogLevel level, std::string_view message)
{
    if (logToStandardError()) {
        const std::string line = standardErrorLine(level, message);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // openlog runs once per process, even when threads log at once, and LOG_PID tags each entry;
    // the message is passed as a "%s" argument, so percent signs in it print as they are.
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("Saldomon", LOG_PID, LOG_USER); });
    ::syslog(syslogPriority(level), "%s", std::string(message).c_str());
}

} // namespace platform
