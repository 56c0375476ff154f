// The hand-off page opened by a real browser (Debian's chromium, headless): its script
// posts the portal's login form with exactly the login and password typed.

#include "portal/HandoffPage.h"
#include "DemoPortal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Fields = QList<QPair<QString, QString>>;

struct BrowserRun {
    bool fileExisted = false;
    mode_t mode = 0;
    int exitCode = -1;
    QString output;
};

// Loads the page the way the user's browser would and lets its script post the form.
// Runs to its end before returning, so the page is still there while it reads it.
bool RunChromium(const QUrl& page, BrowserRun& run)
{
    const QString path = page.toLocalFile();
    struct stat info {};
    run.fileExisted = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    run.mode = info.st_mode & 07777;

    QTemporaryDir profile;
    QProcess chromium;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), profile.path());
    chromium.setProcessEnvironment(environment);
    chromium.setProcessChannelMode(QProcess::MergedChannels);
    chromium.start(QStringLiteral("chromium"),
                   { QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                     QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--user-data-dir=") + profile.filePath(QStringLiteral("profile")),
                     // The demo portal's test CA is not in chromium's store (tests only).
                     QStringLiteral("--ignore-certificate-errors"),
                     QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom"),
                     page.toString() });
    if (!chromium.waitForStarted(20000))
        return false;
    chromium.waitForFinished(120000);
    run.exitCode = chromium.exitCode();
    run.output = QString::fromLocal8Bit(chromium.readAll());
    return true;
}

struct Credentials {
    const char* name;
    QString login;
    QString password;
};

} // namespace

class HandoffInBrowser : public ::testing::TestWithParam<Credentials> {
protected:
    static void SetUpTestSuite()
    {
        s_portal = new DemoPortal;
        if (!s_portal->start())
            s_startFailure = s_portal->diagnostics();
    }
    static void TearDownTestSuite()
    {
        delete s_portal;
        s_portal = nullptr;
    }
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(s_startFailure.isEmpty()) << s_startFailure.toStdString();
        ASSERT_TRUE(m_folder.isValid());
        s_portal->clearRequests();
    }

    static inline DemoPortal* s_portal = nullptr;
    static inline QString s_startFailure;
    QTemporaryDir m_folder;
};

TEST_P(HandoffInBrowser, PostsExactlyTheTypedLoginAndPassword)
{
    const Credentials& typed = GetParam();
    const QString folder = m_folder.path() + u'/';
    const QString pagePath = folder + QStringLiteral("main.html");

    BrowserRun run;
    bool started = false;
    OpenPortalInBrowser(folder, s_portal->baseUrl(), typed.login, typed.password,
                        [&](const QUrl& url) { return started = RunChromium(url, run); },
                        100);
    ASSERT_TRUE(started) << "chromium did not start";
    EXPECT_TRUE(run.fileExisted);
    EXPECT_EQ(run.mode, mode_t(0600)) << "the page is for the user alone while it exists";

    const QList<QJsonObject> posts = s_portal->requestsTo(QStringLiteral("/main.html"));
    ASSERT_EQ(posts.size(), 1) << run.output.toStdString();
    EXPECT_EQ(posts[0].value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    const Fields expected { { QStringLiteral("Lang"), QStringLiteral("2") },
                            { QStringLiteral("oper_user"), typed.login },
                            { QStringLiteral("passwd"), typed.password } };
    EXPECT_EQ(DemoPortal::fields(posts[0]), expected);

    QDeadlineTimer deadline(20000);
    while (QFile::exists(pagePath) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QFile::exists(pagePath)) << "the page is deleted afterwards";
}

// Browsers send every line break of a form value as CR LF, so the line breaks below are
// typed as CR LF pairs: what arrives is then exactly what was typed.
INSTANTIATE_TEST_SUITE_P(
    Passwords, HandoffInBrowser,
    ::testing::Values(
        Credentials { "Plain", QStringLiteral("demo"), QStringLiteral("demo123") },
        Credentials { "EmptyPassword", QStringLiteral("demo"), QString() },
        Credentials { "EmptyLogin", QString(), QStringLiteral("x") },
        Credentials { "Quotes", QStringLiteral("o'neil"), QStringLiteral("say \"hi\" it's") },
        Credentials { "Backslashes", QStringLiteral("demo"), QStringLiteral("C:\\dir\\ \\u0041 \\\" \\") },
        Credentials { "ScriptEnd", QStringLiteral("</script>"), QStringLiteral("</script><script>document.forms[0].passwd.value='x'</script>") },
        Credentials { "AngleBracketsAmpersands", QStringLiteral("a&b"), QStringLiteral("<b>&amp;&lt;&#34;</b> & <") },
        Credentials { "LineBreaks", QStringLiteral("demo"), QStringLiteral("one\r\ntwo\r\n") },
        Credentials { "Cyrillic", QStringLiteral("абонент"), QStringLiteral("ПарольЁё") },
        Credentials { "BeyondBasicPlane", QStringLiteral("demo"), QStringLiteral("😀𝄞x") },
        Credentials { "AllAtOnce", QStringLiteral("Логин\"'"),
                      QStringLiteral("\"'\\</script><&>\r\nПароль😀 +=%20;") }),
    [](const ::testing::TestParamInfo<Credentials>& info) { return std::string(info.param.name); });
