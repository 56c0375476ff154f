#pragma once
// One balance check: logs in to the portal when the session is due, reads the balance
// from its main page and tells what came of it. It shows nothing: the window program
// displays the outcome (BalanceDisplay), the command line prints it. Its steps may be
// reported in a status line, where pending window messages run.

#include "monitor/CheckOutcome.h"
#include "monitor/MonitorState.h"

#include <cstdint>
#include <string>
#include <string_view>

class Charsets;
class Clock;
class HttpClient;
class Locale;
class StatusLine;

namespace monitor {

// The text between the first start marker and the first end marker (both searched from
// the beginning); empty when either is missing or they are out of order.
std::u16string textBetween(std::u16string_view text, std::u16string_view startMarker,
                           std::u16string_view endMarker);

class BalanceCheck {
public:
    // Everything given must outlive the check. state keeps the portal session's time
    // (lastLoginTime). charsets writes and reads the page copy in the system's 8-bit code
    // page; workFolder (where the page copy goes: ProgramFiles::stateFolder) ends with a
    // separator; portalBase is the portal's address without a trailing slash. progress,
    // when given, is told each step ("Соедининие с аккаунтом...", "Проверка баланса...",
    // "Готово." or the failure's text), and pending messages run there.
    BalanceCheck(HttpClient& http, MonitorState& state, const Clock& clock, const Locale& locale,
                 const Charsets& charsets, std::u16string workFolder, std::u16string portalBase,
                 StatusLine* progress = nullptr);

    // One check with these credentials: the balance, or the kind of failure (logged with
    // its reason), with the time it ended. Never throws. Empty fields send nothing.
    CheckOutcome run(const Credentials& credentials);

    // The system is about to sleep: a check under way ends as a failure.
    void onSleep() { ++m_sleeps; }

private:
    CheckOutcome ask(const Credentials& credentials);
    void report(const std::u16string& text);

    HttpClient& m_http;
    MonitorState& m_state;
    const Clock& m_clock;
    const Locale& m_locale;
    const Charsets& m_charsets;
    std::u16string m_workFolder;
    std::u16string m_portalBase;
    StatusLine* m_progress;
    std::uint64_t m_sleeps = 0; // sleeps reported so far
};

} // namespace monitor
