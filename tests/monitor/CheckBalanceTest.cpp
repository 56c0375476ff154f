// The balance check and the refresh against the demo portal over real HTTPS (TLS 1.2,
// its own test CA), with the window and the clock replaced by recording fakes.

#include "DemoPortal.h"
#include "FakeWindow.h"

#include "monitor/BalanceMonitor.h"
#include "monitor/HttpClient.h"
#include "money/Money.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using Fields = QList<QPair<QString, QString>>;

// Journal entries as FakeWindow records them: a status text gets a "status " prefix, and each
// point where messages are processed adds "process". The texts must match the monitor's own
// character for character.
const QString kStatusConnecting = QStringLiteral("status Соедининие с аккаунтом...");
const QString kStatusChecking = QStringLiteral("status Проверка баланса...");
const QString kStatusDone = QStringLiteral("status Готово.");
const QString kStatusFailed = QStringLiteral("status ОШИБКА! Не удалось проверить баланс.");
const QString kProcess = QStringLiteral("process");

// A login whose characters all need percent-encoding, and a password likewise.
const QString kOddLogin = QStringLiteral("иван&a=b+c d");
// The "%20" must arrive as those three characters, not decoded to a space.
const QString kOddPassword = QStringLiteral("p=w+&%20 ж");

// Start value for the fake clock in seconds; the tests set clock.now from it or advance it.
constexpr std::int64_t kStart = 1700000000;

// The texts below are written with "," and get the user's decimal separator.
QString WithUserSeparator(QString text)
{
    // Replaces every ",", so the expected texts follow UserDecimalSeparator on whatever machine
    // runs the tests.
    return text.replace(QLatin1Char(','), UserDecimalSeparator());
}

// A portal page in windows-1251, the charset named only in its meta tag.
QString PageText(const QString& bodyLines)
{
    // The charset is named only in the meta tag, so decoding a page served as plain text/html
    // depends on reading it from there.
    return QStringLiteral("<html>\n<head>\n"
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
                          "</head>\n<body>\n<table>\n")
        + bodyLines + QStringLiteral("\n</table>\n</body>\n</html>\n");
}

QByteArray Encode(const QString& text, const char* codec)
{
    QStringEncoder encoder(codec);
    // Used both to build windows-1251 or UTF-8 pages and to produce the expected bytes of the page
    // copy.
    return encoder.encode(text);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so the comparison fails instead of the
    // test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder, a running demo portal and fakes in their default state.
class CheckBalanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        DemoPortalOptions options;
        // A second account whose balance "7,25" is read as 72500 when the odd credentials log in.
        options.accounts.append({ kOddLogin, kOddPassword, QStringLiteral("7,25") });
        // The portal's diagnostics are printed if it does not start.
        ASSERT_TRUE(portal.start(options)) << portal.diagnostics().toStdString();
        // The client must trust the portal's own test CA, or every TLS handshake fails.
        http.setTrustedCertificates(portal.caPath());
        window.loginText = QStringLiteral("demo");
        window.passwordText = QStringLiteral("demo123");
        clock.now = kStart;
        // The trailing slash is needed because file names such as buf.txt are appended directly.
        programFolder = m_folder.path() + QLatin1Char('/');
        makeMonitor();
    }

    // Called again whenever programFolder changes, since the folder is given to the monitor when
    // it is built; the FakeWindow fills both window parameters.
    void makeMonitor()
    {
        monitor = std::make_unique<BalanceMonitor>(http, state, window, window, clock,
                                                   programFolder, portal.baseUrl());
    }

    // Runs one check from a clean journal and request log.
    Amount check()
    {
        portal.clearRequests();
        window.journal.clear();
        return monitor->CheckBalance();
    }

    // Login and page requests both go to /main.html, so this counts every post made since the last
    // clear.
    qsizetype pagePosts() { return portal.requestsTo(QStringLiteral("/main.html")).size(); }
    QString copyPath() const { return programFolder + QStringLiteral("buf.txt"); }

    QTemporaryDir m_folder;
    DemoPortal portal;
    HttpClient http;
    RunState state;
    FakeWindow window;
    FakeClock clock;
    QString programFolder;
    // Declared last, so it is destroyed first, before the client, state, window and clock that
    // were passed to it.
    std::unique_ptr<BalanceMonitor> monitor;
};

TEST_F(CheckBalanceTest, FirstCheckLogsInThenReadsThePage)
{
    // Time passes while nested handlers run at each point where messages are processed.
    QList<qsizetype> postsSeenAtProcessing;
    // Runs at each processing point: it notes how many posts have gone out and moves the clock one
    // second on.
    window.onProcessEvents = [&] {
        postsSeenAtProcessing << pagePosts();
        clock.now += 1;
    };

    EXPECT_EQ(check(), 1234500);

    const QList<QJsonObject> posts = portal.requestsTo(QStringLiteral("/main.html"));
    // The first post logs in with the form fields; the two after it carry none.
    ASSERT_EQ(posts.size(), 3);
    for (const QJsonObject& post : posts)
        EXPECT_EQ(post.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(DemoPortal::fields(posts[0]),
              (Fields { { "Lang", "2" }, { "oper_user", "demo" }, { "passwd", "demo123" } }));
    EXPECT_TRUE(DemoPortal::fields(posts[1]).isEmpty());
    EXPECT_TRUE(DemoPortal::fields(posts[2]).isEmpty());

    EXPECT_EQ(window.journal,
              (QStringList { kStatusConnecting, kProcess, kStatusChecking, kProcess, kStatusDone, kProcess }));
    // Messages are processed before the login, between the login and the page, and at the end.
    EXPECT_EQ(postsSeenAtProcessing, (QList<qsizetype> { 0, 2, 3 }));
    EXPECT_EQ(http.readTimeout(), 25000);
    // At one second per processing point, kStart + 2 means the time was taken after the second
    // point, not when the check began.
    EXPECT_EQ(state.LastLoginTime, kStart + 2) << "the clock is read again after the fetch";
    EXPECT_FALSE(QFile::exists(copyPath())) << "the page copy is deleted after a good check";
}

TEST_F(CheckBalanceTest, LogsInAgainOnlyWhenTheLastFetchIsOlderThan120Seconds)
{
    // The first check logs in and records kStart as the last fetch time.
    ASSERT_EQ(check(), 1234500);

    struct Step {
        const char* what;
        std::int64_t now;
        qsizetype expectedPosts; // 3 with a login, 1 without
    };
    // A fetch at this time plus 120 no longer fits in 32 bits; at wrap + 1 a login is still made,
    // though only one second has passed since the fetch at wrap.
    const std::int64_t wrap = std::numeric_limits<std::int32_t>::max() - 60;
    // The steps run in order, each building on the fetch time left by the one before. Every step
    // records its own time even without a login, so the 120 seconds count from the last fetch. At
    // exactly 120 s no login is made, at 121 s one is, and a clock set back before the last fetch
    // makes none.
    const Step steps[] = {
        { "exactly 120 s after the last fetch", kStart + 120, 1 },
        { "121 s after the last fetch", kStart + 120 + 121, 3 },
        { "at once again", kStart + 120 + 121, 1 },
        { "clock set back an hour", kStart - 3600, 1 },
        { "120 s after the set-back fetch", kStart - 3600 + 120, 1 },
        { "121 s after that", kStart - 3600 + 120 + 121, 3 },
        { "a fetch near the end of the 32-bit range", wrap, 3 },
        { "one second later the 32-bit sum has wrapped", wrap + 1, 3 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock.now = step.now;
        EXPECT_EQ(check(), 1234500);
        EXPECT_EQ(pagePosts(), step.expectedPosts);
        // LastLoginTime holds 32 bits, so the expected value is truncated the same way.
        EXPECT_EQ(state.LastLoginTime, std::int32_t(step.now));
    }
}

TEST_F(CheckBalanceTest, ReadsTheFirstBalanceLineOfThePage)
{
    struct Case {
        const char* what;
        QByteArray page;
        QString contentType;
        Amount expected;
        bool fails;
    };
    // Builds a whole page with the meta tag and encodes it in windows-1251.
    auto cp1251 = [](const QString& lines) { return Encode(PageText(lines), "windows-1251"); };
    const QString html = QStringLiteral("text/html");
    // The cases run in order against one monitor; the good check after the malformed amount shows
    // that the copy is deleted again.
    const Case cases[] = {
        { "two balance lines: the first counts",
          cp1251("<tr><td>Актуальный баланс: <b>7,5 руб.</b></td></tr>\n"
                 "<tr><td>Актуальный баланс: <b>9 руб.</b></td></tr>"),
          html, 75000, false },
        { "the first balance line has its amount in the wrong order",
          cp1251("<tr><td>Актуальный баланс: 0 руб. <b>7</b></td></tr>\n"
                 "<tr><td>Актуальный баланс: <b>9 руб.</b></td></tr>"),
          html, 0, false },
        { "no balance line", cp1251("<tr><td>Баланс: <b>9 руб.</b></td></tr>"), html, 0, false },
        { "negative amount with a point", cp1251("<td>Актуальный баланс: <b>-12.3456 руб.</b></td>"), html,
          -123456, false },
        { "a lone CR inside the amount is dropped", cp1251("<td>Актуальный баланс: <b>1\r2,5 руб.</b></td>"),
          html, 125000, false },
        { "a lone CR does not end the line", cp1251("<td>Актуальный баланс:\r<b>3 руб.</b></td>"), html,
          30000, false },
        { "CR LF ends the line", cp1251("<td>Актуальный баланс:\r\n<b>3 руб.</b></td>"), html, 0, false },
        { "LF ends the line", cp1251("<td>Актуальный баланс:\n<b>3 руб.</b></td>"), html, 0, false },
        { "malformed amount", cp1251("<td>Актуальный баланс: <b>5- руб.</b></td>"), html, 0, true },
        { "after a failure the next good check deletes the copy",
          cp1251("<td>Актуальный баланс: <b>1 руб.</b></td>"), html, 10000, false },
        { "amount beyond the Amount range",
          cp1251("<td>Актуальный баланс: <b>9999999999999999999 руб.</b></td>"), html, 0, true },
        { "UTF-8 page named in the header",
          Encode(QStringLiteral("<td>Актуальный баланс: <b>5 руб.</b></td>\n"), "UTF-8"),
          QStringLiteral("text/html; charset=utf-8"), 50000, false },
        { "windows-1251 page that names no charset cannot match",
          Encode(QStringLiteral("<td>Актуальный баланс: <b>5 руб.</b></td>\n"), "windows-1251"), html, 0,
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(portal.setPage(QStringLiteral("demo"), c.page, c.contentType));
        // Ten seconds per case keeps every fetch within 120 s of the one before, so only the first
        // case logs in.
        clock.now += 10;
        EXPECT_EQ(check(), c.expected);
        // mid(7) strips the "status " prefix from the expected journal text.
        EXPECT_EQ(window.status(), (c.fails ? kStatusFailed : kStatusDone).mid(7));
        // The page copy stays only after a failed check.
        EXPECT_EQ(QFile::exists(copyPath()), c.fails);
        // The fetch itself succeeded, so it counts as the last one either way.
        EXPECT_EQ(state.LastLoginTime, clock.now);
        if (c.fails) {
            // The copy kept for a look holds the page text and CR LF, in the system code page.
            const QString pageText = HttpClient::decodeBody(c.page, c.contentType.toUtf8());
            // Compares bytes: the page text plus CR LF, encoded in the system's ANSI code page.
            EXPECT_EQ(ReadFile(copyPath()), Encode(pageText + QStringLiteral("\r\n"), platform::AnsiCodePageName()));
        }
    }
}

TEST_F(CheckBalanceTest, FailedRequestsReportAnErrorAndKeepTheLastFetchTime)
{
    ASSERT_EQ(check(), 1234500);

    // An error answer to the page request: no login was due, the page request failed.
    ASSERT_TRUE(portal.setFailure(QStringLiteral("/main.html"), 503, -1));
    // Ten seconds after the first fetch no login is due, so only the page request is made and
    // fails.
    clock.now = kStart + 10;
    EXPECT_EQ(check(), 0);
    // Both the connecting and the checking status appear before the failure, each followed by a
    // processing point.
    EXPECT_EQ(window.journal,
              (QStringList { kStatusConnecting, kProcess, kStatusChecking, kProcess, kStatusFailed, kProcess }));
    // The failed fetch does not count, so the last fetch time stays at the first check.
    EXPECT_EQ(state.LastLoginTime, kStart);
    ASSERT_TRUE(portal.setFailure(QStringLiteral("/main.html"), 503, 0));

    // A redirect loop ends with an empty page: no balance, but no error either.
    ASSERT_TRUE(portal.setRedirects(QStringLiteral("/main.html"), -1));
    clock.now = kStart + 20;
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(window.status(), QStringLiteral("Готово."));
    // The fetch succeeded, so its time is kept even though no balance was found.
    EXPECT_EQ(state.LastLoginTime, kStart + 20);
    ASSERT_TRUE(portal.setRedirects(QStringLiteral("/main.html"), 0));

    // The portal gone: the login that is due now is refused at once.
    portal.stop();
    // 480 seconds after the last fetch a login is due, and with the portal stopped it is refused.
    clock.now = kStart + 500;
    EXPECT_EQ(check(), 0);
    // The check stops at the login, so the checking status never appears.
    EXPECT_EQ(window.journal, (QStringList { kStatusConnecting, kProcess, kStatusFailed, kProcess }));
    EXPECT_EQ(state.LastLoginTime, kStart + 20);
    // A failure before any page arrives leaves no copy.
    EXPECT_FALSE(QFile::exists(copyPath()));
}

// An empty login or password makes the check return 0 before it shows any status or sends any
// request.
TEST_F(CheckBalanceTest, EmptyLoginOrPasswordSendsNothing)
{
    struct Case {
        QString login, password;
    };
    const Case cases[] = { { "demo", "" }, { "", "demo123" }, { "", "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.login + QLatin1Char('/') + c.password).toStdString());
        window.loginText = c.login;
        window.passwordText = c.password;
        EXPECT_EQ(check(), 0);
        EXPECT_TRUE(window.journal.isEmpty());
        EXPECT_TRUE(portal.requests().isEmpty());
        // LastLoginTime keeps the 0 it has in a fresh fixture.
        EXPECT_EQ(state.LastLoginTime, 0);
    }
}

TEST_F(CheckBalanceTest, CredentialsAreSentAsTheyStand)
{
    // Spaces are not trimmed: such fields count as filled and are sent.
    window.loginText = QStringLiteral("  ");
    window.passwordText = QStringLiteral(" ");
    EXPECT_EQ(check(), 0) << "a refused login leaves a page without a balance";
    EXPECT_EQ(window.status(), QStringLiteral("Готово."));
    QList<QJsonObject> posts = portal.requestsTo(QStringLiteral("/main.html"));
    ASSERT_EQ(posts.size(), 3);
    // The fields go out exactly as typed, spaces included.
    EXPECT_EQ(DemoPortal::fields(posts[0]), (Fields { { "Lang", "2" }, { "oper_user", "  " }, { "passwd", " " } }));

    // "&", "=", "+", spaces and Cyrillic letters arrive intact; the portal accepts them.
    window.loginText = kOddLogin;
    window.passwordText = kOddPassword;
    // 121 seconds forces a new login with the odd credentials.
    clock.now += 121;
    // This account's "7,25" reads as 72500.
    EXPECT_EQ(check(), 72500);
    posts = portal.requestsTo(QStringLiteral("/main.html"));
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(DemoPortal::fields(posts[0]),
              (Fields { { "Lang", "2" }, { "oper_user", kOddLogin }, { "passwd", kOddPassword } }));
}

// A ProgramFolder that cannot be written (a read-only tmpfs mount; needs root): every check
// fails when it writes the copy, so the fetch never counts and every check logs in again.
TEST_F(CheckBalanceTest, ReadOnlyProgramFolderFailsEveryCheck)
{
    const QString readOnly = m_folder.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Mounting needs root; without it the test is skipped rather than failed.
    if (QProcess::execute(QStringLiteral("mount"), { "-t", "tmpfs", "-o", "ro", "tmpfs", readOnly }) != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root)";
    struct Unmount {
        QString path;
        // Unmounts on every way out of the test, including a failed assertion, so the mount does
        // not outlive the temporary folder.
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), { path }); }
    } unmount { readOnly };

    programFolder = readOnly + QLatin1Char('/');
    // A new monitor is needed to pick up the new folder.
    makeMonitor();
    // The second round shows that the failure left no fetch time, so the login is made again and
    // there are 3 posts.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(check(), 0);
        EXPECT_EQ(pagePosts(), 3);
        EXPECT_EQ(window.status(), QStringLiteral("ОШИБКА! Не удалось проверить баланс."));
        EXPECT_EQ(state.LastLoginTime, 0);
    }
}

// ---------------------------------------------------------------------------------------
// RefreshBalance: the texts and the notices.

TEST_F(CheckBalanceTest, RefreshShowsTheBalanceAndRaisesTheNotices)
{
    using Balloon = FakeWindow::Balloon;
    // Balloon lines are separated by a lone CR.
    const QString cr(QChar(13));
    auto topUp = [&](const char* difference, const char* balance) {
        return Balloon { WithUserSeparator(QStringLiteral("Пополнение баланса: %1 р.").arg(difference) + cr
                                           + QStringLiteral("Баланс составил: %1 р.").arg(balance) + cr
                                           + QStringLiteral("Благодарим Вас!")),
                         10000 };
    };
    auto low = [&](const char* balance) {
        return Balloon { WithUserSeparator(QStringLiteral("Ваш баланс %1 р.").arg(balance) + cr
                                           + QStringLiteral("Рекомендуется ПОПОЛНИТЬ ЕГО.")),
                         10000 };
    };

    // previous, threshold and counter seed the state before the refresh; stored is the LastBalance
    // expected after it.
    struct Case {
        const char* what;
        const char* portalBalance; // nullptr: the check fails
        Amount previous;
        // Compared in whole rubles: with 2, a balance of 20000 units is not low and 19999 is.
        std::int32_t threshold;
        // In these cases only counter 0 lets the low-balance notice through; -1, 1 and 3 do not.
        std::int32_t counter;
        Amount stored;
        const char* label;
        const char* shown; // in the status line and the tray hint
        QList<Balloon> balloons;
    };
    // A top-up shows new minus previous: -50000 to 0 gives 50000 units, shown as "5,00". In these
    // cases a rise from a stored 0 raises no top-up, and a failed check stores 0.
    const Case cases[] = {
        { "first refresh of a run: no top-up", "12", 0, 20, -1, 120000, "12 руб.", "12,00", {} },
        { "failed check after a negative balance: top-up to 0", nullptr, -50000, 2, 1, 0, "0 руб.", "0,00",
          { topUp("5,00", "0,00") } },
        { "top-up and low balance: both, in this order", "12", 100000, 20, 0, 120000, "12 руб.", "12,00",
          { topUp("2,00", "12,00"), low("12,00") } },
        { "exactly the threshold: no notice", "2", 20000, 2, 0, 20000, "2 руб.", "2,00", {} },
        { "just below the threshold", "1,9999", 0, 2, 0, 19999, "1 р. 9999 к.", "1,9999", { low("1,9999") } },
        { "threshold 0, balance 0: no notice", "0", 0, 0, 0, 0, "0 руб.", "0,00", {} },
        { "threshold 0, balance below 0", "-0,01", 0, 0, 0, -100, "-0 р. 01 к.", "-0,01", { low("-0,01") } },
        { "low balance outside the notice gate", "1", 0, 2, 3, 10000, "1 руб.", "1,00", {} },
        { "balance went down: no top-up", "10", 120000, 2, 1, 100000, "10 руб.", "10,00", {} },
        { "thousands are grouped", "1234567,5", 1000000, 2, 1, 12345675000, "1 234 567 р. 50 к.",
          "1 234 567,50", { topUp("1 234 467,50", "1 234 567,50") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.portalBalance) {
            ASSERT_TRUE(portal.setBalance(QStringLiteral("demo"), QString::fromUtf8(c.portalBalance)));
        }
        // Answers 500 instead of the page when no portal balance is given, so that case's check
        // fails.
        ASSERT_TRUE(portal.setFailure(QStringLiteral("/main.html"), 500, c.portalBalance ? 0 : -1));
        state.LastBalance = c.previous;
        state.WarnThreshold = c.threshold;
        state.WarnCounter = c.counter;
        window.balloons.clear();
        window.journal.clear();
        clock.now += 10;

        monitor->RefreshBalance();

        EXPECT_EQ(state.LastBalance, c.stored);
        EXPECT_EQ(window.label, WithUserSeparator(QString::fromUtf8(c.label)));
        const QString shown = WithUserSeparator(QString::fromUtf8(c.shown));
        // The status line and the tray hint both show the grouped amount, with different endings.
        EXPECT_EQ(window.status(), QStringLiteral("Баланс: ") + shown + QStringLiteral(" р."));
        EXPECT_EQ(window.hint, QStringLiteral("Баланс: ") + shown + QStringLiteral(" рублей"));
        EXPECT_EQ(window.balloons, c.balloons);
        // The refresh itself processes no messages: only the check's three points.
        EXPECT_EQ(window.entries(kProcess).size(), 3);
        EXPECT_EQ(state.WarnCounter, c.counter) << "only the tick moves the counter";
    }
}

} // namespace
