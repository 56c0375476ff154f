#pragma once
// Logs in to the portal when due, reads the balance from its main page, shows it, raises
// the top-up and low-balance notices and drives the check timer: the period, the growing
// delays after a failure, a check soon after a wake from sleep or a reconnect.

#include "money/Money.h"
#include "monitor/CheckOutcome.h"
#include "monitor/CheckPlanner.h"
#include "settings/MonitorSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class BalanceView;
class Charsets;
class CheckTimer;
class Clock;
class HttpClient;
class Locale;
class StatusLine;

// What the status line says after a check that failed this way (before the next try).
std::u16string checkFailureText(CheckFailure failure);

// The text between the first start marker and the first end marker (both searched from
// the beginning); empty when either is missing or they are out of order.
std::u16string textBetween(std::u16string_view text, std::u16string_view startMarker,
                           std::u16string_view endMarker);

// The balance check's run-time state, back to these start values at every load of the
// settings.
struct MonitorState {
    Amount lastBalance = 0;          // balance stored by the last refresh
    std::int32_t lastLoginTime = 0;  // local seconds of the last page fetch; 0 = never
    std::int32_t warnCounter = -1;   // gates the low-balance notice: 0,1,2,3,4,0,...
};

// The update check a tick runs while the auto-update box is checked: due() tells whether
// this run still has to read the version file, run() reads it (and installs what it
// offers). The updater stands behind both.
struct TickUpdate {
    std::function<bool()> due;
    std::function<void()> run;
};

class BalanceMonitor {
public:
    // Everything given must outlive the monitor. settings are read at each use, so a
    // reload of the settings file takes effect at the next check. charsets writes and
    // reads the page copy in the system's 8-bit code page; workFolder (where the page copy
    // goes: ProgramFiles::stateFolder) ends with a separator; portalBase is the portal's
    // address without a trailing slash.
    BalanceMonitor(HttpClient& http, MonitorState& state, const MonitorSettings& settings, StatusLine& status,
                   BalanceView& view, CheckTimer& timer, const Clock& clock, const Locale& locale,
                   const Charsets& charsets, std::u16string workFolder, std::u16string portalBase);

    // One check: the balance, or the kind of failure (logged with its reason). Never
    // throws. Every check, whoever asked for it, is told to the outcome observer.
    CheckOutcome checkBalance();
    // Checks and shows the outcome. A success stores the balance and shows it (label,
    // status line, tray hint, notices); a failure keeps the balance and the label, says
    // what failed and when the next try comes, shows the last balance in the hint with
    // the time it was seen, and sets the timer for the next try.
    void refreshBalance();
    // The check timer's tick: period switch, notice gate, the update check (when due),
    // refresh.
    void onCheckTick(const TickUpdate& update);

    // The next failure is tried again after the first delay (the user asked for a check,
    // or a card or a promised payment changed the balance).
    void resetRetryDelay() { m_planner.resetDelay(); }

    // The system is about to sleep: a check under way ends as a failure.
    void onSleep();
    // The system woke: a check soon when the network is usable, else at the reconnect.
    // Never for credentials the portal refused.
    void onResume(bool networkUsable);
    // The network is connected again: a check soon when the last one failed or the last
    // success is older than half the period; one for all reconnects within 10 seconds.
    void onNetworkUp();

    // Told every check's outcome, with its time.
    using OutcomeObserver = std::function<void(const CheckOutcome&)>;
    void setOutcomeObserver(OutcomeObserver observer) { m_observer = std::move(observer); }

    // What another part of the program adds to a refresh's display (the balance history),
    // asked after the outcome observer: a second line for a success's tray hint, a notice
    // after the monitor's own (the same line break: CR) and a status line text shown in
    // place of the monitor's last one. Empty texts add nothing.
    struct Additions {
        std::u16string hintLine;
        std::u16string notice;
        std::u16string status;
    };
    using AdditionsSource = std::function<Additions(const CheckOutcome&)>;
    void setAdditions(AdditionsSource source) { m_additions = std::move(source); }

    // The delay of the check that follows a wake or a reconnect.
    static constexpr std::int64_t kSoonCheckMs = 3000;

private:
    CheckOutcome runCheck();
    void showSuccess(Amount previous, Amount balance, const Additions& additions);
    void showFailure(const CheckOutcome& outcome);
    void checkSoon();
    // After a success or empty fields: the period again, when a failure had set a delay.
    void returnToPeriod();
    bool credentialsRefused() const;
    std::u16string shownAmount(Amount amount) const;

    HttpClient& m_http;
    MonitorState& m_state;
    const MonitorSettings& m_settings;
    StatusLine& m_status;
    BalanceView& m_view;
    CheckTimer& m_timer;
    const Clock& m_clock;
    const Locale& m_locale;
    const Charsets& m_charsets;
    std::u16string m_workFolder;
    std::u16string m_portalBase;
    CheckPlanner m_planner;
    OutcomeObserver m_observer;
    AdditionsSource m_additions;
    std::uint64_t m_sleeps = 0; // sleeps reported so far
    bool m_soonCheckDue = false;
    bool m_onRetryDelay = false; // the timer runs a failure's delay, not the period
    std::optional<std::int64_t> m_lastSoonCheck; // when the last wake or reconnect called for a check
};
