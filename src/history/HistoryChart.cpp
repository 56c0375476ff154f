/*
 * Turns a login's records into a ChartModel for one range, then into pixel shapes. buildChart
 * walks the records once: it clips each to the range, cuts the step line at gaps, sums falls and
 * rises, and collects the records shown, then sizes the money axis from the balances seen.
 * drawChart and hitTest both rebuild the same Scale from the model and the frame, so a pointer
 * position maps back to the moment drawn there. Time ticks are picked at draw time because their
 * spacing depends on the plot's width.
 */
#include "history/HistoryChart.h"

#include "history/HistoryText.h"
#include "text/Text.h"

#include <algorithm>
#include <cmath>

namespace history {

namespace {

// kShortestGap is the floor for gapSecondsFor; kShortestAxis keeps the time axis at least an hour
// long, so Scale never divides by zero.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kShortestGap = 3 * kHour;
constexpr std::int64_t kShortestAxis = kHour;
// The money axis is at least this wide and its ticks at least this far apart (kopecks).
constexpr std::int64_t kSmallestMoneyStep = 100;
constexpr int kMoneyTicksWanted = 4;

std::int64_t rangeSeconds(ChartRange range)
{
    switch (range) {
    case ChartRange::Week: return 7 * kSecondsPerDay;
    case ChartRange::Month: return 30 * kSecondsPerDay;
    case ChartRange::Quarter: return 90 * kSecondsPerDay;
    case ChartRange::Year: return 365 * kSecondsPerDay;
    case ChartRange::All: break;
    }
    return 0;
}

// Rounds toward minus infinity, unlike /: floorDiv(-7, 2) is -4 where -7 / 2 is -3.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Until when record i's balance held: the next record's first check when no gap lies
// between them, else its own last check.
std::int64_t heldUntil(const std::vector<BalanceRecord>& records, std::size_t i, std::int64_t gapSeconds)
{
    // Example with a three-hour gap: a record last seen at 10:00 and a next record first seen at
    // 11:00 gives 11:00; a next record at 14:00 gives 10:00, and the line breaks there.
    if (i + 1 < records.size() && records[i + 1].firstSeen - records[i].lastSeen <= gapSeconds)
        return records[i + 1].firstSeen;
    return records[i].lastSeen;
}

bool gapAfter(const std::vector<BalanceRecord>& records, std::size_t i, std::int64_t gapSeconds)
{
    return i + 1 >= records.size() || records[i + 1].firstSeen - records[i].lastSeen > gapSeconds;
}

// The smallest step of 1, 2 or 5 times a power of ten, in kopecks, not below raw.
std::int64_t niceStep(std::int64_t raw)
{
    // Example: raw 250 tries 100 and 200, then returns 500; raw 1 returns 100, the smallest step.
    std::int64_t power = kSmallestMoneyStep;
    while (true) {
        for (const std::int64_t factor : {1, 2, 5}) {
            if (power * factor >= raw)
                return power * factor;
        }
        power *= 10;
    }
}

// Drops the last three characters of moneyText's result, the comma and the kopecks; these are zero
// because every tick is a multiple of a step of at least 100 kopecks.
std::u16string moneyTickText(std::int64_t kopecks)
{
    const std::u16string text = moneyText(kopecks, u',');
    return text.substr(0, text.size() - 3) + u" р."; // the ticks fall on whole roubles
}

// --- the time axis ---------------------------------------------------------------------

enum class Unit { Hour, Day, Month, Year };
// approxSeconds only estimates how many ticks a range needs; labelChars is the width of the unit's
// label, such as five for "00:00".
struct TimeStep {
    Unit unit;
    int count;
    std::int64_t approxSeconds;
    int labelChars;
};
// Ordered from finest to coarsest; timeTicks takes the first one that fits.
constexpr TimeStep kTimeSteps[] = {
    {Unit::Hour, 1, kHour, 5},       {Unit::Hour, 3, 3 * kHour, 5},     {Unit::Hour, 6, 6 * kHour, 5},
    {Unit::Hour, 12, 12 * kHour, 5}, {Unit::Day, 1, kSecondsPerDay, 5}, {Unit::Day, 2, 2 * kSecondsPerDay, 5},
    {Unit::Day, 7, 7 * kSecondsPerDay, 5},
    {Unit::Month, 1, 2629746, 8},    {Unit::Month, 2, 2 * 2629746, 8},  {Unit::Month, 3, 3 * 2629746, 8},
    {Unit::Month, 6, 6 * 2629746, 8}, {Unit::Year, 1, 31556952, 4},     {Unit::Year, 2, 2 * 31556952, 4},
    {Unit::Year, 5, 5 * 31556952, 4}, {Unit::Year, 10, 10 * 31556952, 4}, {Unit::Year, 100, 100 * 31556952LL, 4},
};

constexpr std::u16string_view kMonthNames[] = {u"янв", u"фев", u"мар", u"апр", u"май", u"июн",
                                               u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};

// The UTC moment of a local reading (days since 1970 and seconds into the day).
std::int64_t utcOfLocal(const TimeZone& zone, std::int64_t localSeconds)
{
    // Works in two passes: the offset at the local reading, taken as if it were UTC, gives a first
    // guess, and the offset at that guess gives the answer. With a constant +3 hours, local 10:00
    // becomes 07:00 UTC.
    return localSeconds - zone.utcOffsetAt(localSeconds - zone.utcOffsetAt(localSeconds));
}

std::u16string twoDigits(int value)
{
    return (value < 10 ? u"0" : u"") + text::number(value);
}

std::u16string timeTickText(Unit unit, const LocalTime& time)
{
    switch (unit) {
    case Unit::Hour: return twoDigits(time.hour) + u":00";
    case Unit::Day: return twoDigits(time.date.day) + u"." + twoDigits(time.date.month);
    case Unit::Month:
        return time.date.month == 1 ? std::u16string(kMonthNames[0]) + u" " + text::number(time.date.year)
                                    : std::u16string(kMonthNames[time.date.month - 1]);
    case Unit::Year: return text::number(time.date.year);
    }
    return {};
}

std::vector<ChartTick> timeTicks(std::int64_t start, std::int64_t end, int width, int charWidth, const TimeZone& zone)
{
    const TimeStep* step = &kTimeSteps[std::size(kTimeSteps) - 1];
    for (const TimeStep& candidate : kTimeSteps) {
        const std::int64_t count = (end - start) / candidate.approxSeconds + 1;
        // Each label gets its characters plus three as room. Example: a week on a 600-pixel plot
        // with 7-pixel digits fails every hour step (12 hours needs 15 ticks, 840 pixels) and
        // takes one day: 8 ticks of 56 pixels, 448 in all.
        if (count * (candidate.labelChars + 3) * std::max(charWidth, 1) <= width) {
            step = &candidate;
            break;
        }
    }
    std::vector<ChartTick> ticks;
    const LocalTime first = zone.localTime(start);
    const std::int64_t firstDay = DaysSinceEpoch(first.date);
    // Adds a tick at local midnight plus hour on the given day when it lies on the axis, and
    // returns false once it is past the end, which stops the loops below.
    auto add = [&](std::int64_t days, int hour) {
        const std::int64_t at = utcOfLocal(zone, days * kSecondsPerDay + hour * kHour);
        if (at >= start && at <= end)
            ticks.push_back({at, timeTickText(step->unit, zone.localTime(at))});
        return at <= end;
    };
    switch (step->unit) {
    case Unit::Hour:
        for (std::int64_t days = firstDay;; ++days) {
            bool more = true;
            // Hour steps restart at midnight each day, so 3-hour ticks fall on 00, 03, 06 and so
            // on.
            for (int hour = 0; hour < 24 && more; hour += step->count)
                more = add(days, hour);
            if (!more)
                break;
        }
        break;
    case Unit::Day:
        for (std::int64_t days = firstDay;; ++days) {
            // Weeks begin on Monday (1970-01-01 was a Thursday); two-day steps on even days.
            const bool wanted = step->count == 7 ? (days + 3) % 7 == 0 : days % step->count == 0;
            if (wanted && !add(days, 0))
                break;
        }
        break;
    case Unit::Month:
    case Unit::Year:
        // Starts from the month of the axis's first local date, or from January for years; ticks
        // before the start are dropped by add.
        for (Date date{first.date.year, step->unit == Unit::Year ? 1 : first.date.month, 1};;) {
            // Example: a 3-month step marks January, April, July and October; a 5-year step marks
            // the years divisible by 5.
            const bool wanted = step->unit == Unit::Year ? date.year % step->count == 0
                                                         : (date.month - 1) % step->count == 0;
            if (wanted && !add(DaysSinceEpoch(date), 0))
                break;
            if (step->unit == Unit::Year)
                ++date.year;
            else if (++date.month > 12) {
                date.month = 1;
                ++date.year;
            }
        }
        break;
    }
    return ticks;
}

// --- pixels ------------------------------------------------------------------------------

struct Scale {
    ChartRect plot;
    std::int64_t start, end, low, high;
    // Linear maps between data and the plot. y grows downwards, so the axis's low value lands on
    // plot.bottom. buildChart keeps end above start and high above low, so neither map divides by
    // zero.
    int x(std::int64_t time) const
    {
        const long double share = static_cast<long double>(time - start) / static_cast<long double>(end - start);
        return plot.left + static_cast<int>(std::lround(static_cast<double>(share * plot.width())));
    }
    int y(std::int64_t kopecks) const
    {
        const long double share = static_cast<long double>(kopecks - low) / static_cast<long double>(high - low);
        return plot.bottom - static_cast<int>(std::lround(static_cast<double>(share * plot.height())));
    }
    std::int64_t timeAt(int px) const
    {
        const long double share = static_cast<long double>(px - plot.left) / std::max(plot.width(), 1);
        return start + static_cast<std::int64_t>(std::llround(static_cast<double>(share * (end - start))));
    }
};

Scale scaleOf(const ChartModel& model, const ChartFrame& frame)
{
    std::size_t labelChars = 0;
    for (const ChartTick& tick : model.moneyTicks)
        labelChars = std::max(labelChars, tick.label.size());
    const int charWidth = std::max(frame.charWidth, 1);
    ChartRect plot;
    // The left margin fits the longest money label plus one character, the right margin keeps
    // three characters, and a line and a half stays below the plot for the time labels; each side
    // is at least one pixel.
    plot.left = static_cast<int>(labelChars + 1) * charWidth;
    plot.top = frame.lineHeight / 2 + 1;
    plot.right = std::max(plot.left + 1, frame.width - 3 * charWidth);
    plot.bottom = std::max(plot.top + 1, frame.height - frame.lineHeight - frame.lineHeight / 2);
    return Scale{plot, model.start, model.end, model.low, model.high};
}

} // namespace

std::int64_t gapSecondsFor(std::int64_t checkPeriodSeconds)
{
    // Example: a one-hour period gives 3 hours and a two-hour period gives 6 hours; a zero or
    // negative period (checks off) gives 3 hours.
    return std::max(kShortestGap, checkPeriodSeconds > 0 ? 3 * checkPeriodSeconds : 0);
}

ChartModel buildChart(const std::vector<BalanceRecord>& records, ChartRange range, std::int64_t now,
                      const ChartContext& context)
{
    ChartModel model;
    model.range = range;
    model.end = now;
    // All starts at the first record, or a week back when there are none; Month ending at now
    // starts 30 days earlier.
    model.start = range == ChartRange::All ? (records.empty() ? now - 7 * kSecondsPerDay : records.front().firstSeen)
                                           : now - rangeSeconds(range);
    model.start = std::min(model.start, model.end - kShortestAxis);
    model.totals.forecast = forecastOf(records);

    const std::int64_t gap = context.gapSeconds;
    std::vector<ChartPoint> line;
    std::int64_t low = 0, high = 0;
    bool any = false;
    auto note = [&](std::int64_t kopecks) {
        low = any ? std::min(low, kopecks) : kopecks;
        high = any ? std::max(high, kopecks) : kopecks;
        any = true;
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const BalanceRecord& record = records[i];
        // A change counts in the range when the new balance was first seen inside it; it is
        // compared with the record before, even if that one began earlier.
        if (i > 0 && record.firstSeen >= model.start && record.firstSeen <= model.end) {
            const std::int64_t change = record.kopecks - records[i - 1].kopecks;
            if (change < 0)
                model.totals.spent -= change;
            else if (change > 0) {
                model.totals.risen += change;
                model.rises.push_back({record.firstSeen, record.kopecks, change});
            }
        }
        // This is the part of the record's flat stretch inside the range. A record ending before
        // the start or beginning after the end is skipped, while the one in effect at the start is
        // kept and clipped to it.
        const std::int64_t from = std::max(record.firstSeen, model.start);
        const std::int64_t until = std::min(heldUntil(records, i, gap), model.end);
        if (from > until)
            continue;
        model.records.push_back(record);
        note(record.kopecks);
        // A repeated corner is not added twice; a record whose from equals its until adds one
        // point, which alone becomes a lone dot.
        if (line.empty() || line.back() != ChartPoint{from, record.kopecks})
            line.push_back({from, record.kopecks});
        if (until != from)
            line.push_back({until, record.kopecks});
        if (gapAfter(records, i, gap)) {
            model.lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty())
        model.lines.push_back(std::move(line));

    if (!records.empty() && records.back().lastSeen >= model.start) {
        // Covered time runs from the later of the range start and the first record to the last
        // check. Example: 31000 kopecks spent over 30 days gives 1033 kopecks a day.
        const std::int64_t covered = records.back().lastSeen - std::max(model.start, records.front().firstSeen);
        if (covered >= kShortestForecastCover)
            model.totals.perDay = std::llround(double(model.totals.spent) * kSecondsPerDay / double(covered));
    }

    // The money axis: whole ticks around everything shown.
    if (!any) {
        low = 0;
        high = 100 * kSmallestMoneyStep;
    }
    // The span is split into about four steps, each rounded up by niceStep, and the ends are
    // rounded out to whole steps. Example: balances from 12345 to 45678 give a raw step of 8333, a
    // step of 10000 and ticks from 10000 to 50000.
    const std::int64_t step = niceStep(std::max<std::int64_t>((high - low) / kMoneyTicksWanted, 1));
    model.low = floorDiv(low, step) * step;
    model.high = -floorDiv(-high, step) * step;
    // Balances that all sit on one tick, such as 12300 throughout, would give a zero-height axis,
    // so one step is added.
    if (model.high == model.low)
        model.high += step;
    for (std::int64_t value = model.low; value <= model.high; value += step)
        model.moneyTicks.push_back({value, moneyTickText(value)});
    return model;
}

std::vector<std::u16string> totalsTexts(const ChartTotals& totals, char16_t ds)
{
    std::vector<std::u16string> lines;
    lines.push_back(u"Расход: " + moneyText(totals.spent, ds) + u" р.");
    lines.push_back(u"Пополнения: " + moneyText(totals.risen, ds) + u" р.");
    lines.push_back(u"В среднем за день: "
                    + (totals.perDay ? moneyText(*totals.perDay, ds) + u" р." : std::u16string(u"мало данных")));
    lines.push_back(totals.forecast ? daysLeftHint(totals.forecast->daysLeft())
                                    : std::u16string(u"Прогноз: мало данных"));
    return lines;
}

ChartPicture drawChart(const ChartModel& model, const ChartFrame& frame, const ChartContext& context)
{
    const Scale scale = scaleOf(model, frame);
    const ChartRect& plot = scale.plot;
    ChartPicture picture;
    picture.plot = plot;
    const int labelGap = std::max(frame.charWidth / 2, 1);

    for (const ChartTick& tick : model.moneyTicks) {
        const int y = scale.y(tick.value);
        picture.lines.push_back({plot.left, y, plot.right, y, ChartInk::Grid});
        picture.labels.push_back({plot.left - labelGap, y, ChartAnchor::Right, tick.label});
    }
    const int labelY = plot.bottom + frame.lineHeight / 2 + labelGap;
    for (const ChartTick& tick : timeTicks(model.start, model.end, plot.width(), frame.charWidth, context.zone)) {
        const int x = scale.x(tick.value);
        picture.lines.push_back({x, plot.top, x, plot.bottom, ChartInk::Grid});
        picture.labels.push_back({x, labelY, ChartAnchor::Center, tick.label});
    }
    picture.lines.push_back({plot.left, plot.bottom, plot.right, plot.bottom, ChartInk::Axis});
    picture.lines.push_back({plot.left, plot.top, plot.left, plot.bottom, ChartInk::Axis});

    for (const std::vector<ChartPoint>& line : model.lines) {
        // A one-point line, a check with no neighbour within the gap, is drawn as a dot.
        if (line.size() == 1) {
            picture.dots.push_back({scale.x(line[0].time), scale.y(line[0].kopecks), ChartInk::Balance});
            continue;
        }
        for (std::size_t i = 1; i < line.size(); ++i)
            picture.lines.push_back({scale.x(line[i - 1].time), scale.y(line[i - 1].kopecks), scale.x(line[i].time),
                                     scale.y(line[i].kopecks), ChartInk::Balance});
    }
    for (const ChartRise& rise : model.rises)
        picture.dots.push_back({scale.x(rise.time), scale.y(rise.kopecks), ChartInk::Rise});
    if (model.empty())
        picture.labels.push_back({(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2, ChartAnchor::Center,
                                  std::u16string(kNoHistoryText)});
    return picture;
}

std::optional<ChartHit> hitTest(const ChartModel& model, const ChartFrame& frame, const ChartContext& context, int x)
{
    const Scale scale = scaleOf(model, frame);
    if (x < scale.plot.left || x > scale.plot.right)
        return std::nullopt;
    ChartHit hit;
    hit.time = scale.timeAt(x);
    hit.x = x;
    hit.y = scale.plot.bottom;
    const std::vector<BalanceRecord>& records = model.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Every record is checked and the last one covering the moment wins, so at a step, where
        // one held-until time equals the next first-seen time, the newer balance shows.
        if (hit.time >= records[i].firstSeen && hit.time <= heldUntil(records, i, context.gapSeconds))
            hit.kopecks = records[i].kopecks;
    }
    hit.text = dateTimeText(context.zone.localTime(hit.time)) + u" — ";
    if (hit.kopecks) {
        hit.y = scale.y(*hit.kopecks);
        hit.text += moneyText(*hit.kopecks, context.decimalSeparator) + u" р.";
    } else {
        hit.text += u"нет проверок";
    }
    return hit;
}

} // namespace history
