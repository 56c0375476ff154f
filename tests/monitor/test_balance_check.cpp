// The balance check and its display on the portal played by a scripted transport: when it
// logs in, which line of the page it reads, what a failure does, the texts and the
// notices. The window, the clock and the regional settings are the shared fakes; the
// same tests run on every system (the bytes on the wire: test_balance_check_wire.cpp).

#include "LogCapture.h"
#include "MonitorFixture.h"

#include "money/Money.h"
#include "platform/Paths.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

using Lines = std::vector<std::string>;

const std::string kStatusConnecting = "status Соедининие с аккаунтом...";
const std::string kStatusChecking = "status Проверка баланса...";
const std::string kStatusDone = "status Готово.";
const std::string kStatusFailed = "status ОШИБКА! Не удалось проверить баланс.";
const std::string kStatusNoBalance = "status Баланс не найден на странице портала.";
const std::string kProcess = "process";

// A login whose characters all need percent-encoding, and a password likewise.
const std::string kOddLogin = "иван&a=b+c d";
const std::string kOddPassword = "p=w+&%20 ж";

constexpr std::int64_t kStart = 1700000000;

// A portal page in windows-1251, the charset named only in its meta tag.
std::string PageText(const std::string& bodyLines)
{
    return "<html>\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
           "</head>\n<body>\n<table>\n"
        + bodyLines + "\n</table>\n</body>\n</html>\n";
}

// The texts below are written with "," and get the locale's decimal separator.
std::u16string WithSeparator(const std::string& text, char16_t separator)
{
    return text::replaceAll(U(text), u",", std::u16string(1, separator));
}

class BalanceCheckTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        portal.accounts[kOddLogin] = {kOddPassword, "7,25"};
        portal.accounts["demo"].balance = "123,45";
        window.loginText = u"demo";
        window.passwordText = u"demo123";
        clock.now = kStart;
    }

    // Runs one check from a clean journal and request log.
    Amount check()
    {
        transport.clearSent();
        window.journal.clear();
        return monitor.checkBalance().balance;
    }

    std::size_t pagePosts() const { return transport.sentTo("/main.html").size(); }
    std::string copyPath() const { return Utf8(programFolder) + "buf.txt"; }
    std::string encode(const std::string& text, const char* charset)
    {
        const std::optional<Charsets::Encoded> encoded = charsets.encode(U(text), charset);
        return encoded ? encoded->bytes : "(no such charset)";
    }

};

TEST_F(BalanceCheckTest, FirstCheckLogsInThenReadsThePage)
{
    // Time passes while nested handlers run at each point where messages are processed.
    std::vector<std::size_t> postsSeenAtProcessing;
    window.onProcessEvents = [&] {
        postsSeenAtProcessing.push_back(pagePosts());
        clock.now += 1;
    };

    EXPECT_EQ(check(), 1234500);

    const std::vector<SentRequest> posts = transport.sentTo("/main.html");
    ASSERT_EQ(posts.size(), 3u);
    for (const SentRequest& post : posts)
        EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(posts[0].fields, (FormFields{{"Lang", "2"}, {"oper_user", "demo"}, {"passwd", "demo123"}}));
    EXPECT_TRUE(posts[1].fields.empty());
    EXPECT_TRUE(posts[2].fields.empty());
    // The session cookie of the login goes with the page requests.
    EXPECT_NE(posts[2].header("Cookie").find("tivasid="), std::string::npos);

    EXPECT_EQ(window.journal, (Lines{kStatusConnecting, kProcess, kStatusChecking, kProcess, kStatusDone, kProcess}));
    // Messages are processed before the login, between the login and the page, and at the end.
    EXPECT_EQ(postsSeenAtProcessing, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(http.readTimeout(), 25000);
    EXPECT_EQ(state.lastLoginTime, kStart + 2) << "the clock is read again after the fetch";
    EXPECT_FALSE(Exists(copyPath())) << "the page copy is deleted after a good check";
}

TEST_F(BalanceCheckTest, LogsInAgainOnlyWhenTheLastFetchIsOlderThan120Seconds)
{
    ASSERT_EQ(check(), 1234500);

    struct Step {
        const char* what;
        std::int64_t now;
        std::size_t expectedPosts; // 3 with a login, 1 without
    };
    const std::int64_t wrap = std::numeric_limits<std::int32_t>::max() - 60;
    const Step steps[] = {
        {"exactly 120 s after the last fetch", kStart + 120, 1},
        {"121 s after the last fetch", kStart + 120 + 121, 3},
        {"at once again", kStart + 120 + 121, 1},
        {"clock set back an hour", kStart - 3600, 1},
        {"120 s after the set-back fetch", kStart - 3600 + 120, 1},
        {"121 s after that", kStart - 3600 + 120 + 121, 3},
        {"a fetch near the end of the 32-bit range", wrap, 3},
        {"one second later the 32-bit sum has wrapped", wrap + 1, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock.now = step.now;
        EXPECT_EQ(check(), 1234500);
        EXPECT_EQ(pagePosts(), step.expectedPosts);
        EXPECT_EQ(state.lastLoginTime, std::int32_t(step.now));
    }
}

TEST_F(BalanceCheckTest, ReadsTheFirstBalanceLineOfThePage)
{
    struct Case {
        const char* what;
        std::string page;
        std::string contentType;
        Amount expected;
        const std::string* failure; // the status of a failed check; nullptr: a balance
    };
    auto cp1251 = [&](const std::string& lines) { return encode(PageText(lines), "windows-1251"); };
    const std::string html = "text/html";
    const Case cases[] = {
        {"two balance lines: the first counts",
         cp1251("<tr><td>Актуальный баланс: <b>7,5 руб.</b></td></tr>\n"
                "<tr><td>Актуальный баланс: <b>9 руб.</b></td></tr>"),
         html, 75000, nullptr},
        {"the first balance line has its amount in the wrong order",
         cp1251("<tr><td>Актуальный баланс: 0 руб. <b>7</b></td></tr>\n"
                "<tr><td>Актуальный баланс: <b>9 руб.</b></td></tr>"),
         html, 0, nullptr},
        {"no balance line", cp1251("<tr><td>Баланс: <b>9 руб.</b></td></tr>"), html, 0, &kStatusNoBalance},
        {"negative amount with a point", cp1251("<td>Актуальный баланс: <b>-12.3456 руб.</b></td>"), html, -123456,
         nullptr},
        {"a lone CR inside the amount is dropped", cp1251("<td>Актуальный баланс: <b>1\r2,5 руб.</b></td>"), html,
         125000, nullptr},
        {"a lone CR does not end the line", cp1251("<td>Актуальный баланс:\r<b>3 руб.</b></td>"), html, 30000,
         nullptr},
        {"CR LF ends the line", cp1251("<td>Актуальный баланс:\r\n<b>3 руб.</b></td>"), html, 0, nullptr},
        {"LF ends the line", cp1251("<td>Актуальный баланс:\n<b>3 руб.</b></td>"), html, 0, nullptr},
        {"malformed amount", cp1251("<td>Актуальный баланс: <b>5- руб.</b></td>"), html, 0, &kStatusFailed},
        {"after a failure the next good check deletes the copy", cp1251("<td>Актуальный баланс: <b>1 руб.</b></td>"),
         html, 10000, nullptr},
        {"amount beyond the Amount range",
         cp1251("<td>Актуальный баланс: <b>9999999999999999999 руб.</b></td>"), html, 0, &kStatusFailed},
        {"UTF-8 page named in the header", "<td>Актуальный баланс: <b>5 руб.</b></td>\n",
         "text/html; charset=utf-8", 50000, nullptr},
        {"windows-1251 page that names no charset cannot match",
         encode("<td>Актуальный баланс: <b>5 руб.</b></td>\n", "windows-1251"), html, 0, &kStatusNoBalance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.setPage("demo", c.page, c.contentType);
        clock.now += 10;
        EXPECT_EQ(check(), c.expected);
        EXPECT_EQ("status " + Utf8(window.status()), c.failure ? *c.failure : kStatusDone);
        EXPECT_EQ(Exists(copyPath()), c.failure != nullptr);
        // The fetch itself succeeded, so it counts as the last one either way.
        EXPECT_EQ(state.lastLoginTime, clock.now);
        if (c.failure) {
            // The copy kept for a look holds the page text and CR LF, in the system code page.
            const std::u16string pageText = http.decodeBody(c.page, c.contentType);
            const std::optional<Charsets::Encoded> expected =
                charsets.encode(pageText + u"\r\n", platform::ansiCodePageName());
            ASSERT_TRUE(expected);
            EXPECT_EQ(ReadFile(copyPath()), expected->bytes);
        }
    }
}

TEST_F(BalanceCheckTest, FailedRequestsReportAnErrorAndKeepTheLastFetchTime)
{
    ASSERT_EQ(check(), 1234500);

    // An error answer to the page request: no login was due, the page request failed.
    portal.setFailure("/main.html", 503, -1);
    clock.now = kStart + 10;
    {
        LogCapture log;
        EXPECT_EQ(check(), 0);
        EXPECT_EQ(log.warningsStartingWith("balance check: ").size(), 1u) << log.all();
    }
    EXPECT_EQ(window.journal, (Lines{kStatusConnecting, kProcess, kStatusChecking, kProcess, kStatusFailed, kProcess}));
    EXPECT_EQ(state.lastLoginTime, kStart);
    portal.setFailure("/main.html", 503, 0);

    // A redirect loop ends with an empty page: no balance line, a failure of its own.
    portal.setRedirects("/main.html", -1);
    clock.now = kStart + 20;
    EXPECT_EQ(monitor.checkBalance().failure, CheckFailure::NoBalanceLine);
    EXPECT_EQ(window.status(), u"Баланс не найден на странице портала.");
    EXPECT_EQ(state.lastLoginTime, kStart + 20);
    EXPECT_TRUE(Exists(copyPath())) << "kept for a look, as after any failure";
    std::remove(copyPath().c_str());
    portal.setRedirects("/main.html", 0);

    // The portal gone: the login that is due now is refused at once.
    transport.refuseConnections();
    clock.now = kStart + 500;
    LogCapture log;
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(window.journal, (Lines{kStatusConnecting, kProcess, kStatusFailed, kProcess}));
    EXPECT_EQ(state.lastLoginTime, kStart + 20);
    EXPECT_FALSE(Exists(copyPath()));
    EXPECT_EQ(log.warningsStartingWith("balance check: ").size(), 1u) << log.all();
    EXPECT_EQ(log.all().find("demo123"), std::string::npos) << "the password never goes to the log";
}

TEST_F(BalanceCheckTest, EmptyLoginOrPasswordSendsNothing)
{
    struct Case {
        std::u16string login, password;
    };
    const Case cases[] = {{u"demo", u""}, {u"", u"demo123"}, {u"", u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.login + u'/' + c.password));
        window.loginText = c.login;
        window.passwordText = c.password;
        EXPECT_EQ(monitor.checkBalance().failure, CheckFailure::EmptyFields);
        EXPECT_TRUE(window.journal.empty());
        EXPECT_TRUE(transport.sent.empty());
        EXPECT_EQ(state.lastLoginTime, 0);
    }
}

TEST_F(BalanceCheckTest, CredentialsAreSentAsTheyStand)
{
    // Spaces are not trimmed: such fields count as filled and are sent.
    window.loginText = u"  ";
    window.passwordText = u" ";
    EXPECT_EQ(monitor.checkBalance().failure, CheckFailure::LoginRefused) << "the portal shows its login form again";
    EXPECT_EQ(window.status(), u"Портал не принял логин или пароль.");
    std::vector<SentRequest> posts = transport.sentTo("/main.html");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].fields, (FormFields{{"Lang", "2"}, {"oper_user", "  "}, {"passwd", " "}}));

    // "&", "=", "+", spaces and Cyrillic letters arrive intact; the portal accepts them.
    window.loginText = U(kOddLogin);
    window.passwordText = U(kOddPassword);
    clock.now += 121;
    EXPECT_EQ(check(), 72500);
    posts = transport.sentTo("/main.html");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].fields, (FormFields{{"Lang", "2"}, {"oper_user", kOddLogin}, {"passwd", kOddPassword}}));
}

// ---------------------------------------------------------------------------------------
// refreshBalance: the texts and the notices.

class RefreshTest : public BalanceCheckTest { };

TEST_F(RefreshTest, ShowsTheBalanceAndRaisesTheNotices)
{
    using Notice = FakeWindow::Notice;
    struct Case {
        const char* what;
        const char* portalBalance;
        Amount previous;
        std::int32_t threshold;
        std::int32_t counter;
        Amount stored;
        const char* label;
        const char* shown; // in the status line and the tray hint
        const char* topUp; // the top-up notice's difference, nullptr: none
        bool low;          // the low-balance notice
    };
    const Case cases[] = {
        {"first refresh of a run: no top-up", "12", 0, 20, -1, 120000, "12 руб.", "12,00", nullptr, false},
        {"top-up and low balance: both, in this order", "12", 100000, 20, 0, 120000, "12 руб.", "12,00", "2,00",
         true},
        {"exactly the threshold: no notice", "2", 20000, 2, 0, 20000, "2 руб.", "2,00", nullptr, false},
        {"just below the threshold", "1,9999", 0, 2, 0, 19999, "1 р. 9999 к.", "1,9999", nullptr, true},
        {"threshold 0, balance 0: no notice", "0", 0, 0, 0, 0, "0 руб.", "0,00", nullptr, false},
        {"threshold 0, balance below 0", "-0,01", 0, 0, 0, -100, "-0 р. 01 к.", "-0,01", nullptr, true},
        {"low balance outside the notice gate", "1", 0, 2, 3, 10000, "1 руб.", "1,00", nullptr, false},
        {"balance went down: no top-up", "10", 120000, 2, 1, 100000, "10 руб.", "10,00", nullptr, false},
        {"thousands are grouped", "1234567,5", 1000000, 2, 1, 12345675000, "1 234 567 р. 50 к.", "1 234 567,50",
         "1 234 467,50", false},
    };
    // The same with the regional settings' other common separator.
    for (const char16_t separator : {u',', u'.'}) {
        locale.separator = separator;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (separator == u',' ? " (comma)" : " (point)"));
            auto shown = [&](const char* text) { return WithSeparator(text, separator); };
            portal.setPage("demo", std::string("<td>Актуальный баланс: <b>") + c.portalBalance + " руб.</b></td>\n",
                               "text/html; charset=utf-8");
            state.lastBalance = c.previous;
            settings.warnThreshold = c.threshold;
            state.warnCounter = c.counter;
            window.notices.clear();
            window.journal.clear();
            clock.now += 10;

            monitor.refreshBalance();

            EXPECT_EQ(state.lastBalance, c.stored);
            EXPECT_EQ(window.label, shown(c.label));
            EXPECT_EQ(window.status(), u"Баланс: " + shown(c.shown) + u" р.");
            EXPECT_EQ(window.hint, u"Баланс: " + shown(c.shown) + u" рублей");
            std::vector<Notice> expected;
            if (c.topUp)
                expected.push_back({u"Пополнение баланса: " + shown(c.topUp) + u" р.\rБаланс составил: "
                                        + shown(c.shown) + u" р.\rБлагодарим Вас!",
                                    10000});
            if (c.low)
                expected.push_back({u"Ваш баланс " + shown(c.shown) + u" р.\rРекомендуется ПОПОЛНИТЬ ЕГО.", 10000});
            EXPECT_EQ(window.notices, expected);
            // The refresh itself processes no messages: only the check's three points.
            EXPECT_EQ(window.entries(kProcess).size(), 3u);
            EXPECT_EQ(state.warnCounter, c.counter) << "only the tick moves the counter";
        }
    }
}

TEST_F(RefreshTest, ATopUpBeyondTheAmountRangeIsAFault)
{
    // Only two balances at opposite ends of the range: the difference does not fit.
    portal.setPage("demo", "<td>Актуальный баланс: <b>900000000000000 руб.</b></td>\n", "text/html; charset=utf-8");
    state.lastBalance = -9000000000000000000;
    EXPECT_THROW(monitor.refreshBalance(), std::overflow_error);
    EXPECT_EQ(state.lastBalance, 9000000000000000000);
}

} // namespace
