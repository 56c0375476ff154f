#include "controller/MainController.h"

#include "controller/ProgramTexts.h"
#include "history/HistoryText.h"
#include "platform/Log.h"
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
    return forecast ? history::daysLeftLabel(forecast->daysLeft()) : std::u16string();
}

} // namespace

MainController::MainController(settings::ProgramFiles files, ControllerParts parts)
    : m_parts(std::move(parts)),
      m_files(std::move(files)),
      m_programTitle(controller::programTitle(fileNameOf(m_files.executablePath))),
      m_connection(settings::ConnectionSettings::load(m_files.settingsPath())),
      m_http(m_parts.transport, m_parts.charsets),
      m_check(m_http, m_monitorState, m_parts.clock, m_parts.locale, m_parts.charsets, m_files.stateFolder,
              m_connection.portalBase, &m_parts.status),
      m_display(m_monitorState, m_settings, m_parts.status, m_parts.balanceView, m_parts.checkTimer, m_parts.clock,
                m_parts.locale),
      m_operations(m_http, balanceAccess(), m_parts.status, m_parts.operationsView, m_parts.dialogs,
                   m_parts.checkTimer, m_parts.clock, m_parts.locale, m_connection.portalBase, m_parts.wait),
      m_pages(m_parts.charsets),
      m_updater(m_http, m_updateState, m_parts.status,
                update::UpdaterConfig{m_files.programFolder, m_files.executablePath, m_connection.updateBase,
                              m_connection.publisherCertPath}),
      m_history(m_files.historyPath(), m_parts.utcClock, m_parts.zone)
{
    m_parts.mainView.setCaption(designCaption() + versionCaptionSuffix(update::fileVersionOf(m_files.executablePath)));
    m_parts.mainView.setDomainText(u"@" + m_connection.accountDomain);
    m_http.setTrustedCertificates(m_connection.trustedCertsPath);
}

// The hand-off pages still waiting for their deletion go with m_pages: a page never
// outlives the program.
MainController::~MainController() = default;

portal::AccountOperations::BalanceAccess MainController::balanceAccess()
{
    return {[this]() -> std::optional<Amount> {
                const monitor::CheckOutcome outcome = checkBalance();
                if (!outcome.succeeded())
                    return std::nullopt;
                return outcome.balance;
            },
            [this] { m_display.resetRetryDelay(); }};
}

void MainController::loadSettings()
{
    // A run that ended within a hand-off page's lifetime left its page (and the password in it).
    portal::removeLeftoverHandoffPage(m_files.stateFolder);
    settings::loadSettings(m_files.settingsFolder, m_parts.settingsView, m_settings, m_parts.passwordStore);
    m_monitorState = monitor::MonitorState{};
    m_updateState = update::UpdateState{};
    if (!m_files.selfUpdate()) {
        m_parts.settingsView.setAutoUpdate(false);
        m_parts.mainView.disableSelfUpdate(m_files.convention == platform::UserFolderConvention::Xdg
                                               ? updatesComeWithThePackageHint()
                                               : updatesComeWithTheInstallerHint());
    }
    guarded("history", [this] {
        const std::u16string login = m_parts.settingsView.login();
        const std::optional<history::Forecast> forecast =
            login.empty() ? std::nullopt : m_history.forecast(login);
        m_parts.mainView.setForecastText(forecastLabel(forecast));
        if (const std::u16string restarted = m_history.takeRestartText(); !restarted.empty())
            m_parts.status.setStatus(restarted);
    });
}

void MainController::refreshBalance()
{
    const monitor::CheckOutcome outcome = checkBalance();
    m_display.show(outcome, takeHistoryAdditions(outcome));
}

monitor::CheckOutcome MainController::checkBalance()
{
    const monitor::Credentials credentials = m_parts.balanceView.credentials();
    const monitor::CheckOutcome outcome = m_check.run(credentials);
    m_display.learn(outcome, credentials);
    recordCheck(credentials.login, outcome);
    return outcome;
}

void MainController::recordCheck(const std::u16string& login, const monitor::CheckOutcome& outcome)
{
    // Nothing was asked without a login; the history never fails a check.
    if (outcome.failure == monitor::CheckFailure::EmptyFields || login.empty())
        return;
    try {
        const std::optional<history::CheckShown> shown = m_history.record(
            login, outcome.succeeded() ? std::optional(kopecksOf(outcome.balance)) : std::nullopt,
            m_settings.daysThreshold);
        if (shown) {
            m_hintLine = shown->hintLine;
            // A check without a refresh (before and after a card) leaves its notice to the next one.
            if (!shown->notice.empty())
                m_pendingNotice = shown->notice;
            m_parts.mainView.setForecastText(forecastLabel(shown->forecast));
        }
        if (std::u16string restarted = m_history.takeRestartText(); !restarted.empty())
            m_pendingStatus = std::move(restarted);
        m_parts.historyWindow.historyChanged();
    } catch (const std::exception& failure) {
        platform::LogError(std::string("history: ") + failure.what());
    }
}

monitor::DisplayAdditions MainController::takeHistoryAdditions(const monitor::CheckOutcome& outcome)
{
    monitor::DisplayAdditions additions;
    if (outcome.succeeded()) {
        additions.hintLine = m_hintLine;
        additions.notice = std::exchange(m_pendingNotice, {});
    }
    additions.status = std::exchange(m_pendingStatus, {});
    return additions;
}

std::unique_ptr<history::HistoryBrowser> MainController::browseHistory()
{
    return std::make_unique<history::HistoryBrowser>(
        [this] {
            const std::u16string login = m_parts.balanceView.login();
            return login.empty() ? std::vector<history::BalanceRecord>() : m_history.store().records(login);
        },
        m_parts.utcClock, m_parts.zone, m_parts.locale.decimalSeparator(), m_settings.checkPeriod);
}

void MainController::onCheckTick()
{
    guarded("check timer", [this] {
        m_display.tickStarted();
        // An installed program never asks the update server, whatever the box says.
        if (m_files.selfUpdate() && m_updater.versionFileDue() && m_parts.balanceView.autoUpdateChecked())
            m_updater.checkForUpdate();
        refreshBalance();
    });
}

void MainController::checkDue(CheckCause cause)
{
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
        if (!m_parts.balanceView.login().empty() && !m_parts.balanceView.password().empty())
            m_parts.balanceView.setTrayHint(checkingBalanceHint());
        m_parts.status.processEvents();
        m_display.resetRetryDelay();
        refreshBalance();
    });
}

void MainController::onSleep()
{
    m_check.onSleep();
}

void MainController::onResume(bool networkUsable)
{
    m_display.onResume(networkUsable);
}

void MainController::onNetworkUp()
{
    m_display.onNetworkUp();
}

void MainController::activateCard()
{
    guarded("card activation", [this] { m_operations.activateCard(); });
}

void MainController::claimPromisedPayment()
{
    guarded("promised payment", [this] { m_operations.claimPromisedPayment(); });
}

void MainController::openPortalInBrowser()
{
    guarded("portal page", [this] {
        m_pages.openPortalInBrowser(m_files.stateFolder, m_connection.portalBase, m_parts.balanceView.login(),
                                    m_parts.balanceView.password(), m_parts.pageOpener, m_parts.scheduler);
    });
}

void MainController::showHistory()
{
    guarded("history window", [this] { m_parts.historyWindow.showHistory(); });
}

void MainController::showAbout()
{
    m_parts.dialogs.showMessage(aboutText());
}

void MainController::showHelp()
{
    m_parts.dialogs.showMessageWithNote(
        helpText(), fileModeLine(m_files) + u"\r\n"
                        + fileLocationsNote(settings::nativePath(m_files.settingsPath()), settings::nativePath(m_files.logPath())));
}

void MainController::setAutostart(bool checked)
{
    guarded("autostart", [this, checked] {
        settings::applyAutostartChoice(
            checked, m_files.autostartTarget(), [this] { m_parts.mainView.setAutostartMark(false); },
            m_parts.autostart);
    });
}

void MainController::showAutostartState()
{
    guarded("autostart", [this] {
        m_parts.mainView.setAutostartMark(settings::autostartEnabled(m_files.autostartTarget(), m_parts.autostart));
    });
}

bool MainController::close()
{
    bool saved = false;
    guarded("settings", [this, &saved] {
        settings::saveSettings(m_files.settingsFolder, m_parts.settingsView, m_settings, m_parts.passwordStore,
                     [this] { tellPasswordNotSaved(); });
        saved = true;
    });
    return saved;
}

void MainController::guarded(const char* what, const std::function<void()>& command)
{
    std::u16string message;
    try {
        command();
        return;
    } catch (const std::exception& failure) {
        platform::LogError(std::string(what) + ": " + failure.what());
        message = text::fromUtf8(failure.what());
    } catch (...) {
        platform::LogError(std::string(what) + ": unknown failure");
        message = unknownErrorText();
    }
    m_parts.dialogs.showError(errorDisplayText(message));
}

void MainController::tellPasswordNotSaved()
{
    if (m_passwordNoticeShown)
        return;
    m_passwordNoticeShown = true;
    m_parts.dialogs.showMessage(passwordNotSavedText());
}

} // namespace controller
