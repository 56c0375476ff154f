#pragma once
// The program's commands behind the main window. The controller owns the HTTP client, the
// balance monitor, the account operations, the hand-off pages and the updater, keeps the
// settings and the run-time state, and decides what every command and tick does. The
// window (Qt on Linux, Win32 on Windows) only shows: it implements the views below and
// calls the controller from its handlers. Nothing here needs a widget.

#include "controller/ProgramViews.h"
#include "controller/WatchedAccounts.h"
#include "controller/WindowSequence.h"
#include "history/CheckHistory.h"
#include "history/HistoryBrowser.h"
#include "http/HttpClient.h"
#include "monitor/BalanceCheck.h"
#include "monitor/BalanceDisplay.h"
#include "platform/Clock.h"
#include "platform/SystemServices.h"
#include "platform/Ui.h"
#include "portal/AccountOperations.h"
#include "portal/HandoffPage.h"
#include "settings/ConnectionSettings.h"
#include "settings/ProgramFiles.h"
#include "settings/Settings.h"
#include "update/Updater.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace controller {

// The window's side of the program: what differs between the front ends and the tests
// besides the system's services. Every reference must outlive the controller.
struct WindowParts {
    ProgramViews& views;
    HistoryWindowOpener& historyWindow;
    CheckTimer& checkTimer;
    Dialogs& dialogs;
    Scheduler& scheduler;
    Wait wait;
    PageOpener pageOpener;
};

class MainController : public WindowProgram {
public:
    // The window's creation: the caption gets the executable's version, the connection
    // settings are read from settings.ini, the login's mail domain is shown, and the HTTP
    // client, the monitor, the operations and the updater are made. files: where the
    // program's files live (locateProgramFiles at start-up), the running executable's
    // full path among them.
    MainController(settings::ProgramFiles files, const platform::SystemServices& system, WindowParts window);
    ~MainController() override;
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // Start-up step 4: login, password, auto-update and the settings of the check from
    // settings.ini and the secret store, and the login's forecast from the history; the
    // run-time state of the check and of the update back to its start values. An
    // installed program's auto-update box is then unchecked and disabled: the package
    // manager updates it.
    void loadSettings();

    // The check timer's tick: period, notices, the update check when due, the refresh.
    void onCheckTick();
    // "Проверить баланс": the tray hint first, pending messages, then the refresh; a
    // failure is tried again from the first delay.
    void checkBalanceNow();
    // The system's sleep and network, from the front end's watchers: the system goes to
    // sleep, woke (with a usable network or not), its network is connected again.
    void onSleep();
    void onResume(bool networkUsable);
    void onNetworkUp();
    void activateCard();
    void claimPromisedPayment();
    // "Зайти в ЛКСП": the logged-in portal page in the browser.
    void openPortalInBrowser();
    // "История баланса...": the front end's history window.
    void showHistory();
    void showAbout();
    // The help text, with where the settings file and the log are in a note under it.
    void showHelp();
    // The user toggled the autostart box; checked is its new state.
    void setAutostart(bool checked);
    // The combo box "Аккаунт": the login group and the balance show that account, and the
    // commands act on it.
    void chooseAccount(std::size_t index);
    // "Добавить...": the new account from the small dialog, written into settings.ini and
    // its password into the secret store, chosen and checked soon.
    void addAccount();
    // "Удалить": the chosen account (not the first) after a question: its section and its
    // secret go; its history stays.
    void removeAccount();
    // The box's check mark in line with the system's list (at start-up placement).
    void showAutostartState() override;

    // The window is closing: writes the settings. True when they were written and the
    // window may close (the program then ends); otherwise the failure was shown and the
    // program keeps running. A password the secret store refused is told once a run.
    bool close() override;

    // WindowProgram: a check due runs the check timer's tick; the commands of the window
    // description run the handlers above.
    void checkDue(CheckCause cause) override;
    void run(window::Command command, bool checked) override;

    // The executable's folder with its trailing separator.
    const std::u16string& programFolder() const { return m_files.programFolder; }
    // The caption of the plain and error boxes and the first tray hint.
    const std::u16string& programTitle() const { return m_programTitle; }
    const settings::ConnectionSettings& connection() const { return m_connection; }
    const settings::MonitorSettings& settings() const { return m_settings; }
    // The first account's run-time state of the check.
    const monitor::MonitorState& monitorState() { return m_accounts.first().state; }
    WatchedAccounts& accounts() { return m_accounts; }
    const update::UpdateState& updateState() const { return m_updateState; }
    // The model of a history window: the records of the login in the window (as it is at
    // each reload), with the check period and the user's money texts. It reads through the
    // controller: it must go before the controller does.
    std::unique_ptr<history::HistoryBrowser> browseHistory();

private:
    // Runs a command; a failure that escapes it goes to the default error display (an
    // error box) and the program carries on with the next message.
    void guarded(const char* what, const std::function<void()>& command);
    void tellPasswordNotSaved();
    // A refresh of an account: its balance checked, the check recorded in the history, the
    // outcome shown with what the history adds to it.
    void refreshBalance(WatchedAccount& account);
    // A check of an account, whoever asked for it (a refresh, a card, a promised payment),
    // made with its credentials as they are now and recorded in the history.
    monitor::CheckOutcome checkBalance(WatchedAccount& account);
    // The check in the history; what it leaves to show waits for the account's next refresh.
    void recordCheck(WatchedAccount& account, const std::u16string& login, const monitor::CheckOutcome& outcome);
    // What the history adds to a refresh's display (a notice or a status text left by a
    // check without a refresh comes with the next one).
    monitor::DisplayAdditions takeHistoryAdditions(WatchedAccount& account, const monitor::CheckOutcome& outcome);
    // The accounts after the first from settings.ini and the secret store.
    void loadExtraAccounts();
    // The accounts after the first whose login or password changed since they were read:
    // into settings.ini and the secret store.
    void saveExtraAccounts();
    // The combo box in line with the accounts.
    void showAccounts();

    const platform::SystemServices& m_system;
    WindowParts m_window;
    ProgramViews& m_views;
    settings::ProgramFiles m_files;
    std::u16string m_programTitle;
    settings::ConnectionSettings m_connection;
    settings::MonitorSettings m_settings;
    update::UpdateState m_updateState;
    WatchedAccounts m_accounts;
    // The update server's client, apart from the accounts' sessions.
    HttpClient m_updateHttp;
    portal::HandoffPages m_pages;
    update::Updater m_updater;
    history::CheckHistory m_history;
    // A status text the history left for the next refresh (a history started anew).
    std::u16string m_pendingStatus;
    // The accounts after the first as settings.ini and the secret store hold them, by
    // section number: their login and password when read or last saved.
    std::map<int, monitor::Credentials> m_savedExtras;
    bool m_passwordNoticeShown = false;
};

} // namespace controller
