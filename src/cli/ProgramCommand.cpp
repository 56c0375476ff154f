/*
 * Connects the command line to the running system. runProgramCommand locates the program's files
 * and builds a Context from the saved accounts, the executable's version and the system's clock,
 * time zone and decimal separator. Its liveCheck runs checkAndRecord, which reads the account's
 * password, opens a fresh HTTP session and monitor state, runs one balance check and records the
 * outcome in the history file. StandardOutput writes to the process's standard streams and only
 * logs a write that fails.
 */
#include "cli/ProgramCommand.h"

#include "history/CheckHistory.h"
#include "http/HttpClient.h"
#include "monitor/BalanceCheck.h"
#include "platform/Console.h"
#include "platform/FileVersion.h"
#include "platform/FolderFacts.h"
#include "platform/Log.h"
#include "platform/PasswordStore.h"
#include "settings/Accounts.h"
#include "settings/ConnectionSettings.h"
#include "settings/PathNames.h"
#include "settings/ProgramFiles.h"
#include "settings/Settings.h"

namespace cli {

std::vector<Account> savedAccounts(const std::u16string& settingsFolder)
{
    const std::u16string first = settings::savedLogin(settingsFolder);
    // The first account's login doubles as its name, and the list always has this entry even when
    // the saved login is empty.
    std::vector<Account> accounts{{first, first}};
    const std::int32_t anyThreshold = 0; // the commands show no notice
    for (const settings::ExtraAccount& extra : settings::loadExtraAccounts(settingsFolder, first, anyThreshold))
        accounts.push_back({extra.login, extra.name});
    return accounts;
}

LiveCheckResult checkAndRecord(const SystemParts& parts, const settings::ProgramFiles& files, const Account& account)
{
    const platform::SystemServices& system = parts.system;
    // An extra account is treated as the first when its login equals the saved one, and then it
    // uses the first account's password.
    const bool first = account.login == settings::savedLogin(files.settingsFolder);
    std::u16string password;
    if (!account.login.empty()) {
        if (first) {
            password = settings::savedPassword(files.settingsFolder, system.passwordStore);
        } else if (system.accountPasswordStore) {
            const std::unique_ptr<PasswordStore> store = system.accountPasswordStore(account.login);
            password = store->read().value_or(std::u16string());
        }
    }
    // Nothing is fetched or recorded in this case.
    if (account.login.empty() || password.empty())
        return {false, std::u16string(kNoCredentialsText)};

    std::string error;
    // A folder failure is only logged; the check goes on.
    if (!files.makeFolders(&error))
        platform::LogWarning("command line: program's folders: " + error);
    const settings::ConnectionSettings connection = settings::ConnectionSettings::load(files.settingsPath());
    // A session of its own for each account: the portal's login lives in its cookies.
    HttpClient http(system.transport, system.charsets);
    http.setTrustedCertificates(connection.trustedCertsPath);
    // A new MonitorState for each call, so one account's check carries nothing into the next.
    monitor::MonitorState state;
    monitor::BalanceCheck check(http, state, system.clock, system.locale, system.charsets, files.stateFolder,
                                connection.portalBase);
    const monitor::CheckOutcome outcome = check.run({account.login, password});
    // Recorded as the window program records a check, a failure too; the days-left notice
    // is the window's to show, so the command line takes none.
    history::CheckHistory history(files.historyPath(), system.utcClock, system.zone);
    // A failed check is still recorded, with no balance.
    history.record(account.login, outcome.succeeded() ? std::optional(kopecksOf(outcome.balance)) : std::nullopt,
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
        .accounts = savedAccounts(files.settingsFolder),
        .version = platform::fileVersionString(parts.executablePath),
        .liveCheck = [&parts, &files](const Account& account) { return checkAndRecord(parts, files, account); },
    };
    return runCommand(request, context);
}

void StandardOutput::out(std::u16string_view text)
{
    // A failed write changes no exit code; it is only logged.
    if (!platform::WriteStandard(platform::StandardStream::Output, text))
        platform::LogWarning("command line: standard output cannot be written");
}

void StandardOutput::err(std::u16string_view text)
{
    if (!platform::WriteStandard(platform::StandardStream::Error, text))
        platform::LogWarning("command line: standard error cannot be written");
}

} // namespace cli
