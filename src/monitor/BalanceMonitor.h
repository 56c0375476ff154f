#pragma once
// Logs in to the portal when due, reads the balance from its main page, shows it, raises
// the top-up and low-balance notices and drives the periodic check.

#include "money/Money.h"
#include "monitor/RunState.h"

#include <functional>
#include <string>
#include <string_view>

class BalanceView;
class Charsets;
class CheckTimer;
class Clock;
class HttpClient;
class Locale;
class StatusLine;

// The status line's text after a check that failed.
inline constexpr std::u16string_view kBalanceCheckFailedText = u"ОШИБКА! Не удалось проверить баланс.";

// The text between the first start marker and the first end marker (both searched from
// the beginning); empty when either is missing or they are out of order.
std::u16string textBetween(std::u16string_view text, std::u16string_view startMarker,
                           std::u16string_view endMarker);

class BalanceMonitor {
public:
    // Everything given must outlive the monitor. settings are read at each use, so a
    // reload of the settings file takes effect at the next check. charsets writes and
    // reads the page copy in the system's 8-bit code page; workFolder (where the page copy
    // goes: ProgramFiles::stateFolder) ends with a separator; portalBase is the portal's
    // address without a trailing slash.
    BalanceMonitor(HttpClient& http, RunState& state, const MonitorSettings& settings, StatusLine& status,
                   BalanceView& view, const Clock& clock, const Locale& locale, const Charsets& charsets,
                   std::u16string workFolder, std::u16string portalBase);

    // Never fails; 0 when no balance was read.
    Amount checkBalance();
    // Whether the last checkBalance read a balance from the portal's page (a failure, a
    // page without the balance line or empty fields read none).
    bool balanceRead() const { return m_balanceRead; }
    // Checks, stores the balance and shows it: label, status line, tray hint and notices.
    void refreshBalance();
    // The check timer's tick: period switch, notice gate, the update check (when due),
    // refresh.
    void onCheckTick(CheckTimer& timer, const std::function<void()>& checkForUpdate);

private:
    std::u16string shownAmount(Amount amount) const;

    HttpClient& m_http;
    RunState& m_state;
    const MonitorSettings& m_settings;
    StatusLine& m_status;
    BalanceView& m_view;
    const Clock& m_clock;
    const Locale& m_locale;
    const Charsets& m_charsets;
    std::u16string m_workFolder;
    std::u16string m_portalBase;
    bool m_balanceRead = false;
};
