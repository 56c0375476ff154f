// The days-left forecast on records made by hand, and the once-a-day notice.

#include "HistoryFakes.h"
#include "TestSupport.h"
#include "history/DaysNotice.h"
#include "history/Forecast.h"
#include "history/HistoryText.h"

#include <gtest/gtest.h>

#include <optional>

using history::BalanceRecord;
using history::forecastOf;

namespace {

const std::int64_t T0 = Utc("2026-11-01 00:00:00");

// A record of one balance seen from one moment to another (days after T0, fractions allowed).
BalanceRecord Seen(double fromDay, double toDay, std::int64_t kopecks)
{
    return {T0 + std::int64_t(fromDay * kDay), T0 + std::int64_t(toDay * kDay), kopecks};
}

// Checks every hour from day `from` to day `to`, the balance falling by `charge` at each
// midnight: one record a day.
std::vector<BalanceRecord> DailyCharges(std::int64_t start, int days, std::int64_t charge)
{
    std::vector<BalanceRecord> records;
    for (int day = 0; day < days; ++day)
        records.push_back({T0 + day * kDay, T0 + day * kDay + 23 * kHour, start - day * charge});
    return records;
}

struct ForecastCase {
    const char* name;
    std::vector<BalanceRecord> records;
    std::optional<std::int64_t> perDay; // kopecks, rounded; nullopt: no forecast
    std::int64_t daysLeft;
};

void PrintTo(const ForecastCase& c, std::ostream* os) { *os << c.name; }

class ForecastTable : public testing::TestWithParam<ForecastCase> {};

TEST_P(ForecastTable, SpendingAndDaysLeft)
{
    const ForecastCase& c = GetParam();
    const std::optional<history::Forecast> forecast = forecastOf(c.records);
    ASSERT_EQ(forecast.has_value(), c.perDay.has_value());
    if (!forecast)
        return;
    EXPECT_EQ(forecast->perDayRounded(), *c.perDay);
    EXPECT_EQ(forecast->daysLeft(), c.daysLeft);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForecastTable, testing::Values(
    // 100,00 then 90,00, 80,00 and 70,00 a day apart: 10,00 a day, 7 days left.
    ForecastCase{"one check a day", {Seen(0, 0, 10000), Seen(1, 1, 9000), Seen(2, 2, 8000), Seen(3, 3, 7000)}, 1000, 7},
    // Forty days of hourly checks and a 10,00 charge at each midnight: the window holds
    // 30 days (from the last check of day 9) and 30 falls.
    ForecastCase{"daily charges", DailyCharges(100000, 40, 1000), 1000, 61},
    // 300,00 charged once after 30 days: the record from before the window counts from the
    // window's start.
    ForecastCase{"one monthly charge", {Seen(0, 29.9, 50000), Seen(30, 35, 20000)}, 1000, 20},
    // Six days without a check between two balances: the time counts, the fall too.
    ForecastCase{"a gap", {Seen(0, 2, 30000), Seen(8, 10, 24000)}, 600, 40},
    ForecastCase{"only rises", {Seen(0, 3, 10000), Seen(4, 6, 20000), Seen(7, 10, 30000)}, std::nullopt, 0},
    ForecastCase{"rises do not count", {Seen(0, 0, 10000), Seen(1, 1, 9000), Seen(2, 2, 19000), Seen(4, 4, 18000)}, 500, 36},
    ForecastCase{"under 3 days", {Seen(0, 0, 10000), Seen(1, 1, 9000), Seen(2.99, 2.99, 8000)}, std::nullopt, 0},
    ForecastCase{"no record", {}, std::nullopt, 0},
    ForecastCase{"one record", {Seen(0, 40, 10000)}, std::nullopt, 0},
    // 3 days and 2 hours are 3.083 days: 10,00 / 3.083 = 3,24 a day; 90,00 last 27.75 days.
    ForecastCase{"a fraction of a day", {{T0, T0, 10000}, {T0 + 3 * kDay + 2 * kHour, T0 + 3 * kDay + 2 * kHour, 9000}}, 324, 27},
    // A fall older than 30 days before the last check is out of the window: no forecast.
    ForecastCase{"an old fall", {Seen(0, 0, 100000), Seen(1, 61, 50000)}, std::nullopt, 0},
    // A fall whose balance before it was last seen before the window does not count.
    ForecastCase{"a fall at the window's edge", {Seen(0, 4, 100000), Seen(35, 36, 90000), Seen(37, 40, 80000)}, 2000, 40},
    ForecastCase{"a negative balance", {Seen(0, 0, 5000), Seen(4, 4, -1000)}, 1500, 0},
    ForecastCase{"a balance of zero", {Seen(0, 0, 4000), Seen(4, 4, 0)}, 1000, 0}));

TEST(Forecast, ShownTexts)
{
    EXPECT_EQ(history::daysLeftHint(12), u"Хватит примерно на 12 дн.");
    EXPECT_EQ(history::daysLeftNotice(2), u"Денег хватит примерно на 2 дн.\rРекомендуется ПОПОЛНИТЬ БАЛАНС.");
}

// The notice once a calendar day, at or below the threshold, kept across a restart.
class DaysNoticeTest : public testing::Test {
protected:
    TempDir dir;
    FakeUtcClock clock{T0};
    history::HistoryStore store{dir.fileText("history.db"), clock, kMoscow};
    const Date today{2026, 12, 17};
};

TEST_F(DaysNoticeTest, OnceADayAtOrBelowTheThreshold)
{
    history::DaysNoticeGate gate(store);
    EXPECT_FALSE(gate.takeDue(u"ivanov", 4, 3, today)) << "above the threshold";
    EXPECT_FALSE(gate.takeDue(u"ivanov", std::nullopt, 3, today)) << "no forecast";
    EXPECT_TRUE(gate.takeDue(u"ivanov", 3, 3, today)) << "at the threshold";
    EXPECT_FALSE(gate.takeDue(u"ivanov", 2, 3, today)) << "the same day again";
    EXPECT_TRUE(gate.takeDue(u"petrov", 0, 3, today)) << "another login has its own day";
    EXPECT_TRUE(gate.takeDue(u"ivanov", 2, 3, AddDays(today, 1))) << "the next day";
    EXPECT_FALSE(gate.takeDue(u"ivanov", 2, 3, AddDays(today, 1)));
}

TEST_F(DaysNoticeTest, ThresholdOfZeroOrLessIsOff)
{
    history::DaysNoticeGate gate(store);
    EXPECT_FALSE(gate.takeDue(u"ivanov", 0, 0, today));
    EXPECT_FALSE(gate.takeDue(u"ivanov", 0, -1, today));
}

TEST_F(DaysNoticeTest, RestartTheSameDayDoesNotRepeatIt)
{
    EXPECT_TRUE(history::DaysNoticeGate(store).takeDue(u"ivanov", 1, 3, today));
    history::HistoryStore reopened(dir.fileText("history.db"), clock, kMoscow);
    EXPECT_EQ(reopened.daysNoticeDate(u"ivanov"), today);
    EXPECT_FALSE(history::DaysNoticeGate(reopened).takeDue(u"ivanov", 1, 3, today));
    EXPECT_TRUE(history::DaysNoticeGate(reopened).takeDue(u"ivanov", 1, 3, AddDays(today, 1)));
}

TEST_F(DaysNoticeTest, FileThatCannotBeWrittenDoesNotRepeatItEveryCheck)
{
    LogCapture log;
    history::HistoryStore nowhere(dir.fileText("missing-folder/history.db"), clock, kMoscow);
    history::DaysNoticeGate gate(nowhere);
    EXPECT_TRUE(gate.takeDue(u"ivanov", 1, 3, today));
    EXPECT_FALSE(gate.takeDue(u"ivanov", 1, 3, today));
    EXPECT_TRUE(log.contains("history: ")) << "the failed write is logged";
}

} // namespace
