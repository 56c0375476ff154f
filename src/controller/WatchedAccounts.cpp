/*
 * Keeps the watched accounts over one shared window. Each account has its own HTTP client, balance
 * check, display, operations and timer slot, wired by make to a View and a Timer that route to the
 * window or to the per-account timers. reset leaves only the first account at index 0, add appends
 * one, remove erases and renumbers, and choose swaps which account the login fields and the shown
 * state belong to. With several accounts, showTrayHint builds the tray hint and the staleness from
 * all of them.
 */
#include "controller/WatchedAccounts.h"

#include "history/HistoryText.h"
#include "monitor/AccountsHint.h"
#include "platform/Clock.h"

#include <algorithm>

namespace controller {

// An account's display on the window the accounts share: the chosen account's label and
// status reach the window; with several accounts the hint and the icon are made of all of
// them, and a notice begins with the account's name. With one account every call goes to
// the window as it is.
class WatchedAccount::View final : public monitor::BalanceView, public StatusLine {
public:
    View(WatchedAccount& account, WatchedAccounts& owner) : m_account(account), m_owner(owner) {}

    // These go through credentials(): the chosen account reads the window's fields, and the others
    // read their stored login and password.
    std::u16string login() const override { return m_account.credentials().login; }
    std::u16string password() const override { return m_account.credentials().password; }
    bool autoUpdateChecked() const override { return window().autoUpdateChecked(); }
    void setBalanceLabel(const std::u16string& text) override
    {
        // The label is kept even while the account is not chosen, so that choose can put it back
        // on the window.
        m_account.label = text;
        if (chosen())
            window().setBalanceLabel(text);
    }
    void setTrayHint(const std::u16string& text) override
    {
        // With several accounts the given text is dropped, and the hint is rebuilt from every
        // account.
        if (m_owner.several())
            m_owner.showTrayHint();
        else
            window().setTrayHint(text);
    }
    void showNotice(const std::u16string& text, int timeoutMs) override
    {
        // For example, an account shown as "Дом" with the notice "Низкий баланс" gives "Дом:
        // Низкий баланс" once several accounts are watched.
        window().showNotice(m_owner.several() ? m_account.displayName() + u": " + text : text, timeoutMs);
    }
    void setBalanceStale(bool stale) override
    {
        if (m_owner.several())
            m_owner.showTrayHint();
        else
            window().setBalanceStale(stale);
    }

    // The status line: the steps and the outcome of the chosen account's checks.
    void setStatus(const std::u16string& text) override
    {
        m_account.status = text;
        if (chosen())
            window().setStatus(text);
    }
    std::u16string status() const override { return window().status(); }
    void processEvents() override { window().processEvents(); }

private:
    ProgramViews& window() const { return m_owner.m_shared.window; }
    bool chosen() const { return m_owner.isChosen(m_account); }

    WatchedAccount& m_account;
    WatchedAccounts& m_owner;
};

// An account's check timer: the window's own with one account, its own among several.
class WatchedAccount::Timer final : public CheckTimer {
public:
    Timer(monitor::AccountTimers& timers, const WatchedAccount& account) : m_timers(timers), m_account(account) {}

    std::int64_t interval() const override { return timer().interval(); }
    void setInterval(std::int64_t milliseconds) override { timer().setInterval(milliseconds); }
    void restart(std::int64_t milliseconds) override { timer().restart(milliseconds); }

private:
    // The timer is looked up by index on each call, so remove's renumbering redirects it without
    // remaking the wrapper.
    CheckTimer& timer() const { return m_timers.timerOf(m_account.m_index); }

    monitor::AccountTimers& m_timers;
    const WatchedAccount& m_account;
};

monitor::Credentials WatchedAccount::credentials() const
{
    // The chosen account's current values live in the window's fields and are copied back only by
    // choose; without an owner, or when the account is not chosen, the stored pair is used.
    if (m_owner && m_owner->isChosen(*this))
        return m_owner->window().credentials();
    return {login, password};
}

WatchedAccounts::WatchedAccounts(Shared shared, Checker checker)
    : m_shared(std::move(shared)), m_checker(std::move(checker)), m_timers(m_shared.checkTimer, m_shared.system.clock)
{
    // reset creates the first account, so the list is never empty after construction.
    reset();
}

WatchedAccounts::~WatchedAccounts() = default;

void WatchedAccounts::make(WatchedAccount& account)
{
    const platform::SystemServices& system = m_shared.system;
    account.m_owner = this;
    account.m_view = std::make_unique<WatchedAccount::View>(account, *this);
    account.m_timer = std::make_unique<WatchedAccount::Timer>(m_timers, account);
    account.m_http = std::make_unique<HttpClient>(system.transport, system.charsets);
    account.m_http->setTrustedCertificates(m_shared.trustedCertificates);
    account.m_check = std::make_unique<monitor::BalanceCheck>(*account.m_http, account.state, system.clock,
                                                              system.locale, system.charsets, m_shared.workFolder,
                                                              m_shared.portalBase, account.m_view.get());
    // The first account's threshold is the program's, kept as the settings are loaded.
    const settings::MonitorSettings& settings = account.number == 1 ? m_shared.settings : account.settings;
    account.m_display = std::make_unique<monitor::BalanceDisplay>(account.state, settings, *account.m_view,
                                                                  *account.m_view, *account.m_timer, system.clock,
                                                                  system.locale);
    // The operations check the balance through m_checker, and a failed check gives them no amount.
    // The second function clears the display's retry delay.
    portal::AccountOperations::BalanceAccess access{
        [this, &account]() -> std::optional<Amount> {
            const monitor::CheckOutcome outcome = m_checker(account);
            return outcome.succeeded() ? std::optional<Amount>(outcome.balance) : std::nullopt;
        },
        [&account] { account.display().resetRetryDelay(); }};
    // The operations read from and show in the shared window, not the account's View.
    account.m_operations = std::make_unique<portal::AccountOperations>(
        *account.m_http, std::move(access), m_shared.window, m_shared.window, m_shared.dialogs, *account.m_timer,
        system.clock, system.locale, m_shared.portalBase, m_shared.wait);
}

WatchedAccount* WatchedAccounts::find(const std::u16string& login)
{
    // The comparison goes through credentials(), so the chosen account matches on what is typed in
    // the window now; the first match wins.
    for (const auto& account : m_accounts) {
        if (account->credentials().login == login)
            return account.get();
    }
    return nullptr;
}

void WatchedAccounts::reset()
{
    m_accounts.clear();
    m_chosen = 0;
    // The one timer slot is for the first account; Timer looks its slot up only when it is used.
    m_timers.resize(1);
    auto first = std::make_unique<WatchedAccount>();
    first->m_index = 0;
    make(*first);
    m_accounts.push_back(std::move(first));
}

WatchedAccount& WatchedAccounts::add(int number, std::u16string login, std::u16string name, std::u16string password,
                                     std::int32_t warnThreshold)
{
    auto account = std::make_unique<WatchedAccount>();
    account->number = number;
    account->login = std::move(login);
    account->name = std::move(name);
    account->password = std::move(password);
    account->settings = m_shared.settings;
    account->settings.warnThreshold = warnThreshold;
    // The index is the position the account takes once it is pushed; the timers grow to match
    // right after.
    account->m_index = m_accounts.size();
    make(*account);
    m_accounts.push_back(std::move(account));
    m_timers.resize(m_accounts.size());
    return *m_accounts.back();
}

void WatchedAccounts::remove(std::size_t index)
{
    // Index 0 is the first account and is never removed; an index out of range is ignored.
    if (index == 0 || index >= m_accounts.size())
        return;
    // Removing the chosen account switches to the first one, which saves the window's fields into
    // the leaving account. A chosen account after the removed one shifts down: with three
    // accounts, chosen 2, removing 1 leaves chosen 1.
    if (index == m_chosen)
        choose(0);
    else if (m_chosen > index)
        --m_chosen;
    m_accounts.erase(m_accounts.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        m_accounts[i]->m_index = i;
    // The timers of the accounts after it move up with them.
    m_timers.resize(m_accounts.size());
    if (several())
        showTrayHint();
}

void WatchedAccounts::choose(std::size_t index)
{
    if (index == m_chosen || index >= m_accounts.size())
        return;
    ProgramViews& window = m_shared.window;
    WatchedAccount& leaving = chosen();
    // The leaving account saves the window's fields first, since they may have been edited while
    // it was chosen; then the coming account's stored values are loaded into the window.
    leaving.login = window.login();
    leaving.password = window.password();
    m_chosen = index;
    WatchedAccount& coming = chosen();
    window.setLogin(coming.login);
    window.setPassword(coming.password);
    window.setBalanceLabel(coming.label);
    window.setStatus(coming.status);
    window.setForecastText(coming.forecast ? history::daysLeftLabel(coming.forecast->daysLeft()) : std::u16string());
}

void WatchedAccounts::showTrayHint()
{
    const char16_t ds = m_shared.system.locale.decimalSeparator();
    std::vector<monitor::AccountHintLine> lines;
    std::optional<monitor::AccountForecastLine> fewestDays;
    std::optional<std::int64_t> fewest;
    // allStale starts true, so the window shows the balance as stale only when every account's
    // display is stale.
    bool allStale = true;
    for (const auto& account : m_accounts) {
        monitor::BalanceDisplay& display = account->display();
        monitor::AccountHintLine line{account->displayName(), std::nullopt, std::nullopt};
        if (display.lastSuccessTime())
            line.amount = monitor::shownAmount(account->state.lastBalance, ds);
        if (display.stale())
            line.staleSince = display.lastSuccessTime();
        else
            allStale = false;
        lines.push_back(std::move(line));
        // This picks the account with the fewest days left among those with a forecast and a hint
        // line. The comparison is strict, so a tie keeps the earlier account; for example, 12 and
        // 5 days pick the second.
        if (account->forecast && !account->hintLine.empty() && (!fewest || account->forecast->daysLeft() < *fewest)) {
            fewest = account->forecast->daysLeft();
            fewestDays = monitor::AccountForecastLine{account->displayName(), account->hintLine};
        }
    }
    m_shared.window.setTrayHint(
        monitor::accountsHint(lines, fewestDays, m_shared.system.clock.localSeconds(), m_shared.hintLimit));
    m_shared.window.setBalanceStale(allStale);
}

} // namespace controller
