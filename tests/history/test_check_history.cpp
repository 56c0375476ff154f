// The history at each check of the running program: records, the forecast's hint line,
// the once-a-day days-left notice, failed attempts and a history started anew.

#include "HistoryFakes.h"
#include "TestSupport.h"
#include "history/CheckHistory.h"

#include <gtest/gtest.h>

namespace {

class CheckHistoryTest : public testing::Test {
protected:
    TempDir dir;
    FakeUtcClock clock{Utc("2026-12-10 09:00:00")};
    LogCapture log;
};

TEST_F(CheckHistoryTest, ForecastLineAndTheNoticeOnceADay)
{
    history::CheckHistory checks(dir.fileText("history.db"), clock, kMoscow);
    // 100,00, 90,00, 80,00 and 70,00 a day apart: 10,00 a day, 7 days left.
    history::CheckShown shown;
    for (std::int64_t kopecks : {10000, 9000, 8000}) {
        shown = checks.succeeded(u"ivanov", kopecks, 7);
        EXPECT_FALSE(shown.forecast) << "under three days covered";
        EXPECT_EQ(shown.hintLine, u"");
        EXPECT_EQ(shown.notice, u"");
        clock.now += kDay;
    }
    shown = checks.succeeded(u"ivanov", 7000, 7);
    ASSERT_TRUE(shown.forecast);
    EXPECT_EQ(shown.forecast->daysLeft(), 7);
    EXPECT_EQ(shown.hintLine, u"Хватит примерно на 7 дн.");
    EXPECT_EQ(shown.notice, u"Денег хватит примерно на 7 дн.\rРекомендуется ПОПОЛНИТЬ БАЛАНС.");

    // Later the same local day (Moscow: 23:59 on the 13th), and after a restart: no second
    // notice, though the days left (70,00 seen for longer: 8 days now) are due for it.
    clock.now = Utc("2026-12-13 20:59:00");
    EXPECT_EQ(checks.succeeded(u"ivanov", 7000, 8).hintLine, u"Хватит примерно на 8 дн.");
    EXPECT_EQ(checks.succeeded(u"ivanov", 7000, 8).notice, u"");
    history::CheckHistory restarted(dir.fileText("history.db"), clock, kMoscow);
    EXPECT_EQ(restarted.succeeded(u"ivanov", 7000, 8).notice, u"");
    // The next local day: again, unless the threshold is below the days left or off.
    clock.now = Utc("2026-12-13 21:00:00");
    EXPECT_EQ(restarted.succeeded(u"ivanov", 7000, 7).notice, u"");
    EXPECT_EQ(restarted.succeeded(u"ivanov", 7000, 0).notice, u"");
    EXPECT_EQ(restarted.succeeded(u"ivanov", 7000, 8).notice,
              u"Денег хватит примерно на 8 дн.\rРекомендуется ПОПОЛНИТЬ БАЛАНС.");
    EXPECT_EQ(restarted.succeeded(u"ivanov", 7000, 8).notice, u"");
    EXPECT_EQ(restarted.forecast(u"ivanov")->daysLeft(), 8);
    EXPECT_FALSE(restarted.forecast(u"petrov"));
}

TEST_F(CheckHistoryTest, ALongHistoryForecastsAsAllItsRecordsDo)
{
    // A hundred days of checks every eight hours: a daily charge, a top-up when it runs
    // low, and a pause of some days now and then. The forecast at each check (read from
    // the last 30 days of the file) is the one all the records give.
    history::CheckHistory checks(dir.fileText("history.db"), clock, kMoscow);
    std::int64_t kopecks = 30000;
    for (int check = 0; check < 300; ++check) {
        clock.now += check % 53 == 52 ? 4 * kDay : 8 * kHour;
        if (check % 3 == 0)
            kopecks -= 1500 + check % 7 * 10;
        if (kopecks < 5000)
            kopecks += 40000;
        const history::CheckShown shown = checks.succeeded(u"ivanov", kopecks, 3);
        const std::optional<history::Forecast> expected = history::forecastOf(checks.store().records(u"ivanov"));
        ASSERT_EQ(shown.forecast, expected) << "check " << check;
        ASSERT_EQ(checks.forecast(u"ivanov"), expected) << "check " << check;
    }
    EXPECT_TRUE(checks.forecast(u"ivanov"));
}

TEST_F(CheckHistoryTest, FailedAttemptsAreNoRecords)
{
    history::CheckHistory checks(dir.fileText("history.db"), clock, kMoscow);
    checks.succeeded(u"ivanov", 10000, 3);
    clock.now += 60;
    checks.failed(u"ivanov");
    EXPECT_EQ(checks.store().records(u"ivanov").size(), 1u);
    EXPECT_EQ(checks.store().lastFailure(u"ivanov"), clock.now);
}

TEST_F(CheckHistoryTest, AHistoryStartedAnewIsToldOnce)
{
    WriteFile(dir.file("history.db"), std::string(4096, '\x5a'));
    history::CheckHistory checks(dir.fileText("history.db"), clock, kMoscow);
    checks.succeeded(u"ivanov", 10000, 3);
    EXPECT_EQ(checks.takeRestartText(), u"История баланса начата заново: старый файл повреждён.");
    EXPECT_EQ(checks.takeRestartText(), u"");
    EXPECT_EQ(checks.store().records(u"ivanov").size(), 1u);
}

TEST_F(CheckHistoryTest, AFileThatCannotBeWrittenNeverStopsTheCheck)
{
    // A folder that does not exist: nothing can be recorded.
    history::CheckHistory checks(dir.fileText("missing/history.db"), clock, kMoscow);
    EXPECT_FALSE(checks.succeeded(u"ivanov", 10000, 3).forecast);
    EXPECT_TRUE(log.contains("history")) << log.all();
}

} // namespace
