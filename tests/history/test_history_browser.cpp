// The history window's model: what it reads when, the range it opens with and switches
// to, the chart, the pointer's text and the totals as the chart's own functions give them
// for the program's check period and decimal separator, and the range saved as CSV.

#include "HistoryFakes.h"
#include "TestSupport.h"
#include "history/HistoryBrowser.h"
#include "history/HistoryCsv.h"

#include <gtest/gtest.h>

using namespace history;

namespace {

class HistoryBrowserTest : public testing::Test {
protected:
    TempDir dir;
    FakeUtcClock clock{Utc("2026-12-17 10:15:00")}; // 13:15 in Moscow
    std::vector<BalanceRecord> stored;
    int reads = 0;
    // A check every 2 hours: pauses up to 6 hours are no gaps.
    HistoryBrowser browser{[this] {
                               ++reads;
                               return stored;
                           },
                           clock, kMoscow, u'.', 2 * kHour};
    const ChartContext context{kMoscow, u'.', 6 * kHour};

    void storeMonthsOfChecks()
    {
        const std::int64_t now = clock.now;
        stored = {
            {now - 60 * kDay, now - 50 * kDay, 90000},        // only in "90 дней"
            {now - 20 * kDay, now - 10 * kDay, 80000},
            {now - 10 * kDay + 5 * kHour, now - 2 * kDay, 70000}, // five hours without a check
            {now - 2 * kDay + 4 * kHour, now, 75000},
        };
    }
};

TEST_F(HistoryBrowserTest, OpensOnThirtyDaysAndReadsOnlyWhenAskedTo)
{
    EXPECT_EQ(reads, 0) << "nothing is read before the window opens";
    EXPECT_EQ(browser.range(), ChartRange::Month);
    storeMonthsOfChecks();
    browser.reload();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(browser.model(), buildChart(stored, ChartRange::Month, clock.now, context));
    EXPECT_EQ(browser.model().records.size(), 3u);

    // Another range is the same records, ending now.
    clock.now += kHour;
    for (const ChartRange range : kChartRanges) {
        browser.choose(range);
        EXPECT_EQ(browser.range(), range);
        EXPECT_EQ(browser.model(), buildChart(stored, range, clock.now, context)) << int(range);
    }
    EXPECT_EQ(reads, 1);

    // A check came: the new record shows, in the range chosen.
    browser.choose(ChartRange::Week);
    stored.push_back({clock.now, clock.now, 74000});
    browser.reload();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(browser.range(), ChartRange::Week);
    EXPECT_EQ(browser.model().records.back().kopecks, 74000);
    EXPECT_EQ(browser.model().end, clock.now);
}

TEST_F(HistoryBrowserTest, ChartPointerAndTotalsFollowTheCheckPeriodAndSeparator)
{
    storeMonthsOfChecks();
    browser.reload();
    const ChartModel& model = browser.model();
    // Five and four hours without a check are no gaps at a period of two hours.
    EXPECT_EQ(model.lines.size(), 1u);
    EXPECT_EQ(buildChart(stored, ChartRange::Month, clock.now, ChartContext{kMoscow, u'.', 3 * kHour}).lines.size(), 3u);

    for (const ChartFrame frame : {ChartFrame{600, 300, 7, 14}, ChartFrame{1200, 600, 14, 28}}) {
        const ChartPicture picture = browser.draw(frame);
        const ChartPicture expected = drawChart(model, frame, context);
        EXPECT_EQ(picture.plot, expected.plot);
        ASSERT_EQ(picture.labels.size(), expected.labels.size());
        for (std::size_t i = 0; i < picture.labels.size(); ++i)
            EXPECT_EQ(picture.labels[i].text, expected.labels[i].text);
        EXPECT_EQ(picture.lines.size(), expected.lines.size());
        const std::optional<ChartHit> hit = browser.hitTest(frame, picture.plot.right);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->text, u"17.12.2026 13:15 — 750.00 р.");
        EXPECT_FALSE(browser.hitTest(frame, picture.plot.left - 1));
    }
    EXPECT_EQ(browser.totals(), totalsTexts(model.totals, u'.'));
    EXPECT_EQ(browser.totals().front(), u"Расход: 200.00 р.");
}

TEST_F(HistoryBrowserTest, SavesTheRangeForASpreadsheet)
{
    storeMonthsOfChecks();
    browser.reload();
    browser.choose(ChartRange::Week);
    EXPECT_EQ(browser.suggestedCsvName(), u"История баланса 17.12.2026.csv");
    const std::string path = dir.file("week.csv");
    EXPECT_EQ(browser.saveCsv(U(path)), u"");
    const std::string written = ReadFile(path);
    EXPECT_EQ(written, spreadsheetCsv(browser.model().records, kMoscow));
    EXPECT_EQ(written.rfind("\xEF\xBB\xBF" + Utf8(u"Дата;Баланс;Изменение\r\n"), 0), 0u) << written;
    EXPECT_NE(written.find(Utf8(u"15.12.2026 17:15;750,00;50,00\r\n")), std::string::npos) << written;
    EXPECT_EQ(written.find("900,00"), std::string::npos) << "older records are not in the week";

    // A folder that is not there: the user is told where and why, nothing else changes.
    LogCapture log;
    const std::u16string missing = dir.fileText("gone/week.csv");
    const std::u16string message = browser.saveCsv(missing);
    EXPECT_EQ(message.rfind(u"Не удалось сохранить файл " + missing + u"\r\n", 0), 0u) << Utf8(message);
    EXPECT_GT(message.size(), (u"Не удалось сохранить файл " + missing + u"\r\n").size()) << "with the reason";
    EXPECT_TRUE(log.contains("cannot save the CSV file")) << log.all();
    EXPECT_FALSE(Exists(dir.file("gone")));
}

} // namespace
