// Several accounts on one check timer and in one tray hint: each account's own timer, the
// window's timer at the earliest of them, a tick that runs the due ones; the hint's lines,
// their stale form, the forecast of the fewest days and the cap of a system's hint.

#include "Fakes.h"

#include "monitor/AccountTimers.h"
#include "monitor/AccountsHint.h"

#include <gtest/gtest.h>

namespace {

using monitor::AccountForecastLine;
using monitor::AccountHintLine;

class AccountTimersTest : public ::testing::Test {
protected:
    // The window's timer ticks: its interval has passed.
    std::vector<std::size_t> tick()
    {
        clock.now += window.timerInterval / 1000;
        return timers.takeDue();
    }

    FakeWindow window; // the window's check timer, 5000 ms at start
    FakeClock clock;
    monitor::AccountTimers timers{window, clock};
};

TEST_F(AccountTimersTest, OneAccountTimesItselfOnTheWindowsTimer)
{
    EXPECT_EQ(&timers.timerOf(0), static_cast<CheckTimer*>(&window));
    timers.timerOf(0).setInterval(3600000);
    EXPECT_EQ(window.journal, (std::vector<std::string>{"interval 3600000"}));
    EXPECT_EQ(timers.takeDue(), (std::vector<std::size_t>{0})) << "every tick is its tick";
}

TEST_F(AccountTimersTest, TheWindowsTimerTicksAtTheEarliestAccountAndRunsTheDueOnes)
{
    timers.resize(3);
    EXPECT_EQ(window.timerInterval, 5000) << "all start at the start-up delay";
    EXPECT_EQ(tick(), (std::vector<std::size_t>{0, 1, 2})) << "one after another";

    // Each goes on with its period, but the second failed and tries again in 30 s.
    timers.timerOf(0).setInterval(3600000);
    timers.timerOf(1).restart(30000);
    timers.timerOf(2).setInterval(3600000);
    EXPECT_EQ(window.timerInterval, 30000);
    EXPECT_EQ(tick(), (std::vector<std::size_t>{1})) << "the retry runs the failed account alone";
    timers.timerOf(1).setInterval(3600000); // it succeeded: its period again
    EXPECT_EQ(window.timerInterval, 3600000 - 30000) << "the others' period goes on";
    EXPECT_EQ(tick(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(window.timerInterval, 30000) << "then the second's period, begun 30 s later";
    EXPECT_EQ(tick(), (std::vector<std::size_t>{1}));
}

TEST_F(AccountTimersTest, AWakeChecksEveryAccountOnce)
{
    timers.resize(2);
    tick();
    timers.timerOf(0).setInterval(3600000);
    timers.timerOf(1).setInterval(3600000);
    clock.now += 1200;
    // Each account's display asks for a check soon after the wake.
    timers.timerOf(0).restart(3000);
    timers.timerOf(1).restart(3000);
    EXPECT_EQ(window.timerInterval, 3000);
    EXPECT_EQ(tick(), (std::vector<std::size_t>{0, 1}));
}

TEST_F(AccountTimersTest, ASilentTimerNeverComesDueAndNoneDueSilencesTheWindowsTimer)
{
    timers.resize(2);
    timers.timerOf(0).setInterval(0);  // the periodic check switched off
    timers.timerOf(1).setInterval(-5); // so is a negative period
    EXPECT_EQ(window.timerInterval, 0);
    clock.now += 100000;
    EXPECT_EQ(timers.takeDue(), std::vector<std::size_t>{});
}

TEST_F(AccountTimersTest, BackToOneAccountTheWindowsTimerIsItsOwnAgain)
{
    timers.resize(2);
    timers.timerOf(0).setInterval(3600000);
    timers.resize(1);
    EXPECT_EQ(&timers.timerOf(0), static_cast<CheckTimer*>(&window));
    EXPECT_EQ(window.timerInterval, 3600000);
}

// ---------------------------------------------------------------------------------------
// The hint

// 17 December 2026, 14:00 local time.
const std::int64_t kNow = DaysSinceEpoch(Date{2026, 12, 17}) * 86400 + 14 * 3600;

TEST(AccountsHintTest, OneLinePerAccountThenTheFewestDaysLeft)
{
    const std::vector<AccountHintLine> lines = {
        {u"ivanov", u"123,45", std::nullopt},
        {u"Дача", u"1 500,00", kNow - 3600 - 45 * 60},
        {u"Родители", u"12,00", kNow - 86400},
        {u"Новый", std::nullopt, std::nullopt},
    };
    EXPECT_EQ(Utf8(monitor::accountsHint(lines, AccountForecastLine{u"Родители", u"Хватит примерно на 2 дн."}, kNow, 0)),
              "ivanov: 123,45 р.\r"
              "Дача на 12:15: 1 500,00 р.\r"
              "Родители на 16.12 14:00: 12,00 р.\r"
              "Новый: баланс неизвестен\r"
              "Родители: Хватит примерно на 2 дн.");
}

TEST(AccountsHintTest, PastTheSystemsLimitTheNamesAreShortenedNeverTheAmounts)
{
    const std::vector<AccountHintLine> lines = {
        {u"Квартира в городе", u"12 345,67", std::nullopt},
        {u"Квартира родителей", u"2 345,67", std::nullopt},
        {u"Дача за рекой", u"345,67", kNow - 600},
        {u"Гараж у дороги", u"45,67", std::nullopt},
        {u"Мастерская отца", u"5,67", std::nullopt},
    };
    const AccountForecastLine forecast{u"Мастерская отца", u"Хватит примерно на 1 дн."};
    struct Case {
        std::size_t limit;
        bool withForecast;
    };
    for (const Case c : {Case{127, true}, Case{100, false}, Case{60, false}}) {
        SCOPED_TRACE(c.limit);
        const std::u16string hint = monitor::accountsHint(lines, forecast, kNow, c.limit);
        EXPECT_LE(hint.size(), c.limit);
        for (const AccountHintLine& line : lines)
            EXPECT_NE(hint.find(*line.amount + u" р."), std::u16string::npos) << Utf8(hint);
        EXPECT_EQ(hint.find(u"Хватит") != std::u16string::npos, c.withForecast) << Utf8(hint);
    }
    EXPECT_EQ(Utf8(monitor::accountsHint(lines, forecast, kNow, 127)),
              "Квар…: 12 345,67 р.\rКвар…: 2 345,67 р.\rДача… на 13:50: 345,67 р.\rГара…: 45,67 р.\r"
              "Маст…: 5,67 р.\rМаст…: Хватит примерно на 1 дн.");
}

} // namespace
