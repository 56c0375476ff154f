#pragma once
// The history window's chart, worked out without any window: the range's steps, gaps and
// rises, its axis ticks with their Russian labels, its totals, where everything goes in a
// box of pixels, and what lies under a point of it. Each front end only draws the lines,
// dots and texts it is given.
//
// A balance stays flat from the check that first found it until the check that found the
// next one: the chart is a step line. Where no check succeeded for longer than the gap
// time (three check periods, at least three hours) the line stops at the last check
// before the pause and starts again at the first one after it: the pause is shown as a
// gap, not joined. A balance that rose (a top-up, a card, a promised payment) is marked
// with a dot where the new balance was first seen.

#include "history/Forecast.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace history {

enum class ChartRange { Week, Month, Quarter, Year, All };

// The ranges in the order the window offers them (its captions are the window
// description's: "7 дней" to "Всё").
inline constexpr std::array<ChartRange, 5> kChartRanges = {ChartRange::Week, ChartRange::Month, ChartRange::Quarter,
                                                           ChartRange::Year, ChartRange::All};

// The longest pause between two successful checks that is not a gap: three check
// periods, at least three hours (also when periodic checks are off).
std::int64_t gapSecondsFor(std::int64_t checkPeriodSeconds);

// What the chart's texts depend on.
struct ChartContext {
    const TimeZone& zone;
    char16_t decimalSeparator = u',';
    std::int64_t gapSeconds = 3 * 3600;
};

// A corner of the step line, in data units.
struct ChartPoint {
    std::int64_t time = 0;    // UTC seconds
    std::int64_t kopecks = 0;
    bool operator==(const ChartPoint&) const = default;
};

struct ChartRise {
    std::int64_t time = 0;    // when the new balance was first seen
    std::int64_t kopecks = 0; // the new balance
    std::int64_t amount = 0;  // how much it rose
    bool operator==(const ChartRise&) const = default;
};

struct ChartTotals {
    std::int64_t spent = 0;  // kopecks the balance fell within the range
    std::int64_t risen = 0;  // kopecks it rose within the range
    // Kopecks a day over the time the range covers (none under three days or without data).
    std::optional<std::int64_t> perDay;
    std::optional<Forecast> forecast; // the program's forecast (the last 30 days)
    bool operator==(const ChartTotals&) const = default;
};

struct ChartTick {
    std::int64_t value = 0; // UTC seconds on the time axis, kopecks on the money axis
    std::u16string label;
    bool operator==(const ChartTick&) const = default;
};

struct ChartModel {
    ChartRange range = ChartRange::Week;
    std::int64_t start = 0; // the time axis, UTC seconds
    std::int64_t end = 0;
    std::int64_t low = 0;   // the money axis, kopecks
    std::int64_t high = 0;
    // Step lines, one for each stretch without a gap; a lone check is a line of one point.
    std::vector<std::vector<ChartPoint>> lines;
    std::vector<ChartRise> rises;
    std::vector<ChartTick> moneyTicks;
    ChartTotals totals;
    // The records the range shows (the one in effect at its start included), oldest first.
    std::vector<BalanceRecord> records;
    bool empty() const { return lines.empty(); }
    bool operator==(const ChartModel&) const = default;
};

// The model of the range ending now, from the login's records (oldest first).
ChartModel buildChart(const std::vector<BalanceRecord>& records, ChartRange range, std::int64_t now,
                      const ChartContext& context);

// The totals' lines under the chart: "Расход: 310,00 р.", "Пополнения: 500,00 р.",
// "В среднем за день: 10,33 р.", and the forecast.
std::vector<std::u16string> totalsTexts(const ChartTotals& totals, char16_t ds);

// --- Where things go in pixels --------------------------------------------------------

// The box the chart is drawn in and the size of the front end's font, all in the same
// pixels (the device's, for lines that stay sharp at any scale).
struct ChartFrame {
    int width = 600;
    int height = 300;
    int charWidth = 7;   // an average digit
    int lineHeight = 14;
};

struct ChartRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const ChartRect&) const = default;
};

enum class ChartInk { Grid, Axis, Balance, Rise, Marker };
enum class ChartAnchor { Left, Center, Right }; // horizontal; every label is centred vertically

struct ChartLine {
    int x1, y1, x2, y2;
    ChartInk ink;
};
struct ChartDot {
    int x, y;
    ChartInk ink; // Rise, or Balance for a lone check
};
struct ChartLabel {
    int x, y;
    ChartAnchor anchor;
    std::u16string text;
};

struct ChartPicture {
    ChartRect plot;
    std::vector<ChartLine> lines;
    std::vector<ChartDot> dots;
    std::vector<ChartLabel> labels;
};

// The text shown on a chart with nothing in its range.
inline constexpr std::u16string_view kNoHistoryText = u"Нет проверок за этот период";

ChartPicture drawChart(const ChartModel& model, const ChartFrame& frame, const ChartContext& context);

// What lies under the pointer at x: the moment, the balance then (none in a gap or outside
// the records) and the text shown for it ("17.12.2026 10:15 — 123,45 р."), with the place
// of its marker. Nothing when x is outside the plot.
struct ChartHit {
    std::int64_t time = 0;
    std::optional<std::int64_t> kopecks;
    int x = 0, y = 0;
    std::u16string text;
};
std::optional<ChartHit> hitTest(const ChartModel& model, const ChartFrame& frame, const ChartContext& context, int x);

} // namespace history
