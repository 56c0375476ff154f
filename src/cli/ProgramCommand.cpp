#include "cli/ProgramCommand.h"

#include "history/HistoryStore.h"
#include "http/HttpClient.h"
#include "monitor/BalanceMonitor.h"
#include "platform/Console.h"
#include "platform/FileVersion.h"
#include "platform/FolderFacts.h"
#include "platform/Log.h"
#include "platform/PasswordStore.h"
#include "platform/Ui.h"
#include "settings/ConnectionSettings.h"
#include "settings/PathNames.h"
#include "settings/ProgramFiles.h"
#include "settings/Settings.h"

namespace cli {

namespace {

// The status line of a check without a window: only its last text counts.
class StatusText : public StatusLine {
public:
    void setStatus(const std::u16string& text) override { m_text = text; }
    std::u16string status() const override { return m_text; }
    void processEvents() override {}

private:
    std::u16string m_text;
};

// The saved login and password in place of the window's fields; nothing is shown.
class SavedCredentials : public BalanceView {
public:
    SavedCredentials(std::u16string login, std::u16string password)
        : m_login(std::move(login)), m_password(std::move(password)) {}
    std::u16string login() const override { return m_login; }
    std::u16string password() const override { return m_password; }
    bool autoUpdateChecked() const override { return false; }
    void setBalanceLabel(const std::u16string&) override {}
    void setTrayHint(const std::u16string&) override {}
    void showNotice(const std::u16string&, int) override {}

private:
    std::u16string m_login;
    std::u16string m_password;
};

// The check timer of a single check: nothing follows it, so nothing is scheduled.
class NoTimer : public CheckTimer {
public:
    std::int64_t interval() const override { return 0; }
    void setInterval(std::int64_t) override {}
    void restart(std::int64_t) override {}
};

} // namespace

LiveCheckResult checkAndRecord(const SystemParts& parts, const ProgramFiles& files)
{
    const std::u16string login = savedLogin(files.settingsFolder);
    std::u16string password;
    if (!login.empty()) {
        const std::unique_ptr<PasswordStore> store = parts.openPasswordStore();
        password = savedPassword(files.settingsFolder, *store);
    }
    if (login.empty() || password.empty())
        return {false, std::u16string(kNoCredentialsText)};

    std::string error;
    if (!files.makeFolders(&error))
        platform::LogWarning("command line: program's folders: " + error);
    const ConnectionSettings connection = ConnectionSettings::load(files.settingsPath());
    HttpClient http(parts.transport, parts.charsets);
    http.setTrustedCertificates(connection.trustedCertsPath);
    MonitorState state;
    const MonitorSettings settings;
    StatusText status;
    SavedCredentials view(login, password);
    NoTimer timer;
    BalanceMonitor monitor(http, state, settings, status, view, timer, parts.clock, parts.locale, parts.charsets,
                           files.stateFolder, connection.portalBase);
    const CheckOutcome outcome = monitor.checkBalance();
    // A failure, a refused login and a page without the balance line read no balance.
    if (!outcome.succeeded()) {
        platform::LogWarning("command line: the check read no balance");
        return {false, checkFailureText(outcome.failure)};
    }
    history::HistoryStore store(files.historyPath(), parts.utcClock, parts.zone);
    if (!store.recordBalance(login, kopecksOf(outcome.balance)))
        platform::LogWarning("command line: the balance was read but could not be recorded");
    return {true, {}};
}

int runProgramCommand(const Request& request, const SystemParts& parts)
{
    const ProgramFiles files = locateProgramFiles(parts.executablePath, platform::SystemFolderFacts());
    const Context context{
        .output = parts.output,
        .clock = parts.utcClock,
        .zone = parts.zone,
        .decimalSeparator = parts.locale.decimalSeparator(),
        .historyPath = files.historyPath(),
        .login = savedLogin(files.settingsFolder),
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
