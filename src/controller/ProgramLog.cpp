/*
 * Starts and ends one run's log. The constructor makes the program's folders, points the
 * process-wide log at a file and writes the start line; the destructor writes the stop line and
 * detaches the file.
 */
#include "controller/ProgramLog.h"

#include "platform/LogFile.h"
#include "platform/Log.h"
#include "settings/PathNames.h"
#include "text/Text.h"
#include "update/Updater.h"

#include <memory>

namespace controller {

std::string programStartLine(const settings::ProgramFiles& files, std::u16string_view version)
{
    return "start: Saldomon " + text::toUtf8(version) + ", "
        + (files.installed() ? "installed mode" : "folder mode") + " (" + files.reason + "); settings "
        + text::toUtf8(settings::nativePath(files.settingsPath())) + ", log " + text::toUtf8(settings::nativePath(files.logPath()));
}

ProgramLog::ProgramLog(const settings::ProgramFiles& files, const Clock& clock)
{
    std::string error;
    // A folder that could not be made is only warned about and start-up carries on; the warning is
    // written before the log file is set.
    if (!files.makeFolders(&error))
        platform::LogWarning("program's folders: " + error);
    platform::SetLogFile(std::make_shared<platform::LogFile>(files.logPath(), files.previousLogPath(), clock));
    platform::Log(platform::LogLevel::Info, programStartLine(files, update::fileVersionOf(files.executablePath)));
}

ProgramLog::~ProgramLog()
{
    platform::Log(platform::LogLevel::Info, "stop");
    // The file is detached after the stop line is written, so that line still reaches it.
    platform::SetLogFile(nullptr);
}

} // namespace controller
