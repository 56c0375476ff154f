// The page handed to the system's handler for HTML files, the way the window does it:
// QDesktopServices, then xdg-open, then the desktop's default application for text/html.
// The default application here is a small script that notes the page's mode and loads it
// in chromium (headless), whose form post then reaches the demo portal.
// Runs in the desktop test session (fresh XDG folders, an X display).

#include "portal/HandoffPage.h"

#include "DemoPortal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool WriteTextFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return file.flush();
}

template <typename Condition>
bool SpinUntil(Condition condition, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return true;
}

} // namespace

TEST(HandoffThroughTheDesktop, SystemHandlerOpensThePageAndTheFormIsPosted)
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (dataHome.isEmpty() || configHome.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the desktop test session (tests/support/with-session desktop)";
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        GTEST_SKIP() << "chromium and xdg-utils are needed (scripts/install-deps installs them)";

    DemoPortal portal;
    ASSERT_TRUE(portal.start()) << portal.diagnostics().toStdString();

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString record = work.filePath(QStringLiteral("record.txt"));
    const QString done = work.filePath(QStringLiteral("done"));
    const QString browser = work.filePath(QStringLiteral("browser.sh"));
    ASSERT_TRUE(WriteTextFile(browser,
        QStringLiteral("#!/bin/sh\n"
                       "# Notes the page's mode while it exists, then loads it.\n"
                       "stat -c '%a %n' \"$1\" > '%1'\n"
                       "HOME='%3' chromium --headless --no-sandbox --disable-gpu --disable-background-networking \\\n"
                       "  --disable-component-update --disable-sync --no-first-run --user-data-dir='%3/profile' \\\n"
                       "  --ignore-certificate-errors --virtual-time-budget=10000 --dump-dom \"file://$1\" >/dev/null 2>&1\n"
                       "touch '%2'\n")
            .arg(record, done, work.path())));
    ASSERT_TRUE(QFile(browser).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    ASSERT_TRUE(QDir().mkpath(dataHome + QStringLiteral("/applications")));
    ASSERT_TRUE(WriteTextFile(dataHome + QStringLiteral("/applications/saldomon-test-browser.desktop"),
                              QStringLiteral("[Desktop Entry]\nType=Application\nName=Test browser\n"
                                             "Exec=%1 %f\nMimeType=text/html;\n")
                                  .arg(browser)));
    ASSERT_TRUE(QDir().mkpath(configHome));
    ASSERT_TRUE(WriteTextFile(configHome + QStringLiteral("/mimeapps.list"),
                              QStringLiteral("[Default Applications]\ntext/html=saldomon-test-browser.desktop\n")));

    QTemporaryDir programFolder;
    ASSERT_TRUE(programFolder.isValid());
    const QString pagePath = programFolder.path() + QStringLiteral("/main.html");
    const QString password = QStringLiteral("\"'\\</script><&>\r\nПароль😀");
    // The page stays long enough for a slow start of the handler; its deletion on time is
    // checked by the other hand-off tests.
    OpenPortalInBrowser(programFolder.path() + u'/', portal.baseUrl(), QStringLiteral("demo"), password,
                        SystemUrlOpener(), 120000);

    ASSERT_TRUE(SpinUntil([&] { return QFile::exists(done); }, 120000)) << "the handler did not run";
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()).trimmed(), QStringLiteral("600 ") + pagePath);

    const QList<QJsonObject> posts = portal.requestsTo(QStringLiteral("/main.html"));
    ASSERT_EQ(posts.size(), 1);
    const QList<QPair<QString, QString>> expected { { QStringLiteral("Lang"), QStringLiteral("2") },
                                                    { QStringLiteral("oper_user"), QStringLiteral("demo") },
                                                    { QStringLiteral("passwd"), password } };
    EXPECT_EQ(DemoPortal::fields(posts[0]), expected);
}
