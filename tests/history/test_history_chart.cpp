// The history window's chart model: steps, gaps, rises, ranges, axis ticks, pixels and
// what lies under the pointer; the totals under the chart.

#include "HistoryFakes.h"
#include "TestSupport.h"
#include "history/HistoryChart.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace history;

namespace {

// Moscow is three hours ahead here, so the week ends at 13:15 local on 17.12 and starts at 13:15
// on 10.12.
const std::int64_t kNow = Utc("2026-12-17 10:15:00"); // 13:15 in Moscow
// Comma as the decimal separator; the cases below show pauses of an hour joined and pauses of five
// hours breaking the line.
const ChartContext kContext{kMoscow, u',', 3 * kHour};

// Collects the tick labels in order, so whole axes compare as one vector.
std::vector<std::u16string> LabelsOf(const std::vector<ChartTick>& ticks)
{
    std::vector<std::u16string> labels;
    for (const ChartTick& tick : ticks)
        labels.push_back(tick.label);
    return labels;
}

// The labels under the time axis, left to right.
std::vector<std::u16string> TimeLabels(const ChartPicture& picture)
{
    // Screen y grows downward, so labels below the plot's bottom edge belong to the time axis.
    std::vector<std::u16string> labels;
    for (const ChartLabel& label : picture.labels)
        if (label.y > picture.plot.bottom)
            labels.push_back(label.text);
    return labels;
}

TEST(HistoryChart, StepsJoinShortPausesAndBreakAtGaps)
{
    // The last record ends half an hour before kNow, so every record lies inside the week.
    const std::int64_t t = kNow - 13 * kHour;
    const std::vector<BalanceRecord> records = {
        {t, t + 2 * kHour, 10000},
        {t + 3 * kHour, t + 5 * kHour, 9000},                // an hour without a check: joined
        {t + 10 * kHour, t + 12 * kHour, 8000},              // five hours: a gap
        {t + 12 * kHour + 1800, t + 12 * kHour + 1800, 8500}, // a rise, seen once
    };
    const ChartModel model = buildChart(records, ChartRange::Week, kNow, kContext);

    using P = ChartPoint;
    ASSERT_EQ(model.lines.size(), 2u);
    // Each balance is held flat until the next record's first check, then drops vertically: 100,00
    // from t to t+3h, then 90,00 until t+5h, where the line ends because of the five-hour gap.
    EXPECT_EQ(model.lines[0], (std::vector<P>{{t, 10000}, {t + 3 * kHour, 10000}, {t + 3 * kHour, 9000},
                                              {t + 5 * kHour, 9000}}));
    EXPECT_EQ(model.lines[1], (std::vector<P>{{t + 10 * kHour, 8000}, {t + 12 * kHour + 1800, 8000},
                                              {t + 12 * kHour + 1800, 8500}}));
    // The rise from 80,00 to 85,00 is marked at the moment it was first seen, with its size of
    // 5,00.
    EXPECT_EQ(model.rises, (std::vector<ChartRise>{{t + 12 * kHour + 1800, 8500, 500}}));
    // 100,00 to 90,00 plus 90,00 to 80,00: the fall across the gap counts as spending.
    EXPECT_EQ(model.totals.spent, 2000);
    EXPECT_EQ(model.totals.risen, 500);
    // The records cover only twelve and a half hours.
    EXPECT_EQ(model.totals.perDay, std::nullopt) << "under three days covered";
    EXPECT_EQ(model.records, records);
}

TEST(HistoryChart, LoneCheckBetweenGapsIsAPoint)
{
    // The second record comes a day later, so each record forms its own line.
    const std::vector<BalanceRecord> records = {
        {kNow - 3 * kDay, kNow - 3 * kDay, 5000},
        {kNow - 2 * kDay, kNow - 2 * kDay + kHour, 4000},
    };
    const ChartModel model = buildChart(records, ChartRange::Week, kNow, kContext);
    ASSERT_EQ(model.lines.size(), 2u);
    EXPECT_EQ(model.lines[0], (std::vector<ChartPoint>{{kNow - 3 * kDay, 5000}}));
    const ChartPicture picture = drawChart(model, ChartFrame{}, kContext);
    // Only the single-point line becomes a balance dot; the two-point line is drawn as a segment.
    EXPECT_EQ(std::count_if(picture.dots.begin(), picture.dots.end(),
                            [](const ChartDot& dot) { return dot.ink == ChartInk::Balance; }),
              1);
}

// A balance that began before the range starts the line at the range's start; a fall
// inside the range counts even when the balance before it was first seen earlier.
TEST(HistoryChart, RangesCutTheRecordsAtTheirStart)
{
    // 900,00 seen from 400 to 200 days ago, 500,00 until just before 6 days ago, then 400,00 up to
    // now.
    const std::vector<BalanceRecord> records = {
        {kNow - 400 * kDay, kNow - 200 * kDay, 90000},
        {kNow - 200 * kDay + kHour, kNow - 6 * kDay - kHour, 50000},
        {kNow - 6 * kDay, kNow, 40000},
    };
    struct Case {
        ChartRange range;
        std::int64_t start;
        std::size_t records;
        std::int64_t spent;
    };
    // Week, month and quarter begin after 500,00 was first seen and count only its fall to 400,00.
    // Year and all reach the fall from 900,00 at 200 days ago, adding 400,00 for 500,00 in total;
    // all starts at the first record.
    for (const Case& c : {Case{ChartRange::Week, kNow - 7 * kDay, 2, 10000},
                          Case{ChartRange::Month, kNow - 30 * kDay, 2, 10000},
                          Case{ChartRange::Quarter, kNow - 90 * kDay, 2, 10000},
                          Case{ChartRange::Year, kNow - 365 * kDay, 3, 50000},
                          Case{ChartRange::All, kNow - 400 * kDay, 3, 50000}}) {
        SCOPED_TRACE(int(c.range));
        const ChartModel model = buildChart(records, c.range, kNow, kContext);
        EXPECT_EQ(model.start, c.start);
        EXPECT_EQ(model.end, kNow);
        EXPECT_EQ(model.records.size(), c.records);
        EXPECT_EQ(model.totals.spent, c.spent);
        ASSERT_FALSE(model.lines.empty());
        // The line starts at the range's start or at the first record, whichever is later.
        EXPECT_EQ(model.lines.front().front().time, std::max(c.start, kNow - 400 * kDay));
        EXPECT_EQ(model.lines.back().back(), (ChartPoint{kNow, 40000}));
        EXPECT_EQ(model.totals.forecast.has_value(), true);
    }
    const ChartModel week = buildChart(records, ChartRange::Week, kNow, kContext);
    EXPECT_EQ(week.lines[0].front(), (ChartPoint{kNow - 7 * kDay, 50000}));
    // 100,00 over 7 days is 14,2857 a day, rounded to 1429 kopecks.
    EXPECT_EQ(week.totals.perDay, 1429) << "100,00 in 7 days";
}

TEST(HistoryChart, MoneyAxisHasRoundTicksAroundTheBalances)
{
    const std::vector<BalanceRecord> records = {{kNow - 3 * kDay, kNow - 2 * kDay, 98765},
                                                {kNow - 2 * kDay, kNow, 12345}};
    const ChartModel model = buildChart(records, ChartRange::Week, kNow, kContext);
    // Balances of 987,65 and 123,45 rubles give an axis from 0 to 1 000 rubles in steps of 500,
    // with a space between thousands.
    EXPECT_EQ(model.low, 0);
    EXPECT_EQ(model.high, 100000);
    EXPECT_EQ(LabelsOf(model.moneyTicks), (std::vector<std::u16string>{u"0 р.", u"500 р.", u"1 000 р."}));

    // A single balance of -25,50 rubles is bracketed by the whole rubles -26 and -25.
    const ChartModel negative = buildChart({{kNow - kDay, kNow, -2550}}, ChartRange::Week, kNow, kContext);
    EXPECT_EQ(LabelsOf(negative.moneyTicks), (std::vector<std::u16string>{u"-26 р.", u"-25 р."}));
}

TEST(HistoryChart, TimeTicksFallOnLocalMidnightsAndMonths)
{
    // One record spanning 400 days, so every range has a balance throughout.
    const std::vector<BalanceRecord> records = {{kNow - 400 * kDay, kNow, 10000}};
    const ChartFrame frame{600, 300, 7, 14};
    // The week starts 10.12 at 13:15, so the first local midnight is 11.12; the last tick, 17.12,
    // falls before 13:15 that day.
    EXPECT_EQ(TimeLabels(drawChart(buildChart(records, ChartRange::Week, kNow, kContext), frame, kContext)),
              (std::vector<std::u16string>{u"11.12", u"12.12", u"13.12", u"14.12", u"15.12", u"16.12", u"17.12"}));
    // At 600 pixels every second month is labelled; the range starts 17.12.2025, so the first
    // month start is January, the only label with a year.
    EXPECT_EQ(TimeLabels(drawChart(buildChart(records, ChartRange::Year, kNow, kContext), frame, kContext)),
              (std::vector<std::u16string>{u"янв 2026", u"мар", u"май", u"июл", u"сен", u"ноя"}));
    // Wider, every month; narrower, quarters.
    EXPECT_EQ(TimeLabels(drawChart(buildChart(records, ChartRange::Year, kNow, kContext), {1400, 300, 7, 14},
                                   kContext)).size(),
              12u);
    // At 400 pixels only quarter starts are labelled.
    EXPECT_EQ(TimeLabels(drawChart(buildChart(records, ChartRange::Year, kNow, kContext), {400, 300, 7, 14},
                                   kContext)),
              (std::vector<std::u16string>{u"янв 2026", u"апр", u"июл", u"окт"}));
    // A day of history under "Всё": hours.
    const std::vector<std::u16string> hours =
        TimeLabels(drawChart(buildChart({{kNow - 6 * kHour, kNow, 1}}, ChartRange::All, kNow, kContext), frame, kContext));
    EXPECT_EQ(hours, (std::vector<std::u16string>{u"08:00", u"09:00", u"10:00", u"11:00", u"12:00", u"13:00"}));
}

TEST(HistoryChart, DayTicksFollowTheZoneAcrossAChangeOfOffset)
{
    // Moscow moves from +3 to +4 in the middle of the week: still one tick per local midnight.
    const SwitchingZone zone(3 * 3600, kNow - 3 * kDay, 4 * 3600);
    // Per the comment above, the offset is +3 hours before three days ago and +4 hours after.
    const ChartContext context{zone, u',', 3 * kHour};
    const ChartModel model = buildChart({{kNow - 8 * kDay, kNow, 100}}, ChartRange::Week, kNow, context);
    const ChartPicture picture = drawChart(model, {600, 300, 7, 14}, context);
    EXPECT_EQ(TimeLabels(picture).size(), 7u);
    // The hit text at the very right is now in the new offset: 10:15 UTC is 14:15.
    EXPECT_EQ(hitTest(model, {600, 300, 7, 14}, context, picture.plot.right)->text, u"17.12.2026 14:15 — 1,00 р.");
}

// Sixty daily records each seen for 20 hours, so every four-hour pause is a gap; the balance falls
// 10,00 a day and is 200,00 higher on days 9, 19 and so on, giving rises to mark.
TEST(HistoryChart, PictureStaysInsideItsFrameWithStepsOnly)
{
    std::vector<BalanceRecord> records;
    for (int day = 0; day < 60; ++day)
        records.push_back({kNow - (60 - day) * kDay, kNow - (60 - day) * kDay + 20 * kHour, 100000 - day * 1000 + (day % 10 == 9 ? 20000 : 0)});
    for (const ChartFrame frame : {ChartFrame{600, 300, 7, 14}, ChartFrame{1200, 600, 14, 28}, ChartFrame{900, 450, 10, 21}}) {
        SCOPED_TRACE(frame.width);
        const ChartPicture picture = drawChart(buildChart(records, ChartRange::Month, kNow, kContext), frame, kContext);
        for (const ChartLine& line : picture.lines) {
            EXPECT_TRUE(line.x1 == line.x2 || line.y1 == line.y2) << "only horizontal and vertical lines";
            for (const int x : {line.x1, line.x2})
                EXPECT_TRUE(x >= picture.plot.left && x <= picture.plot.right);
            for (const int y : {line.y1, line.y2})
                EXPECT_TRUE(y >= picture.plot.top && y <= picture.plot.bottom);
        }
        EXPECT_GT(picture.plot.left, 0);
        EXPECT_LT(picture.plot.right, frame.width);
        // The plot leaves room for one line of time labels below it.
        EXPECT_LT(picture.plot.bottom + frame.lineHeight, frame.height + 1);
        EXPECT_FALSE(picture.dots.empty()) << "the rises are marked";
    }
}

TEST(HistoryChart, HitTestTellsTheBalanceOrTheGapUnderThePointer)
{
    // 500,00 from five to four days ago, then nothing until two days ago.
    const std::vector<BalanceRecord> records = {
        {kNow - 5 * kDay, kNow - 4 * kDay, 50000},
        {kNow - 2 * kDay, kNow, 40000}, // two days without a check before it
    };
    const ChartModel model = buildChart(records, ChartRange::Week, kNow, kContext);
    const ChartFrame frame{600, 300, 7, 14};
    const ChartRect plot = drawChart(model, frame, kContext).plot;

    EXPECT_EQ(hitTest(model, frame, kContext, plot.left - 1), std::nullopt);
    EXPECT_EQ(hitTest(model, frame, kContext, plot.right + 1), std::nullopt);
    const std::optional<ChartHit> last = hitTest(model, frame, kContext, plot.right);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, u"17.12.2026 13:15 — 400,00 р.");
    EXPECT_EQ(last->kopecks, 40000);
    const std::optional<ChartHit> first = hitTest(model, frame, kContext, plot.left);
    // The week's start precedes the first record, so the left edge reports no checks.
    EXPECT_EQ(first->text, u"10.12.2026 13:15 — нет проверок");

    // Left to right: nothing, the first balance, the gap, the second balance.
    std::vector<std::optional<std::int64_t>> runs;
    // Each x inside the plot gets a hit; runs records each change of the hit's balance.
    for (int x = plot.left; x <= plot.right; ++x) {
        const std::optional<ChartHit> hit = hitTest(model, frame, kContext, x);
        if (runs.empty() || runs.back() != hit->kopecks)
            runs.push_back(hit->kopecks);
        if (hit->kopecks == 50000) {
            // Screen y grows downward, so a higher balance has a smaller y.
            EXPECT_LT(hit->y, last->y) << "the higher balance's marker is higher";
        }
    }
    EXPECT_EQ(runs, (std::vector<std::optional<std::int64_t>>{std::nullopt, 50000, std::nullopt, 40000}));
}

TEST(HistoryChart, EmptyRangeSaysSo)
{
    // The only record is 99 days old, outside the week.
    const ChartModel model = buildChart({{kNow - 100 * kDay, kNow - 99 * kDay, 100}}, ChartRange::Week, kNow, kContext);
    EXPECT_TRUE(model.empty());
    const ChartPicture picture = drawChart(model, ChartFrame{}, kContext);
    EXPECT_TRUE(std::any_of(picture.labels.begin(), picture.labels.end(),
                            [](const ChartLabel& label) { return label.text == kNoHistoryText; }));
}

TEST(HistoryChart, TotalsTexts)
{
    ChartTotals totals;
    totals.spent = 31000;
    totals.risen = 50000;
    totals.perDay = 1033;
    // Four daily checks falling 10,00 a day leave 70,00, which the forecast turns into 7 days.
    totals.forecast = forecastOf({{0, 0, 10000}, {kDay, kDay, 9000}, {2 * kDay, 2 * kDay, 8000}, {3 * kDay, 3 * kDay, 7000}});
    EXPECT_EQ(totalsTexts(totals, u','),
              (std::vector<std::u16string>{u"Расход: 310,00 р.", u"Пополнения: 500,00 р.", u"В среднем за день: 10,33 р.",
                                           u"Хватит примерно на 7 дн."}));
    // Zero sums print as 0.00; an absent average and forecast print as too little data.
    EXPECT_EQ(totalsTexts(ChartTotals{}, u'.'),
              (std::vector<std::u16string>{u"Расход: 0.00 р.", u"Пополнения: 0.00 р.", u"В среднем за день: мало данных",
                                           u"Прогноз: мало данных"}));
}

TEST(HistoryChart, GapTimeFollowsTheCheckPeriod)
{
    // These cases give three check periods, and three hours for periods of an hour or less, zero
    // or negative: 86400 seconds give three days.
    EXPECT_EQ(gapSecondsFor(3600), 3 * kHour);
    EXPECT_EQ(gapSecondsFor(60), 3 * kHour);
    EXPECT_EQ(gapSecondsFor(0), 3 * kHour);
    EXPECT_EQ(gapSecondsFor(-5), 3 * kHour);
    EXPECT_EQ(gapSecondsFor(86400), 3 * kDay);
}

} // namespace
