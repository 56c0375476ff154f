#pragma once
// The program's log: caught failures with their reasons and the events of a run (start,
// stop, each check's outcome). Lines go to standard error, the system's log (the journal on
// Linux, the debugger output on Windows) and, once start-up has opened it, the log file a
// user can send (LogFile.h). Never give it a password, a PIN, a cookie or a page's body.

#include <functional>
#include <memory>
#include <string_view>

namespace platform {

enum class LogLevel { Info, Warning, Error };
// "info", "warning", "error".
const char* levelName(LogLevel level);

class LogFile;

// Writes one line: "<where>: <what happened>".
void Log(LogLevel level, std::string_view message);
inline void LogWarning(std::string_view message) { Log(LogLevel::Warning, message); }
inline void LogError(std::string_view message) { Log(LogLevel::Error, message); }

// Where lines go instead of the system's log, for tests that read them; an empty function
// restores the system's log.
using LogSink = std::function<void(LogLevel, std::string_view)>;
void SetLogSink(LogSink sink);

// The log file that takes every line from now on besides the system's log; null closes it.
// A file that cannot be written is told once to the system's log.
void SetLogFile(std::shared_ptr<LogFile> file);

// Whether lines also go to standard error (they do unless told otherwise). The command
// line turns it off: its standard streams carry its answer and nothing else.
void SetLogToStandardError(bool wanted);

} // namespace platform
