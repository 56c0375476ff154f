#pragma once
// The log file of one run. Made at start-up once the program's files are located: it
// makes the installed program's folders, opens the log file (ProgramFiles::logPath), which
// takes every line of the program's log from then on, and writes the start line (version,
// mode and where the files are). Its end writes the stop line and closes the file.

#include "settings/ProgramFiles.h"

class Clock;

namespace controller {

class ProgramLog {
public:
    // clock must outlive the log.
    ProgramLog(const settings::ProgramFiles& files, const Clock& clock);
    ~ProgramLog();
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;
};

// The start line: "start: Saldomon <version>, <mode> (<reason>); settings <path>, log <path>".
std::string programStartLine(const settings::ProgramFiles& files, std::u16string_view version);

} // namespace controller
