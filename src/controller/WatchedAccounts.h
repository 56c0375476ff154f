#pragma once
// The accounts the program watches: the first (settings.ini's "Настройки") and up to four
// more ([Аккаунт 2] … [Аккаунт 5]). Each keeps its own session on the portal (an HTTP
// client with its own cookies, since the portal's login lives in them), its own check,
// its own display and its own timer on the window's one check timer, and its own card and
// payment commands. They share the window: the login group and the balance label show the
// chosen account; the tray hint, the icon and the notices speak of all of them.
//
// With one account everything reaches the window exactly as a program that watches one
// account always did: its display talks to the window's controls and the window's timer
// directly.

#include "controller/ProgramViews.h"
#include "history/Forecast.h"
#include "http/HttpClient.h"
#include "monitor/AccountTimers.h"
#include "monitor/BalanceCheck.h"
#include "monitor/BalanceDisplay.h"
#include "platform/SystemServices.h"
#include "portal/AccountOperations.h"
#include "settings/MonitorSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace controller {

class WatchedAccounts;

// One account: what identifies it, its session, its check and its display.
class WatchedAccount {
public:
    // number: 1 for the first account, N for [Аккаунт N].
    int number = 1;
    std::u16string login;
    std::u16string name;
    // The password while another account is chosen (the chosen one's is in the window).
    std::u16string password;
    // Its low-balance threshold; the period and the days' threshold are the program's.
    settings::MonitorSettings settings;

    // What the last checks left to show: the balance label as last set, the history's
    // forecast and its hint line, a notice not shown yet.
    std::u16string label = u"0";
    std::u16string status; // the status line as its checks last set it
    std::optional<history::Forecast> forecast;
    std::u16string hintLine;
    std::u16string pendingNotice;

    monitor::MonitorState state;
    monitor::BalanceCheck& check() { return *m_check; }
    monitor::BalanceDisplay& display() { return *m_display; }
    portal::AccountOperations& operations() { return *m_operations; }

    // Its credentials as a check takes them: the window's fields while it is chosen.
    monitor::Credentials credentials() const;
    // The name the window, the hint and the notices give it: the first account's is its
    // login.
    std::u16string displayName() const { return number == 1 ? credentials().login : name; }

private:
    friend class WatchedAccounts;
    class View;
    class Timer;

    WatchedAccounts* m_owner = nullptr;
    std::size_t m_index = 0;
    std::unique_ptr<View> m_view;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<monitor::BalanceCheck> m_check;
    std::unique_ptr<monitor::BalanceDisplay> m_display;
    std::unique_ptr<portal::AccountOperations> m_operations;
};

class WatchedAccounts {
public:
    // What every account's parts are made of. Every reference must outlive this object.
    struct Shared {
        const platform::SystemServices& system;
        ProgramViews& window;
        CheckTimer& checkTimer;
        Dialogs& dialogs;
        Wait wait;
        // The program's settings: the first account's threshold, everyone's period.
        const settings::MonitorSettings& settings;
        std::u16string workFolder;
        std::u16string portalBase;
        std::u16string trustedCertificates;
        // The most characters the system's tray hint holds (0: no limit).
        std::size_t hintLimit = 0;
    };
    // The balance check of an account as the program runs it (its record in the history
    // included); the card and payment commands read the balance through it.
    using Checker = std::function<monitor::CheckOutcome(WatchedAccount&)>;

    WatchedAccounts(Shared shared, Checker checker);
    ~WatchedAccounts();
    WatchedAccounts(const WatchedAccounts&) = delete;
    WatchedAccounts& operator=(const WatchedAccounts&) = delete;

    std::size_t size() const { return m_accounts.size(); }
    bool several() const { return m_accounts.size() > 1; }
    WatchedAccount& at(std::size_t index) { return *m_accounts.at(index); }
    WatchedAccount& first() { return *m_accounts.front(); }
    WatchedAccount& chosen() { return *m_accounts.at(m_chosen); }
    std::size_t chosenIndex() const { return m_chosen; }
    bool isChosen(const WatchedAccount& account) const { return account.m_index == m_chosen; }
    // The account with this login; nothing when none has it.
    WatchedAccount* find(const std::u16string& login);

    // The first account only, its state fresh (a load of the settings).
    void reset();
    // A new account after the others, checked soon.
    WatchedAccount& add(int number, std::u16string login, std::u16string name, std::u16string password,
                        std::int32_t warnThreshold);
    // The account goes; the first one stays always. The chosen one going, the first is
    // chosen.
    void remove(std::size_t index);
    // The window shows another account: the chosen one's fields are kept, the other's put
    // into the login group, its balance into the label.
    void choose(std::size_t index);

    // The accounts whose own timers are due at a tick of the window's timer.
    std::vector<std::size_t> takeDue() { return m_timers.takeDue(); }

    // With several accounts, the tray hint and the icon from what all of them show now.
    void showTrayHint();

    // The window the accounts share.
    ProgramViews& window() { return m_shared.window; }

private:
    friend class WatchedAccount::View;
    void make(WatchedAccount& account);

    Shared m_shared;
    Checker m_checker;
    monitor::AccountTimers m_timers;
    std::vector<std::unique_ptr<WatchedAccount>> m_accounts;
    std::size_t m_chosen = 0;
};

} // namespace controller
