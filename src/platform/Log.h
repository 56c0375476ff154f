#pragma once
// The program's trace of caught failures: standard error and the system's log (the journal
// on Linux, the debugger output on Windows). Never give it a password, a PIN or a cookie.

#include <functional>
#include <string_view>

namespace platform {

enum class LogLevel { Info, Warning, Error };

// Writes one line: "<where>: <what happened>".
void Log(LogLevel level, std::string_view message);
inline void LogWarning(std::string_view message) { Log(LogLevel::Warning, message); }
inline void LogError(std::string_view message) { Log(LogLevel::Error, message); }

// Where lines go instead of the system's log, for tests that read them; an empty function
// restores the system's log.
using LogSink = std::function<void(LogLevel, std::string_view)>;
void SetLogSink(LogSink sink);

// Whether lines also go to standard error (they do unless told otherwise). The command
// line turns it off: its standard streams carry its answer and nothing else.
void SetLogToStandardError(bool wanted);

} // namespace platform
