#pragma once
// What a history window shows, for either front end: the login's records as last read, the
// chosen range (kChartRanges; the last 30 days when the window opens), its chart in the window's
// pixels, what lies under the pointer, the totals under the chart, and the range as CSV
// for a spreadsheet, written where the user chose. The window only draws and asks.

#include "history/HistoryChart.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace history {

// The range a window opens with.
inline constexpr ChartRange kFirstRange = ChartRange::Month;

class HistoryBrowser {
public:
    // Reads the login's records (oldest first); empty when there are none or the file
    // cannot be read.
    using RecordSource = std::function<std::vector<BalanceRecord>()>;

    // clock and zone must outlive the browser. decimalSeparator: the user's, for the money
    // texts; checkPeriodSeconds: the check period, which sets how long a pause is a gap.
    // Nothing is read before the first reload().
    HistoryBrowser(RecordSource records, const UtcClock& clock, const TimeZone& zone, char16_t decimalSeparator,
                   std::int64_t checkPeriodSeconds);

    // Reads the records again and builds the chosen range ending now (the window opens, a
    // check came).
    void reload();
    // Another range, ending now, from the records as read.
    void choose(ChartRange range);
    ChartRange range() const { return m_range; }

    const ChartModel& model() const { return m_model; }
    // The chart in a box of the window's device pixels.
    ChartPicture draw(const ChartFrame& frame) const;
    // What lies under the pointer at x of that box ("17.12.2026 10:15 — 123,45 р."); nothing
    // outside the plot.
    std::optional<ChartHit> hitTest(const ChartFrame& frame, int x) const;
    // The lines under the chart: the range's spending, rises and spending per day, and the
    // forecast.
    std::vector<std::u16string> totals() const;

    // The range's records for a spreadsheet (UTF-8 with BOM, ";", comma decimals).
    std::string csv() const;
    // A name the save dialog offers: "История баланса 17.12.2026.csv" (today's local date).
    std::u16string suggestedCsvName() const;
    // Writes csv() to path. Empty when written; otherwise the message for the user (the
    // reason is logged as well).
    std::u16string saveCsv(const std::u16string& path) const;

private:
    ChartContext context() const;

    RecordSource m_source;
    const UtcClock& m_clock;
    const TimeZone& m_zone;
    char16_t m_decimalSeparator;
    std::int64_t m_gapSeconds;
    ChartRange m_range = kFirstRange;
    std::vector<BalanceRecord> m_records;
    ChartModel m_model;
};

} // namespace history
