// A failed check is not a balance: what each kind of failure shows, when the next try
// comes (the growing delays, the period after a refused login), a check after a wake or
// a reconnect, and the stale balance in the tray hint. The portal is played by a scripted
// transport, the clock and the timer are the shared fakes; every system runs these.

#include "LogCapture.h"
#include "MonitorFixture.h"

#include "platform/HttpTransport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Notice = FakeWindow::Notice;

// Local wall-clock seconds of 17 December 2026 at that time.
std::int64_t At(int hour, int minute, int second = 0)
{
    // Hours past 23 roll into later days: At(24, 0, 0) is midnight at the start of 18 December,
    // and At(24 * 40, 0, 0) is midnight forty days on.
    return DaysSinceEpoch(Date{2026, 12, 17}) * 86400 + hour * 3600 + minute * 60 + second;
}

// Each test sees the shared fakes from MonitorFixture, plus a record of every outcome the monitor
// reports, in order.
class CheckOutcomeTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        window.loginText = u"demo";
        window.passwordText = u"demo123";
        window.hint = u"Saldomon";
        // The period is in seconds; after a success the timer interval becomes 3600000 ms, as the
        // assertions expect.
        settings.checkPeriod = 3600;
        // The first success lands at 10:15, so that is the time the stale hint names later.
        clock.now = At(10, 15);
        // Every finished check adds one entry, so tests can count checks and read their failure
        // kind and time.
        monitor.setOutcomeObserver([this](const CheckOutcome& outcome) { outcomes.push_back(outcome); });
    }

    // The first tick after start: a success with 123,45.
    void startWithASuccess()
    {
        // Clearing notices, journal and outcomes afterwards leaves later assertions seeing only
        // what the case itself caused.
        monitor.onCheckTick({});
        ASSERT_EQ(window.status(), u"Баланс: 123,45 р.");
        window.notices.clear();
        window.journal.clear();
        outcomes.clear();
    }

    // The timer's next tick, later by its interval.
    void tick()
    {
        // timerInterval is in milliseconds and the clock is in seconds: an interval of 30000 moves
        // the clock by 30 s before the tick.
        clock.now += window.timerInterval / 1000;
        monitor.onCheckTick({});
    }

    // Everything a case broke works again.
    void heal()
    {
        // Undoes every kind of break in the failure table, including the sleep hook set through
        // onProcessEvents.
        transport.refuseConnections(false);
        transport.off("/main.html");
        portal.accounts["demo"] = {"demo123", "123,45"};
        portal.setFailure("/main.html", 0, 0);
        portal.setRedirects("/main.html", 0);
        portal.clearPage("demo");
        window.onProcessEvents = nullptr;
    }

    // Counts the requests to /main.html in the transport's log since its last clearSent.
    std::size_t pagePosts() const { return transport.sentTo("/main.html").size(); }

    std::vector<CheckOutcome> outcomes;
};

TEST_F(CheckOutcomeTest, EveryFailureKeepsTheBalanceAndSaysWhenTheNextTryComes)
{
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        CheckFailure failure;
        const char* status;
    };
    const char* kFailed = "ОШИБКА! Не удалось проверить баланс.";
    // Certificate, server and size failures all count as Connection failures; a redirect loop
    // counts as NoBalanceLine, the same as a page without the line.
    const Case cases[] = {
        {"no connection", [&] { transport.refuseConnections(); }, CheckFailure::Connection, kFailed},
        {"a refused certificate",
         [&] {
             transport.on("/main.html", [](const SentRequest&) -> HttpResponse {
                 throw HttpError("SSL certificate problem: unable to get local issuer certificate");
             });
         },
         CheckFailure::Connection, kFailed},
        {"a server error", [&] { portal.setFailure("/main.html", 500, -1); }, CheckFailure::Connection, kFailed},
        {"an endless page",
         [&] {
             transport.on("/main.html", [](const SentRequest&) {
                 HttpResponse cut = Answer(std::string(1000, 'x'));
                 cut.bodyOverLimit = true;
                 return cut;
             });
         },
         CheckFailure::Connection, kFailed},
        {"a redirect loop", [&] { portal.setRedirects("/main.html", -1); }, CheckFailure::NoBalanceLine,
         "Баланс не найден на странице портала."},
        {"a page without a balance line",
         [&] { portal.setPage("demo", "<p>Техническое обслуживание</p>\n", "text/html; charset=utf-8"); },
         CheckFailure::NoBalanceLine, "Баланс не найден на странице портала."},
        {"a refused login",
         [&] {
             portal.accounts["demo"].password = "changed";
             portal.logoutAll();
             // Without this, a recent login would let the check skip logging in, and the changed
             // password would never be sent.
             state.lastLoginTime = 0; // the next check logs in
         },
         CheckFailure::LoginRefused, "Портал не принял логин или пароль."},
        {"a sleep during the check", [&] { window.onProcessEvents = [&] { monitor.onSleep(); }; },
         CheckFailure::Interrupted, kFailed},
    };
    // Each case starts from a fresh state and a reset retry delay, so delays do not grow from one
    // case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heal();
        state = MonitorState{};
        // With 5000 ms, the first tick in startWithASuccess moves the clock by 5 s.
        window.timerInterval = 5000;
        monitor.resetRetryDelay();
        clock.now = At(10, 15);
        startWithASuccess();
        ASSERT_EQ(state.lastBalance, 1234500);
        const std::u16string label = window.label;

        // A failure at 10:46:30 with the first 30 s delay retries at 10:47:00. A refused login
        // waits the whole 3600 s period, to 11:46:30, which the status shows as 11:46.
        clock.now = At(10, 46, 30);
        c.breakIt();
        LogCapture log;
        monitor.refreshBalance();

        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].failure, c.failure);
        EXPECT_EQ(outcomes[0].time, At(10, 46, 30));
        EXPECT_EQ(state.lastBalance, 1234500) << "the last balance stays";
        EXPECT_EQ(window.label, label);
        // The hint keeps the old balance and names the time of the last success, not the time of
        // the failure.
        EXPECT_EQ(window.hint, u"Баланс на 10:15: 123,45 рублей");
        EXPECT_TRUE(window.balanceStale);
        const bool refused = c.failure == CheckFailure::LoginRefused;
        EXPECT_EQ(window.status(), U(c.status) + (refused ? u" Следующая попытка в 11:46." : u" Следующая попытка в 10:47."));
        EXPECT_EQ(window.timerInterval, refused ? 3600000 : 30000);
        EXPECT_TRUE(window.notices.empty());
        // One warning per failed check; the password must not appear in any logged text.
        EXPECT_EQ(log.warningsStartingWith("balance check: ").size(), 1u) << log.all();
        EXPECT_EQ(log.all().find("demo123"), std::string::npos) << "the password never goes to the log";

        // The portal recovers: the same balance raises no top-up; a real top-up still does.
        heal();
        // The tick moves the clock by the 30 s retry interval and succeeds. The unchanged balance
        // raises no top-up notice.
        tick();
        EXPECT_EQ(window.status(), u"Баланс: 123,45 р.");
        EXPECT_EQ(window.hint, u"Баланс: 123,45 рублей");
        EXPECT_FALSE(window.balanceStale);
        EXPECT_EQ(window.timerInterval, 3600000) << "back to the period";
        EXPECT_TRUE(window.notices.empty());
        // A rise of 10,00 gives the top-up notice, shown for 10000 ms.
        portal.accounts["demo"].balance = "133,45";
        tick();
        EXPECT_EQ(window.notices, (std::vector<Notice>{{u"Пополнение баланса: 10,00 р.\rБаланс составил: 133,45 р.\r"
                                                        u"Благодарим Вас!",
                                                        10000}}));
    }
}

// A balance of 0 is a real reading: it counts as a success and brings the low-balance notice,
// unlike a failure.
TEST_F(CheckOutcomeTest, ARealZeroIsABalanceWithItsNotice)
{
    portal.accounts["demo"].balance = "0";
    monitor.onCheckTick({});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_EQ(outcomes[0].balance, 0);
    EXPECT_EQ(window.status(), u"Баланс: 0,00 р.");
    EXPECT_EQ(window.label, u"0 руб.");
    EXPECT_EQ(window.hint, u"Баланс: 0,00 рублей");
    EXPECT_EQ(window.notices, (std::vector<Notice>{{u"Ваш баланс 0,00 р.\rРекомендуется ПОПОЛНИТЬ ЕГО.", 10000}}));
}

// With no success yet, the label keeps its initial "0" and the hint shows the error instead of a
// stale balance.
TEST_F(CheckOutcomeTest, FailureBeforeAnySuccessShowsNoBalance)
{
    transport.refuseConnections();
    clock.now = At(10, 46, 30);
    monitor.onCheckTick({});
    EXPECT_EQ(window.status(), u"ОШИБКА! Не удалось проверить баланс. Следующая попытка в 10:47.");
    EXPECT_EQ(window.label, u"0") << "the label is not touched";
    EXPECT_EQ(window.hint, u"ОШИБКА! Не удалось проверить баланс.");
    EXPECT_FALSE(window.balanceStale) << "no balance is shown to be stale";
    EXPECT_TRUE(window.notices.empty());
}

TEST_F(CheckOutcomeTest, AnEndedSessionIsLoggedInAgainOnce)
{
    startWithASuccess();
    transport.clearSent();
    portal.logoutAll();
    // Only 60 s after the last fetch, the check starts with the page rather than a login, and so
    // it finds the session ended.
    clock.now += 60; // the last fetch is recent: no login is due
    monitor.refreshBalance();
    EXPECT_EQ(window.status(), u"Баланс: 123,45 р.");
    const std::vector<SentRequest> posts = transport.sentTo("/main.html");
    ASSERT_EQ(posts.size(), 4u) << "the page, the login, the welcome page, the page again";
    EXPECT_TRUE(posts[0].fields.empty());
    EXPECT_EQ(posts[1].fields, (FormFields{{"Lang", "2"}, {"oper_user", "demo"}, {"passwd", "demo123"}}));

    // An ended session whose new login is refused: one login, no loop.
    transport.clearSent();
    portal.logoutAll();
    portal.accounts["demo"].password = "changed";
    clock.now += 60;
    monitor.refreshBalance();
    EXPECT_EQ(outcomes.back().failure, CheckFailure::LoginRefused);
    // With the login refused, the count is still four, the same as a good relogin, so the refusal
    // does not start another round.
    EXPECT_EQ(transport.sentTo("/main.html").size(), 4u);
}

TEST_F(CheckOutcomeTest, EmptyFieldsSendNothingAndChangeNothingElse)
{
    startWithASuccess();
    const std::u16string label = window.label;
    const std::u16string hint = window.hint;
    const std::int64_t interval = window.timerInterval;
    // Each empty combination must stop the check before any request and leave label, hint and
    // timer as they were.
    for (const auto& [login, password] : {std::pair{u"demo", u""}, {u"", u"demo123"}, {u"", u""}}) {
        SCOPED_TRACE(Utf8(std::u16string(login) + u"/" + password));
        window.loginText = login;
        window.passwordText = password;
        transport.clearSent();
        monitor.refreshBalance();
        EXPECT_EQ(outcomes.back().failure, CheckFailure::EmptyFields);
        EXPECT_EQ(window.status(), u"Введите логин и пароль.");
        EXPECT_TRUE(transport.sent.empty());
        EXPECT_EQ(window.label, label);
        EXPECT_EQ(window.hint, hint);
        EXPECT_EQ(window.timerInterval, interval);
        EXPECT_TRUE(window.notices.empty());
    }
}

// Each delay doubles from 30 s and is capped at the period. For 3600: 1920 doubles to 3840, capped
// to 3600. For 45: 60 is capped to 45. A 20 s period caps even the first 30 s delay to 20.
TEST_F(CheckOutcomeTest, RetriesAfterGrowingDelaysCappedByThePeriod)
{
    struct Case {
        std::int32_t period;
        std::vector<std::int64_t> delays; // seconds, one per failure in a row
    };
    const Case cases[] = {
        {3600, {30, 60, 120, 240, 480, 960, 1920, 3600, 3600}},
        {600, {30, 60, 120, 240, 480, 600, 600}},
        {45, {30, 45, 45}},
        {20, {20, 20}},
        {5000000, {30, 60, 120, 240}}, // a period beyond the timer still has the delays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        settings.checkPeriod = c.period;
        transport.refuseConnections(false);
        window.timerInterval = 5000;
        // A success between cases brings the delay back to 30 s.
        tick(); // a success
        transport.refuseConnections();
        std::vector<std::int64_t> delays;
        for (std::size_t n = 0; n < c.delays.size(); ++n) {
            tick();
            delays.push_back(window.timerInterval / 1000);
        }
        EXPECT_EQ(delays, c.delays);
    }

    // The check period off: no retry and no next try in the status.
    settings.checkPeriod = 0;
    window.restart(5000);
    tick();
    EXPECT_EQ(window.timerInterval, 0);
    EXPECT_EQ(window.status(), u"ОШИБКА! Не удалось проверить баланс.");
}

TEST_F(CheckOutcomeTest, ACheckTheUserAsksForStartsTheDelaysAgain)
{
    startWithASuccess();
    transport.refuseConnections();
    for (int n = 0; n < 3; ++n)
        tick();
    // Three failures in a row: 30 s, 60 s, then 120 s.
    ASSERT_EQ(window.timerInterval, 120000);
    // After the reset, the next failure uses the first 30 s delay again.
    monitor.resetRetryDelay();
    monitor.refreshBalance();
    EXPECT_EQ(window.timerInterval, 30000);
}

// A login refused with the same password must wait the full period, whatever wakes or reconnects
// happen.
TEST_F(CheckOutcomeTest, ARefusedLoginIsNeverTriedBeforeThePeriod)
{
    startWithASuccess();
    portal.accounts["demo"].password = "changed";
    portal.logoutAll();
    clock.now += 121;
    monitor.refreshBalance();
    ASSERT_EQ(outcomes.back().failure, CheckFailure::LoginRefused);
    ASSERT_EQ(window.timerInterval, 3600000);
    window.journal.clear();

    // Neither a wake nor a reconnect touches the timer.
    clock.now += 600;
    monitor.onSleep();
    monitor.onResume(true);
    monitor.onNetworkUp();
    clock.now += 60;
    monitor.onNetworkUp();
    // The journal records each timer change as a "restart" or "interval" entry, so an empty list
    // means the timer was left alone.
    EXPECT_TRUE(window.entries("restart").empty()) << window.joined();
    EXPECT_TRUE(window.entries("interval").empty()) << window.joined();
    EXPECT_EQ(window.timerInterval, 3600000);

    // A changed password may be tried at the next reconnect.
    window.passwordText = u"changed";
    clock.now += 60;
    monitor.onNetworkUp();
    EXPECT_EQ(window.entries("restart"), std::vector<std::string>{"restart 3000"});
    // The tick moves the clock by the 3000 ms early interval.
    tick();
    EXPECT_EQ(window.status(), u"Баланс: 123,45 р.");
}

// After five hours asleep, the resume and two reconnects 2 s apart together schedule just one
// early check.
TEST_F(CheckOutcomeTest, AWakeGivesOneCheckSoonAndTheReconnectWithItNone)
{
    startWithASuccess();
    clock.now += 1800;
    monitor.onSleep();
    clock.now += 5 * 3600;
    transport.clearSent();
    monitor.onResume(true);
    monitor.onNetworkUp();
    clock.now += 2;
    monitor.onNetworkUp();
    EXPECT_EQ(window.entries("restart"), std::vector<std::string>{"restart 3000"});
    tick();
    EXPECT_EQ(outcomes.size(), 1u);
    // The timer switches to the period counted from that check, as the single "interval" entry
    // shows.
    EXPECT_EQ(window.timerInterval, 3600000) << "the period counts from that check";
    EXPECT_EQ(window.entries("interval"), std::vector<std::string>{"interval 3600000"});

    // The network flaps right after the success: no other check.
    clock.now += 12;
    monitor.onNetworkUp();
    EXPECT_EQ(window.entries("restart").size(), 1u);
}

TEST_F(CheckOutcomeTest, AWakeWithoutANetworkWaitsForTheReconnect)
{
    startWithASuccess();
    clock.now += 600;
    monitor.onSleep();
    clock.now += 60;
    // A resume with no network schedules nothing; the early check waits for onNetworkUp.
    monitor.onResume(false);
    EXPECT_TRUE(window.entries("restart").empty());
    clock.now += 40;
    monitor.onNetworkUp();
    EXPECT_EQ(window.entries("restart"), std::vector<std::string>{"restart 3000"});
}

// A reconnect checks only when the last check failed or more than half the period has passed since
// the last success. With 3600 s, 1800 s is exactly half and gives no check, while 1801 s does.
TEST_F(CheckOutcomeTest, AReconnectChecksWhenTheLastCheckFailedOrTheBalanceIsOld)
{
    struct Case {
        const char* what;
        bool lastFailed;
        std::int64_t sinceSuccess;
        bool checks;
    };
    const Case cases[] = {
        {"right after a success", false, 12, false},
        {"half the period after a success", false, 1800, false},
        {"more than half the period", false, 1801, true},
        {"after a failure", true, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transport.refuseConnections(false);
        window.timerInterval = 5000;
        tick();
        // A later failure does not move this success time, so sinceSuccess is measured from here.
        const std::int64_t success = clock.now;
        if (c.lastFailed) {
            transport.refuseConnections();
            clock.now += 20;
            monitor.refreshBalance();
        }
        clock.now = success + c.sinceSuccess;
        window.journal.clear();
        monitor.onNetworkUp();
        EXPECT_EQ(window.entries("restart").size(), c.checks ? 1u : 0u) << window.joined();
        // Running the tick without moving the clock ends any pending early check, so the next case
        // starts with no restart waiting.
        window.timerInterval = 3600000;
        monitor.onCheckTick({}); // ends the soon check's wait
    }
}

TEST_F(CheckOutcomeTest, TheStaleHintNamesTheDayWhenItIsNotToday)
{
    startWithASuccess();
    transport.refuseConnections();
    clock.now = At(23, 59, 59);
    // At 23:59:59 the success at 10:15 is still the same day, so the hint gives the time alone.
    monitor.refreshBalance();
    EXPECT_EQ(window.hint, u"Баланс на 10:15: 123,45 рублей");
    clock.now = At(24, 0, 0);
    monitor.refreshBalance();
    EXPECT_EQ(window.hint, u"Баланс на 17.12 10:15: 123,45 рублей");
    // This is the second failure in a row: midnight plus the 60 s delay gives 00:01.
    EXPECT_EQ(window.status(), u"ОШИБКА! Не удалось проверить баланс. Следующая попытка в 00:01.");
    // The locale's decimal separator changes the amount (123.45) but not the date part "17.12".
    locale.separator = u'.';
    clock.now = At(24 * 40, 0, 0);
    monitor.refreshBalance();
    EXPECT_EQ(window.hint, u"Баланс на 17.12 10:15: 123.45 рублей");
}

} // namespace
