#pragma once
// Shows what the balance checks came to and decides when the next one runs: the label, the
// status line, the tray hint and its stale form, the top-up and low-balance notices, and
// the check timer (the period, the growing delays after a failure, a check soon after a
// wake or a reconnect). It asks the portal nothing: the checks are BalanceCheck's.

#include "money/Money.h"
#include "monitor/CheckOutcome.h"
#include "monitor/CheckPlanner.h"
#include "monitor/MonitorState.h"
#include "settings/MonitorSettings.h"

#include <cstdint>
#include <optional>
#include <string>

class CheckTimer;
class Clock;
class Locale;
class StatusLine;

namespace monitor {

// What the balance display reads from and shows in the window.
class BalanceView {
public:
    virtual ~BalanceView() = default;
    virtual std::u16string login() const = 0;
    virtual std::u16string password() const = 0;
    virtual bool autoUpdateChecked() const = 0;
    virtual void setBalanceLabel(const std::u16string& text) = 0;
    virtual void setTrayHint(const std::u16string& text) = 0;
    // A notice (tray balloon) with no title and no icon.
    virtual void showNotice(const std::u16string& text, int timeoutMs) = 0;
    // The shown balance is from an earlier check (the last ones failed): the tray icon is
    // dimmed until a check succeeds again.
    virtual void setBalanceStale(bool stale) { (void)stale; }

    // The window's login and password, as a check takes them.
    Credentials credentials() const { return {login(), password()}; }
};

// What another part of the program adds to a refresh's display (the balance history): a
// second line for a success's tray hint, a notice after the display's own (the same line
// break: CR) and a status line text shown in place of the display's last one. Empty texts
// add nothing.
struct DisplayAdditions {
    std::u16string hintLine;
    std::u16string notice;
    std::u16string status;
};

// An amount as the display shows it: the regional decimal separator, thousands grouped
// ("1 234,56").
std::u16string shownAmount(Amount amount, char16_t decimalSeparator);

class BalanceDisplay {
public:
    // Everything given must outlive the display. settings are read at each use, so a
    // reload of the settings file takes effect at the next check.
    BalanceDisplay(MonitorState& state, const settings::MonitorSettings& settings, StatusLine& status, BalanceView& view,
                   CheckTimer& timer, const Clock& clock, const Locale& locale);

    // Every check's outcome, whoever asked for it, with the credentials it was made with:
    // what the next tries are planned from (the delays after a failure, a refused login,
    // the last success).
    void learn(const CheckOutcome& outcome, const Credentials& credentials);
    // A refresh's outcome shown. A success stores the balance and shows it (label, status
    // line, tray hint, notices); a failure keeps the balance and the label, says what
    // failed and when the next try comes, shows the last balance in the hint with the
    // time it was seen, and sets the timer for the next try.
    void show(const CheckOutcome& outcome, const DisplayAdditions& additions = {});

    // The check timer's tick begins (its refresh follows): the configured period after a
    // short interval, and the low-balance notice's gate moves on.
    void tickStarted();

    // The next failure is tried again after the first delay (the user asked for a check,
    // or a card or a promised payment changed the balance).
    void resetRetryDelay() { m_planner.resetDelay(); }
    // The system woke: a check soon when the network is usable, else at the reconnect.
    // Never for credentials the portal refused.
    void onResume(bool networkUsable);
    // The network is connected again: a check soon when the last one failed or the last
    // success is older than half the period; one for all reconnects within 10 seconds.
    void onNetworkUp();

    // What a hint of several accounts tells of this one: when its balance was last read,
    // and whether the checks since have failed (the balance shown is stale then).
    std::optional<std::int64_t> lastSuccessTime() const { return m_planner.lastSuccessTime(); }
    bool stale() const
    {
        const std::optional<CheckOutcome> last = m_planner.lastOutcome();
        return m_planner.lastSuccessTime() && last && !last->succeeded();
    }

    // The delay of the check that follows a wake or a reconnect.
    static constexpr std::int64_t kSoonCheckMs = 3000;

private:
    void showSuccess(Amount previous, Amount balance, const DisplayAdditions& additions);
    void showFailure(const CheckOutcome& outcome);
    void checkSoon();
    // After a success or empty fields: the period again, when a failure had set a delay.
    void returnToPeriod();
    bool credentialsRefused() const;
    std::u16string shownAmount(Amount amount) const;

    MonitorState& m_state;
    const settings::MonitorSettings& m_settings;
    StatusLine& m_status;
    BalanceView& m_view;
    CheckTimer& m_timer;
    const Clock& m_clock;
    const Locale& m_locale;
    CheckPlanner m_planner;
    bool m_soonCheckDue = false;
    bool m_onRetryDelay = false; // the timer runs a failure's delay, not the period
    std::optional<std::int64_t> m_lastSoonCheck; // when the last wake or reconnect called for a check
};

} // namespace monitor
