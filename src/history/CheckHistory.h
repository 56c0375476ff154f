#pragma once
// What the running program does with the history at each balance check: a successful one
// is recorded and gives the forecast (the tray hint's second line, the window's line) and,
// once a calendar day at or below "ПорогДней", the days-left notice; a failed one keeps
// the time of the attempt. A history started anew after a damaged file is told once, in
// the status line. Nothing here fails a check: a file that cannot be written only costs
// its record (the reason is in the log).

#include "history/DaysNotice.h"
#include "history/Forecast.h"
#include "history/HistoryStore.h"

#include <cstdint>
#include <optional>
#include <string>

namespace history {

// What a successful check leaves to show.
struct CheckShown {
    std::optional<Forecast> forecast;
    // "Хватит примерно на 12 дн.", or empty without a forecast.
    std::u16string hintLine;
    // The days-left notice when it is due now, or empty.
    std::u16string notice;
};

class CheckHistory {
public:
    // path: the history file; clock and zone must outlive this object.
    CheckHistory(std::u16string path, const UtcClock& clock, const TimeZone& zone);

    // A check of login's balance, now: the balance it read (kopecks), or nothing when it
    // failed. What a success leaves to show; nothing for a failure. daysThreshold:
    // "ПорогДней" (0 or less: no days-left notice).
    std::optional<CheckShown> record(const std::u16string& login, std::optional<std::int64_t> kopecks,
                                     std::int32_t daysThreshold);
    // A successful check of login's balance, now.
    CheckShown succeeded(const std::u16string& login, std::int64_t kopecks, std::int32_t daysThreshold);
    // A failed check of login's balance, now.
    void failed(const std::u16string& login);
    // The forecast from what is recorded (for the window at start-up, before any check).
    std::optional<Forecast> forecast(const std::u16string& login);
    // The status line's text once after the history was started anew; empty otherwise.
    std::u16string takeRestartText();

    HistoryStore& store() { return m_store; }

private:
    const UtcClock& m_clock;
    const TimeZone& m_zone;
    HistoryStore m_store;
    DaysNoticeGate m_notices;
};

} // namespace history
