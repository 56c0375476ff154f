#include "cli/ProgramCommand.h"

#include "history/CheckHistory.h"
#include "http/HttpClient.h"
#include "monitor/BalanceCheck.h"
#include "platform/Console.h"
#include "platform/FileVersion.h"
#include "platform/FolderFacts.h"
#include "platform/Log.h"
#include "platform/PasswordStore.h"
#include "settings/ConnectionSettings.h"
#include "settings/PathNames.h"
#include "settings/ProgramFiles.h"
#include "settings/Settings.h"

namespace cli {

LiveCheckResult checkAndRecord(const SystemParts& parts, const settings::ProgramFiles& files)
{
    const std::u16string login = settings::savedLogin(files.settingsFolder);
    std::u16string password;
    const platform::SystemServices& system = parts.system;
    if (!login.empty())
        password = settings::savedPassword(files.settingsFolder, system.passwordStore);
    if (login.empty() || password.empty())
        return {false, std::u16string(kNoCredentialsText)};

    std::string error;
    if (!files.makeFolders(&error))
        platform::LogWarning("command line: program's folders: " + error);
    const settings::ConnectionSettings connection = settings::ConnectionSettings::load(files.settingsPath());
    HttpClient http(system.transport, system.charsets);
    http.setTrustedCertificates(connection.trustedCertsPath);
    monitor::MonitorState state;
    monitor::BalanceCheck check(http, state, system.clock, system.locale, system.charsets, files.stateFolder,
                                connection.portalBase);
    const monitor::CheckOutcome outcome = check.run({login, password});
    // Recorded as the window program records a check, a failure too; the days-left notice
    // is the window's to show, so the command line takes none.
    history::CheckHistory history(files.historyPath(), system.utcClock, system.zone);
    history.record(login, outcome.succeeded() ? std::optional(kopecksOf(outcome.balance)) : std::nullopt,
                   /*daysThreshold=*/0);
    // A failure, a refused login and a page without the balance line read no balance.
    if (!outcome.succeeded()) {
        platform::LogWarning("command line: the check read no balance");
        return {false, monitor::checkFailureText(outcome.failure)};
    }
    return {true, {}};
}

int runProgramCommand(const Request& request, const SystemParts& parts)
{
    const settings::ProgramFiles files = settings::locateProgramFiles(parts.executablePath, platform::SystemFolderFacts());
    const Context context{
        .output = parts.output,
        .clock = parts.system.utcClock,
        .zone = parts.system.zone,
        .decimalSeparator = parts.system.locale.decimalSeparator(),
        .historyPath = files.historyPath(),
        .login = settings::savedLogin(files.settingsFolder),
        .version = platform::fileVersionString(parts.executablePath),
        .liveCheck = [&parts, &files] { return checkAndRecord(parts, files); },
    };
    return runCommand(request, context);
}

void StandardOutput::out(std::u16string_view text)
{
    if (!platform::WriteStandard(platform::StandardStream::Output, text))
        platform::LogWarning("command line: standard output cannot be written");
}

void StandardOutput::err(std::u16string_view text)
{
    if (!platform::WriteStandard(platform::StandardStream::Error, text))
        platform::LogWarning("command line: standard error cannot be written");
}

} // namespace cli
