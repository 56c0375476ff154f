/*
 * Connects the main window to the watched accounts, the balance history, the updater and the
 * settings files. Every command from the window or the timer runs through guarded, which logs any
 * exception and shows it in an error box instead of letting it escape. A check runs checkBalance,
 * which is the account's check followed by recordCheck into the history. refreshBalance then shows
 * the outcome with whatever takeHistoryAdditions collected. loadSettings reads the first account
 * and then the extra ones, keeping their loaded credentials in m_savedExtras so that
 * saveExtraAccounts on close writes only what changed.
 */
#include "controller/MainController.h"

#include "controller/ProgramTexts.h"
#include "history/HistoryText.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "settings/Accounts.h"
#include "settings/AutostartChoice.h"
#include "settings/PathNames.h"
#include "text/Text.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace controller {

namespace {

// The window's line under the balance.
std::u16string forecastLabel(const std::optional<history::Forecast>& forecast)
{
    // Without a forecast the label is set empty, which clears it.
    return forecast ? history::daysLeftLabel(forecast->daysLeft()) : std::u16string();
}

} // namespace

// The accounts are given a callback to checkBalance, so every account's check is recorded in the
// history the same way.
MainController::MainController(settings::ProgramFiles files, const platform::SystemServices& system,
                               WindowParts window)
    : m_system(system),
      m_window(std::move(window)),
      m_views(m_window.views),
      m_files(std::move(files)),
      m_programTitle(controller::programTitle(fileNameOf(m_files.executablePath))),
      m_connection(settings::ConnectionSettings::load(m_files.settingsPath())),
      m_accounts(WatchedAccounts::Shared{.system = m_system,
                                         .window = m_views,
                                         .checkTimer = m_window.checkTimer,
                                         .dialogs = m_window.dialogs,
                                         .wait = m_window.wait,
                                         .settings = m_settings,
                                         .workFolder = m_files.stateFolder,
                                         .portalBase = m_connection.portalBase,
                                         .trustedCertificates = m_connection.trustedCertsPath,
                                         .hintLimit = platform::trayHintLimit()},
                 [this](WatchedAccount& account) { return checkBalance(account); }),
      m_updateHttp(m_system.transport, m_system.charsets),
      m_pages(m_system.charsets),
      m_updater(m_updateHttp, m_updateState, m_views,
                update::UpdaterConfig{m_files.programFolder, m_files.executablePath, m_connection.updateBase,
                              m_connection.publisherCertPath}),
      m_history(m_files.historyPath(), m_system.utcClock, m_system.zone)
{
    // The version suffix is read from the running executable's file version.
    m_views.setCaption(designCaption() + versionCaptionSuffix(update::fileVersionOf(m_files.executablePath)));
    m_views.setDomainText(u"@" + m_connection.accountDomain);
    // Update requests trust the same certificates as the portal connection.
    m_updateHttp.setTrustedCertificates(m_connection.trustedCertsPath);
}

// The hand-off pages still waiting for their deletion go with m_pages: a page never
// outlives the program.
MainController::~MainController() = default;

void MainController::loadSettings()
{
    // A run that ended within a hand-off page's lifetime left its page (and the password in it).
    portal::removeLeftoverHandoffPage(m_files.stateFolder);
    settings::loadSettings(m_files.settingsFolder, m_views, m_settings, m_system.passwordStore);
    m_accounts.reset();
    m_updateState = update::UpdateState{};
    // A program that does not update itself gets its auto-update box unchecked and disabled. The
    // hint names the package under the XDG convention and the installer otherwise.
    if (!m_files.selfUpdate()) {
        m_views.setAutoUpdate(false);
        m_views.disableSelfUpdate(m_files.convention == platform::UserFolderConvention::Xdg
                                               ? updatesComeWithThePackageHint()
                                               : updatesComeWithTheInstallerHint());
    }
    // Because guarded catches a history failure, it only shows an error box and loading still goes
    // on to the extra accounts.
    guarded("history", [this] {
        const std::u16string login = m_views.login();
        const std::optional<history::Forecast> forecast =
            login.empty() ? std::nullopt : m_history.forecast(login);
        m_views.setForecastText(forecastLabel(forecast));
        // A non-empty restart text from the history is shown in the status line.
        if (const std::u16string restarted = m_history.takeRestartText(); !restarted.empty())
            m_views.setStatus(restarted);
    });
    loadExtraAccounts();
}

void MainController::loadExtraAccounts()
{
    m_savedExtras.clear();
    for (const settings::ExtraAccount& extra :
         settings::loadExtraAccounts(m_files.settingsFolder, m_views.login(), m_settings.warnThreshold)) {
        std::u16string password;
        // Without a per-account store, or when it holds nothing, the password stays empty.
        if (m_system.accountPasswordStore)
            password = m_system.accountPasswordStore(extra.login)->read().value_or(std::u16string());
        WatchedAccount& account = m_accounts.add(extra.number, extra.login, extra.name, password, extra.warnThreshold);
        // These are the credentials as loaded; saveExtraAccounts compares against them to find
        // what changed.
        m_savedExtras[extra.number] = {extra.login, password};
        // Each account's forecast is guarded on its own, so one failing history read leaves the
        // other accounts loaded.
        guarded("history", [&] {
            account.forecast = m_history.forecast(extra.login);
            account.hintLine = account.forecast ? history::daysLeftHint(account.forecast->daysLeft()) : std::u16string();
        });
    }
    showAccounts();
    // The tray hint is shown only when m_accounts.several() holds.
    if (m_accounts.several())
        m_accounts.showTrayHint();
}

void MainController::showAccounts()
{
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        names.push_back(m_accounts.at(i).displayName());
    // The last argument is true when an account other than the first is chosen.
    m_views.setAccounts(names, m_accounts.chosenIndex(), m_accounts.chosenIndex() != 0);
}

void MainController::refreshBalance(WatchedAccount& account)
{
    const monitor::CheckOutcome outcome = checkBalance(account);
    account.display().show(outcome, takeHistoryAdditions(account, outcome));
}

monitor::CheckOutcome MainController::checkBalance(WatchedAccount& account)
{
    const monitor::Credentials credentials = account.credentials();
    const monitor::CheckOutcome outcome = account.check().run(credentials);
    // The display learns from the outcome before the history records it.
    account.display().learn(outcome, credentials);
    recordCheck(account, credentials.login, outcome);
    return outcome;
}

void MainController::recordCheck(WatchedAccount& account, const std::u16string& login,
                                 const monitor::CheckOutcome& outcome)
{
    // Nothing was asked without a login; the history never fails a check.
    if (outcome.failure == monitor::CheckFailure::EmptyFields || login.empty())
        return;
    try {
        const std::optional<history::CheckShown> shown = m_history.record(
            login, outcome.succeeded() ? std::optional(kopecksOf(outcome.balance)) : std::nullopt,
            m_settings.daysThreshold);
        if (shown) {
            account.hintLine = shown->hintLine;
            account.forecast = shown->forecast;
            // A check without a refresh (before and after a card) leaves its notice to the next one.
            if (!shown->notice.empty())
                account.pendingNotice = shown->notice;
            if (m_accounts.isChosen(account))
                m_views.setForecastText(forecastLabel(shown->forecast));
        }
        // The restart text waits in m_pendingStatus until takeHistoryAdditions hands it to the
        // next display.
        if (std::u16string restarted = m_history.takeRestartText(); !restarted.empty())
            m_pendingStatus = std::move(restarted);
        // An open history window rereads so that it includes this check.
        m_window.historyWindow.historyChanged();
    } catch (const std::exception& failure) {
        platform::LogError(std::string("history: ") + failure.what());
    }
}

monitor::DisplayAdditions MainController::takeHistoryAdditions(WatchedAccount& account,
                                                               const monitor::CheckOutcome& outcome)
{
    monitor::DisplayAdditions additions;
    // The hint line and the notice go only with a success, so a failed check leaves the pending
    // notice for a later one. The pending status is taken either way.
    if (outcome.succeeded()) {
        additions.hintLine = account.hintLine;
        additions.notice = std::exchange(account.pendingNotice, {});
    }
    additions.status = std::exchange(m_pendingStatus, {});
    return additions;
}

std::unique_ptr<history::HistoryBrowser> MainController::browseHistory()
{
    // The login is read at each call, so the browser follows whatever login the window holds now;
    // an empty login gives no records. The lambda captures this, so the browser relies on the
    // controller staying alive.
    return std::make_unique<history::HistoryBrowser>(
        [this] {
            const std::u16string login = m_views.login();
            return login.empty() ? std::vector<history::BalanceRecord>() : m_history.store().records(login);
        },
        m_system.utcClock, m_system.zone, m_system.locale.decimalSeparator(), m_settings.checkPeriod);
}

void MainController::onCheckTick()
{
    guarded("check timer", [this] {
        // The accounts whose turn it is (with one account, that one at every tick), checked
        // one after another.
        const std::vector<std::size_t> due = m_accounts.takeDue();
        // Every due account is marked as started before any check runs, and the update check comes
        // between the marks and the checks.
        for (const std::size_t index : due)
            m_accounts.at(index).display().tickStarted();
        // An installed program never asks the update server, whatever the box says.
        if (m_files.selfUpdate() && m_updater.versionFileDue() && m_views.autoUpdateChecked())
            m_updater.checkForUpdate();
        for (const std::size_t index : due)
            refreshBalance(m_accounts.at(index));
    });
}

void MainController::checkDue(CheckCause cause)
{
    // Timer is the only cause handled.
    switch (cause) {
    case CheckCause::Timer:
        onCheckTick();
        break;
    }
}

void MainController::run(window::Command command, bool checked)
{
    switch (command) {
    case window::Command::CheckBalance: checkBalanceNow(); break;
    case window::Command::OpenPortal: openPortalInBrowser(); break;
    case window::Command::ShowHistory: showHistory(); break;
    case window::Command::About: showAbout(); break;
    case window::Command::Help: showHelp(); break;
    case window::Command::ActivateCard: activateCard(); break;
    case window::Command::ClaimPayment: claimPromisedPayment(); break;
    case window::Command::Autostart: setAutostart(checked); break;
    default: break; // the window's own commands are the window sequence's
    }
}

void MainController::checkBalanceNow()
{
    guarded("balance check", [this] {
        // Empty fields send nothing and leave the hint as it is.
        if (!m_views.login().empty() && !m_views.password().empty())
            m_views.setTrayHint(checkingBalanceHint());
        // Lets the checking hint show before the check runs in this same call.
        m_views.processEvents();
        WatchedAccount& account = m_accounts.chosen();
        // A manual check starts the chosen account's retry delay over.
        account.display().resetRetryDelay();
        refreshBalance(account);
    });
}

void MainController::onSleep()
{
    // Each account's check is told of the sleep.
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        m_accounts.at(i).check().onSleep();
}

void MainController::onResume(bool networkUsable)
{
    // Each account once (a refused login never early).
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        m_accounts.at(i).display().onResume(networkUsable);
}

void MainController::onNetworkUp()
{
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        m_accounts.at(i).display().onNetworkUp();
}

void MainController::activateCard()
{
    // Acts on the chosen account only.
    guarded("card activation", [this] { m_accounts.chosen().operations().activateCard(); });
}

void MainController::claimPromisedPayment()
{
    guarded("promised payment", [this] { m_accounts.chosen().operations().claimPromisedPayment(); });
}

void MainController::openPortalInBrowser()
{
    guarded("portal page", [this] {
        // The page is built from the login and password currently in the window, not from the
        // saved ones.
        m_pages.openPortalInBrowser(m_files.stateFolder, m_connection.portalBase, m_views.login(),
                                    m_views.password(), m_window.pageOpener, m_window.scheduler);
    });
}

void MainController::showHistory()
{
    guarded("history window", [this] { m_window.historyWindow.showHistory(); });
}

void MainController::showAbout()
{
    m_window.dialogs.showMessage(aboutText());
}

void MainController::showHelp()
{
    // The note adds the file mode and the native paths of the settings and log files.
    m_window.dialogs.showMessageWithNote(
        helpText(), fileModeLine(m_files) + u"\r\n"
                        + fileLocationsNote(settings::nativePath(m_files.settingsPath()), settings::nativePath(m_files.logPath())));
}

void MainController::setAutostart(bool checked)
{
    guarded("autostart", [this, checked] {
        // The callback unchecks the window's mark when applyAutostartChoice calls it.
        settings::applyAutostartChoice(
            checked, m_files.autostartTarget(), [this] { m_views.setAutostartMark(false); },
            m_system.autostart);
    });
}

void MainController::showAutostartState()
{
    guarded("autostart", [this] {
        m_views.setAutostartMark(settings::autostartEnabled(m_files.autostartTarget(), m_system.autostart));
    });
}

bool MainController::close()
{
    bool saved = false;
    guarded("settings", [this, &saved] {
        // The first account's fields are the window's when it is shown there.
        m_accounts.choose(0);
        // A password the store could not keep is reported through tellPasswordNotSaved, at most
        // once per run.
        settings::saveSettings(m_files.settingsFolder, m_views, m_settings, m_system.passwordStore,
                     [this] { tellPasswordNotSaved(); });
        saveExtraAccounts();
        // saved becomes true only when every step above finished; if any step throws, guarded
        // shows the error and close returns false.
        saved = true;
    });
    return saved;
}

void MainController::saveExtraAccounts()
{
    // Starts at 1 because the first account is saved by saveSettings.
    for (std::size_t i = 1; i < m_accounts.size(); ++i) {
        WatchedAccount& account = m_accounts.at(i);
        const monitor::Credentials now = account.credentials();
        // An account with no entry gets an empty one here, so any login it has counts as changed.
        monitor::Credentials& saved = m_savedExtras[account.number];
        if (now.login == saved.login && now.password == saved.password)
            continue;
        // Without a per-account store, nothing is written for the account, not even its settings
        // entry.
        if (!m_system.accountPasswordStore)
            continue;
        // A new login removes the old login's stored password and rewrites the settings entry. A
        // change to the password alone skips this step and rewrites only the password.
        if (now.login != saved.login) {
            if (!saved.login.empty())
                m_system.accountPasswordStore(saved.login)->remove();
            settings::writeExtraAccount(m_files.settingsFolder,
                                        {account.number, now.login, account.name, account.settings.warnThreshold});
        }
        // The password is written under the current login whether or not the login changed.
        if (!m_system.accountPasswordStore(now.login)->write(now.password))
            tellPasswordNotSaved();
        // The credentials are recorded even when the write failed, so the same ones are not
        // written again on a later call.
        saved = now;
    }
}

void MainController::chooseAccount(std::size_t index)
{
    guarded("account", [this, index] {
        m_accounts.choose(index);
        showAccounts();
    });
}

void MainController::addAccount()
{
    guarded("account", [this] {
        std::vector<settings::ExtraAccount> extras;
        // Only the numbers and logins are needed, to find a free number.
        for (std::size_t i = 1; i < m_accounts.size(); ++i)
            extras.push_back({m_accounts.at(i).number, m_accounts.at(i).credentials().login, {}, 0});
        // When no number is free, a message is shown and nothing is asked.
        const std::optional<int> number = settings::freeAccountNumber(extras);
        if (!number) {
            m_window.dialogs.showMessage(tooManyAccountsText());
            return;
        }
        const std::optional<NewAccountFields> fields = m_window.dialogs.askNewAccount();
        if (!fields)
            return;
        // The login is trimmed but the password is taken as typed.
        const std::u16string login = text::trimmed(fields->login);
        if (login.empty() || fields->password.empty()) {
            m_window.dialogs.showMessage(newAccountIncompleteText());
            return;
        }
        // A login already watched is refused, with a message naming it.
        if (m_accounts.find(login)) {
            m_window.dialogs.showMessage(accountAlreadyWatchedText(login));
            return;
        }
        const settings::ExtraAccount extra{*number, login, settings::accountName(fields->name, login),
                                           m_settings.warnThreshold};
        // The settings entry is written first. A missing or failing password store is reported,
        // but the account is still added with its password.
        settings::writeExtraAccount(m_files.settingsFolder, extra);
        if (!m_system.accountPasswordStore || !m_system.accountPasswordStore(login)->write(fields->password))
            tellPasswordNotSaved();
        WatchedAccount& account =
            m_accounts.add(extra.number, extra.login, extra.name, fields->password, extra.warnThreshold);
        m_savedExtras[extra.number] = {extra.login, fields->password};
        // The new account is the last one, and it becomes the chosen one.
        m_accounts.choose(m_accounts.size() - 1);
        showAccounts();
        m_accounts.showTrayHint();
        // Its first check soon, as after a wake.
        account.display().resetRetryDelay();
        refreshBalance(account);
    });
}

void MainController::removeAccount()
{
    guarded("account", [this] {
        const std::size_t index = m_accounts.chosenIndex();
        if (index == 0)
            return; // the first account stays
        WatchedAccount& account = m_accounts.chosen();
        const std::u16string name = account.displayName();
        // Only Yes removes; both No and Cancel leave the account.
        if (m_window.dialogs.askYesNoCancel(removeAccountCaption(), removeAccountQuestion(name)) != Dialogs::Answer::Yes)
            return;
        settings::removeExtraAccount(m_files.settingsFolder, account.number);
        // The stored password sits under the login last saved, which may differ from the one now
        // in the fields.
        const std::u16string login = m_savedExtras[account.number].login;
        if (m_system.accountPasswordStore && !login.empty())
            m_system.accountPasswordStore(login)->remove();
        m_savedExtras.erase(account.number);
        // The account is removed last, after its number and fields have been read through the
        // reference.
        m_accounts.remove(index);
        showAccounts();
    });
}

void MainController::guarded(const char* what, const std::function<void()>& command)
{
    std::u16string message;
    try {
        // On success it returns before any error box.
        command();
        return;
    } catch (const std::exception& failure) {
        platform::LogError(std::string(what) + ": " + failure.what());
        // The box shows the exception's own text, converted from UTF-8.
        message = text::fromUtf8(failure.what());
    } catch (...) {
        platform::LogError(std::string(what) + ": unknown failure");
        message = unknownErrorText();
    }
    m_window.dialogs.showError(errorDisplayText(message));
}

void MainController::tellPasswordNotSaved()
{
    // The notice is shown once per run, however many passwords fail.
    if (m_passwordNoticeShown)
        return;
    m_passwordNoticeShown = true;
    m_window.dialogs.showMessage(passwordNotSavedText());
}

} // namespace controller
