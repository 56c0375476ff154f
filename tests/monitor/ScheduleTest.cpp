// The tick of the check timer, TextBetween and the system clock. No network: the password
// field stays empty, so each refresh reads a balance of 0 without sending anything.

#include "FakeWindow.h"

#include "monitor/BalanceMonitor.h"
#include "monitor/HttpClient.h"
#include "money/Money.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        window.loginText = QStringLiteral("demo");
    }

    void tick()
    {
        monitor.Timer1Timer(window, [this] {
            ++updateChecks;
            window.journal << QStringLiteral("update check");
        });
    }

    QTemporaryDir m_folder;
    HttpClient http;
    RunState state;
    FakeWindow window;
    FakeClock clock;
    // Port 9 of loopback: nothing is ever sent there, the password is empty.
    BalanceMonitor monitor { http, state, window, window, clock, m_folder.path() + QLatin1Char('/'),
                             QStringLiteral("https://127.0.0.1:9") };
    int updateChecks = 0;
};

TEST_F(ScheduleTest, FirstTickSwitchesToTheCheckPeriod)
{
    struct Case {
        std::int32_t checkPeriod;
        std::int64_t period;  // the interval after the first tick
        int restartsPerTick[2]; // changes of the interval at the first and the second tick
    };
    const Case cases[] = {
        { 3600, 3600000, { 1, 0 } }, // later ticks find a long interval and leave it
        { 3, 3000, { 1, 0 } },       // later ticks set the same short value: no change
        { 5, 5000, { 0, 0 } },
        { 0, 0, { 1, 0 } },          // silent until an operation restarts the timer
        { -1, -1000, { 1, 0 } },     // kept whole, the timer stays silent
        { 3000000, 3000000000LL, { 1, 0 } }, // beyond 32 bits, kept exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.checkPeriod);
        state.CheckPeriod = c.checkPeriod;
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
    state.CheckPeriod = 0;
    window.restart(5000);
    window.journal.clear();
    tick();
    EXPECT_EQ(window.timerInterval, 0);
    EXPECT_EQ(window.entries(QStringLiteral("interval")), QStringList { QStringLiteral("interval 0") });
}

TEST_F(ScheduleTest, LowBalanceNoticeAtTheFirstTickAndEveryFifth)
{
    state.WarnThreshold = 2;

    // A refresh before the first tick (the menu command) never warns.
    monitor.RefreshBalance();
    EXPECT_TRUE(window.balloons.isEmpty());
    EXPECT_EQ(state.WarnCounter, -1);

    QList<int> warnedAt;
    QList<std::int32_t> counters;
    for (int n = 1; n <= 11; ++n) {
        window.balloons.clear();
        tick();
        counters << state.WarnCounter;
        if (!window.balloons.isEmpty())
            warnedAt << n;
    }
    EXPECT_EQ(counters, (QList<std::int32_t> { 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0 }));
    EXPECT_EQ(warnedAt, (QList<int> { 1, 6, 11 }));

    // While the counter is 0, the menu command's refresh warns too.
    window.balloons.clear();
    monitor.RefreshBalance();
    ASSERT_EQ(window.balloons.size(), 1);
    EXPECT_EQ(window.balloons[0].text,
              QStringLiteral("Ваш баланс 0,00 р.\rРекомендуется ПОПОЛНИТЬ ЕГО.")
                  .replace(QLatin1Char(','), UserDecimalSeparator()));
}

TEST_F(ScheduleTest, UpdateCheckOnlyWhileNoVersionFileWasReadAndTheBoxIsChecked)
{
    struct Case {
        std::int32_t updateSize;
        bool boxChecked;
        bool checks;
    };
    const Case cases[] = { { 0, true, true }, { 0, false, false }, { 4096, true, false }, { 4096, false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.updateSize << " " << c.boxChecked);
        state.UpdateSize = c.updateSize;
        window.autoUpdate = c.boxChecked;
        window.journal.clear();
        updateChecks = 0;
        tick();
        EXPECT_EQ(updateChecks, c.checks ? 1 : 0);
        // The update check comes before the refresh.
        const qsizetype update = window.journal.indexOf(QStringLiteral("update check"));
        const qsizetype refresh = window.journal.indexOf(window.entries(QStringLiteral("label")).value(0));
        ASSERT_GE(refresh, 0);
        if (c.checks) {
            EXPECT_LT(update, refresh);
        }
    }
}

TEST(TextBetween, Table)
{
    struct Case {
        QString text, start, end, expected;
    };
    const QString rub = QStringLiteral(" руб.");
    const Case cases[] = {
        { "<td>Актуальный баланс: <b>5,25 руб.</b>", "<b>", rub, "5,25" },
        { "<td>5 руб.</td>", "<b>", rub, "" },                 // no start marker
        { "<b>5</b>", "<b>", rub, "" },                        // no end marker
        { "0 руб. <b>5 руб.</b>", "<b>", rub, "" },            // end searched from the beginning
        { "<b> руб.", "<b>", rub, "" },                        // nothing between
        { "x<b>1<b>2 руб.", "<b>", rub, "1<b>2" },             // first start marker
        { "<b>1 руб.2 руб.", "<b>", rub, "1" },                // first end marker
        { "abc", "", "c", "" },                                // empty start marker
        { "abc", "a", "", "" },                                // empty end marker
        { "<b>", "<b>", "b>", "" },                            // end inside the start marker
        { "aXbXc", "X", "X", "" },                             // same marker twice
        { "<B>5 руб.", "<b>", rub, "" },                       // case counts
        { "", "<b>", rub, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected);
    }
}

TEST(SystemClock, ReadsTheLocalWallClockAsIfItWereUtc)
{
    const SystemClock clock;
    const QDateTime before = QDateTime::currentDateTime();
    const std::int64_t local = clock.localSeconds();
    const QDateTime after = QDateTime::currentDateTime();
    // Whole seconds of the local reading, between two readings taken around it.
    EXPECT_GE(local, before.toSecsSinceEpoch() + before.offsetFromUtc());
    EXPECT_LE(local, after.toSecsSinceEpoch() + after.offsetFromUtc());
    const QDate today = clock.today();
    EXPECT_TRUE(today == before.date() || today == after.date());
}

} // namespace
