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

MainController::MainController(settings::ProgramFiles files, const platform::SystemServices& system,
                               WindowParts window)
    : m_system(system),
      m_window(std::move(window)),
      m_views(m_window.views),
      m_files(std::move(files)),
      m_programTitle(controller::programTitle(fileNameOf(m_files.executablePath))),
      m_connection(settings::ConnectionSettings::load(m_files.settingsPath())),
      m_http(m_system.transport, m_system.charsets),
      m_check(m_http, m_monitorState, m_system.clock, m_system.locale, m_system.charsets, m_files.stateFolder,
              m_connection.portalBase, &m_views),
      m_display(m_monitorState, m_settings, m_views, m_views, m_window.checkTimer, m_system.clock,
                m_system.locale),
      m_operations(m_http, balanceAccess(), m_views, m_views, m_window.dialogs,
                   m_window.checkTimer, m_system.clock, m_system.locale, m_connection.portalBase, m_window.wait),
      m_pages(m_system.charsets),
      m_updater(m_http, m_updateState, m_views,
                update::UpdaterConfig{m_files.programFolder, m_files.executablePath, m_connection.updateBase,
                              m_connection.publisherCertPath}),
      m_history(m_files.historyPath(), m_system.utcClock, m_system.zone)
{
    m_views.setCaption(designCaption() + versionCaptionSuffix(update::fileVersionOf(m_files.executablePath)));
    m_views.setDomainText(u"@" + m_connection.accountDomain);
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
    settings::loadSettings(m_files.settingsFolder, m_views, m_settings, m_system.passwordStore);
    m_monitorState = monitor::MonitorState{};
    m_updateState = update::UpdateState{};
    if (!m_files.selfUpdate()) {
        m_views.setAutoUpdate(false);
        m_views.disableSelfUpdate(m_files.convention == platform::UserFolderConvention::Xdg
                                               ? updatesComeWithThePackageHint()
                                               : updatesComeWithTheInstallerHint());
    }
    guarded("history", [this] {
        const std::u16string login = m_views.login();
        const std::optional<history::Forecast> forecast =
            login.empty() ? std::nullopt : m_history.forecast(login);
        m_views.setForecastText(forecastLabel(forecast));
        if (const std::u16string restarted = m_history.takeRestartText(); !restarted.empty())
            m_views.setStatus(restarted);
    });
}

void MainController::refreshBalance()
{
    const monitor::CheckOutcome outcome = checkBalance();
    m_display.show(outcome, takeHistoryAdditions(outcome));
}

monitor::CheckOutcome MainController::checkBalance()
{
    const monitor::Credentials credentials = m_views.credentials();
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
            m_views.setForecastText(forecastLabel(shown->forecast));
        }
        if (std::u16string restarted = m_history.takeRestartText(); !restarted.empty())
            m_pendingStatus = std::move(restarted);
        m_window.historyWindow.historyChanged();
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
            const std::u16string login = m_views.login();
            return login.empty() ? std::vector<history::BalanceRecord>() : m_history.store().records(login);
        },
        m_system.utcClock, m_system.zone, m_system.locale.decimalSeparator(), m_settings.checkPeriod);
}

void MainController::onCheckTick()
{
    guarded("check timer", [this] {
        m_display.tickStarted();
        // An installed program never asks the update server, whatever the box says.
        if (m_files.selfUpdate() && m_updater.versionFileDue() && m_views.autoUpdateChecked())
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
        if (!m_views.login().empty() && !m_views.password().empty())
            m_views.setTrayHint(checkingBalanceHint());
        m_views.processEvents();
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
    m_window.dialogs.showMessageWithNote(
        helpText(), fileModeLine(m_files) + u"\r\n"
                        + fileLocationsNote(settings::nativePath(m_files.settingsPath()), settings::nativePath(m_files.logPath())));
}

void MainController::setAutostart(bool checked)
{
    guarded("autostart", [this, checked] {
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
        settings::saveSettings(m_files.settingsFolder, m_views, m_settings, m_system.passwordStore,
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
    m_window.dialogs.showError(errorDisplayText(message));
}

void MainController::tellPasswordNotSaved()
{
    if (m_passwordNoticeShown)
        return;
    m_passwordNoticeShown = true;
    m_window.dialogs.showMessage(passwordNotSavedText());
}

} // namespace controller
