#pragma once
// Where a line of the trace goes when no test has set a sink: implemented once per system.

#include "platform/Log.h"

#include <string>
#include <string_view>

namespace platform {

// Writes the line to the system's log (and to standard error, when there is one).
void writeSystemLog(LogLevel level, std::string_view message);

// False once the command line has asked to keep the log off standard error.
bool logToStandardError();

// The line as it goes to standard error: "Saldomon <level>: <message>" and a line feed.
std::string standardErrorLine(LogLevel level, std::string_view message);

} // namespace platform
