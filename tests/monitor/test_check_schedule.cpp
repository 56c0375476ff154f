// The tick of the check timer and textBetween (the system clock on Linux in
// test_system_clock.cpp, on Windows in tests/platform/windows). The password field stays
// empty unless a test fills it, so a refresh sends nothing and says "Введите логин и
// пароль."; the notices come from the portal played by the scripted transport.

#include "MonitorFixture.h"

#include "money/Money.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ScheduleTest : public MonitorFixture {
protected:
    void SetUp() override { window.loginText = u"demo"; }

    void tick()
    {
        monitor.onCheckTick({[this] { return updateDue; },
                             [this] {
                                 ++updateChecks;
                                 window.journal.push_back("update check");
                             }});
    }

    std::ptrdiff_t journalIndex(const std::string& entry) const
    {
        const auto found = std::find(window.journal.begin(), window.journal.end(), entry);
        return found == window.journal.end() ? -1 : found - window.journal.begin();
    }

    bool updateDue = true; // no version file read yet
    int updateChecks = 0;
};

TEST_F(ScheduleTest, FirstTickSwitchesToTheCheckPeriod)
{
    struct Case {
        std::int32_t checkPeriod;
        std::int64_t period;    // the interval after the first tick
        int restartsPerTick[2]; // changes of the interval at the first and the second tick
    };
    const Case cases[] = {
        {3600, 3600000, {1, 0}},            // later ticks find a long interval and leave it
        {3, 3000, {1, 0}},                  // later ticks set the same short value: no change
        {5, 5000, {0, 0}},
        {0, 0, {1, 0}},                     // silent until an operation restarts the timer
        {-1, -1000, {1, 0}},                // kept whole, the timer stays silent
        {3000000, 3000000000LL, {1, 0}},    // beyond 32 bits, kept exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkPeriod);
        settings.checkPeriod = c.checkPeriod;
        window.timerInterval = 5000;
        window.timerRestarts = 0;
        tick();
        EXPECT_EQ(window.timerInterval, c.period);
        EXPECT_EQ(window.timerRestarts, c.restartsPerTick[0]);
        tick();
        EXPECT_EQ(window.timerInterval, c.period);
        EXPECT_EQ(window.timerRestarts, c.restartsPerTick[0] + c.restartsPerTick[1]);
    }

    // A successful payment restarts the timer with 5 s; the next tick goes back to the
    // period (for a period of 0: silent again).
    settings.checkPeriod = 0;
    window.restart(5000);
    window.journal.clear();
    tick();
    EXPECT_EQ(window.timerInterval, 0);
    EXPECT_EQ(window.entries("interval"), std::vector<std::string>{"interval 0"});
}

TEST_F(ScheduleTest, LowBalanceNoticeAtTheFirstTickAndEveryFifth)
{
    settings.warnThreshold = 2;
    window.passwordText = u"demo123";
    portal.accounts["demo"].balance = "0";

    // A refresh before the first tick (the menu command) never warns.
    monitor.refreshBalance();
    EXPECT_TRUE(window.notices.empty());
    EXPECT_EQ(state.warnCounter, -1);

    std::vector<int> warnedAt;
    std::vector<std::int32_t> counters;
    for (int n = 1; n <= 11; ++n) {
        window.notices.clear();
        tick();
        counters.push_back(state.warnCounter);
        if (!window.notices.empty())
            warnedAt.push_back(n);
    }
    EXPECT_EQ(counters, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(warnedAt, (std::vector<int>{1, 6, 11}));

    // While the counter is 0, the menu command's refresh warns too, with the locale's
    // decimal separator.
    locale.separator = u'.';
    window.notices.clear();
    monitor.refreshBalance();
    ASSERT_EQ(window.notices.size(), 1u);
    EXPECT_EQ(window.notices[0].text, u"Ваш баланс 0.00 р.\rРекомендуется ПОПОЛНИТЬ ЕГО.");
}

TEST_F(ScheduleTest, UpdateCheckOnlyWhileNoVersionFileWasReadAndTheBoxIsChecked)
{
    struct Case {
        bool due;
        bool boxChecked;
        bool checks;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.due << " " << c.boxChecked);
        updateDue = c.due;
        window.autoUpdateMark = c.boxChecked;
        window.journal.clear();
        updateChecks = 0;
        tick();
        EXPECT_EQ(updateChecks, c.checks ? 1 : 0);
        // The update check comes before the refresh.
        const std::vector<std::string> refreshes = window.entries("status Введите логин и пароль.");
        ASSERT_FALSE(refreshes.empty());
        const std::ptrdiff_t refresh = journalIndex(refreshes.front());
        if (c.checks) {
            EXPECT_LT(journalIndex("update check"), refresh);
        }
    }
    EXPECT_TRUE(transport.sent.empty());
}

TEST(TextBetween, Table)
{
    struct Case {
        std::u16string text, start, end, expected;
    };
    const std::u16string rub = u" руб.";
    const Case cases[] = {
        {u"<td>Актуальный баланс: <b>5,25 руб.</b>", u"<b>", rub, u"5,25"},
        {u"<td>5 руб.</td>", u"<b>", rub, u""},      // no start marker
        {u"<b>5</b>", u"<b>", rub, u""},             // no end marker
        {u"0 руб. <b>5 руб.</b>", u"<b>", rub, u""}, // end searched from the beginning
        {u"<b> руб.", u"<b>", rub, u""},             // nothing between
        {u"x<b>1<b>2 руб.", u"<b>", rub, u"1<b>2"},  // first start marker
        {u"<b>1 руб.2 руб.", u"<b>", rub, u"1"},     // first end marker
        {u"abc", u"", u"c", u""},                    // empty start marker
        {u"abc", u"a", u"", u""},                    // empty end marker
        {u"<b>", u"<b>", u"b>", u""},                // end inside the start marker
        {u"aXbXc", u"X", u"X", u""},                 // same marker twice
        {u"<B>5 руб.", u"<b>", rub, u""},            // case counts
        {u"", u"<b>", rub, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        EXPECT_EQ(monitor::textBetween(c.text, c.start, c.end), c.expected);
    }
}

} // namespace
