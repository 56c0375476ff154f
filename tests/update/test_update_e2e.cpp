// The whole self-update with the real program in a real X session: the demo portal serves
// a signed newer build of the program over plain HTTP; the program, started with
// auto-update on, replaces itself at its first check-timer tick; the new file then starts
// and shows the new version in its caption, and its own first tick removes the leftovers.

#include "DemoPortal.h"
#include "SigningKeys.h"
#include "platform/FileVersion.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kNewVersion = QStringLiteral("9.8.7.6");
const QString kExecutableUrlPath = QStringLiteral("/files/soft/my/Saldomon/Saldomon");
const QString kVersionUrlPath = QStringLiteral("/files/soft/my/Saldomon/version.txt");

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Polls until the condition holds or the time is up (a bound on waiting, not a measure).
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
    return true;
}

// The titles of the top-level windows of a process, as the X server holds them.
QStringList windowTitles(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid) });
    search.waitForFinished(10000);
    QStringList titles;
    for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        QProcess name;
        name.start(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), QString::fromLatin1(id.trimmed()) });
        name.waitForFinished(10000);
        titles << QString::fromUtf8(name.readAllStandardOutput()).trimmed();
    }
    return titles;
}

class RunningProgram {
public:
    ~RunningProgram() { stop(); }

    bool start(const QString& program, const QString& workingDir)
    {
        m_process.setProgram(program);
        m_process.setWorkingDirectory(workingDir);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString output() { return QString::fromUtf8(m_process.readAll()); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

private:
    QProcess m_process;
};

// A copy of the program whose version section names another FileVersion; every other byte
// stays where it was.
bool MakeNewerBuild(const QString& original, const QString& out, const QString& workDir, QString* error)
{
    const QString oldSection = QDir(workDir).filePath(QStringLiteral("version-section.old"));
    const QString newSection = QDir(workDir).filePath(QStringLiteral("version-section.new"));
    if (!RunProgram(QStringLiteral("objcopy"),
                    { QStringLiteral("--dump-section"), QStringLiteral(".saldomon_version=") + oldSection,
                      original, QDir(workDir).filePath(QStringLiteral("dump-scratch")) },
                    error))
        return false;
    QByteArray section = ReadBytes(oldSection);
    const QByteArray record = "FileVersion=" + kNewVersion.toLatin1();
    const qsizetype at = section.indexOf("FileVersion=");
    if (at < 0) {
        *error = QStringLiteral("no FileVersion record in the version section");
        return false;
    }
    qsizetype end = section.indexOf('\0', at);
    if (end < 0 || end - at < record.size()) {
        *error = QStringLiteral("FileVersion record too short for the new version");
        return false;
    }
    section.replace(at, end - at, record + QByteArray(end - at - record.size(), '\0'));
    return WriteBytes(newSection, section)
        && RunProgram(QStringLiteral("objcopy"),
                      { QStringLiteral("--update-section"), QStringLiteral(".saldomon_version=") + newSection,
                        original, out },
                      error);
}

TEST(UpdateEndToEnd, ProgramReplacesItselfWithTheSignedNewerBuild)
{
    ASSERT_FALSE(qgetenv("DISPLAY").isEmpty()) << "runs inside tests/support/with-session desktop";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString keys = root.filePath(QStringLiteral("keys"));
    const QString served = root.filePath(QStringLiteral("update-server"));
    const QString folder = root.filePath(QStringLiteral("program")) + QLatin1Char('/');
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    for (const QString& dir : { keys, served + QStringLiteral("/files/soft/my/Saldomon"), folder, elsewhere })
        ASSERT_TRUE(QDir().mkpath(dir));

    // The program as built, and a signed copy of it that calls itself newer.
    const QString built = QStringLiteral(SALDOMON_EXECUTABLE);
    const QString installed = folder + QStringLiteral("Saldomon");
    ASSERT_TRUE(QFile::copy(built, installed));
    const QByteArray originalBytes = ReadBytes(installed);
    const QString runningVersion = QString::fromStdString(platform::GetFileVersionString(native(installed)));
    ASSERT_FALSE(runningVersion.isEmpty());
    ASSERT_NE(runningVersion, kNewVersion);

    const TestPublisher publisher = MakeTestPublisher(keys, QStringLiteral("publisher"));
    ASSERT_FALSE(publisher.cert.isEmpty());
    const QString newer = QDir(keys).filePath(QStringLiteral("Saldomon-newer"));
    QString error;
    ASSERT_TRUE(MakeNewerBuild(built, newer, keys, &error)) << error.toStdString();
    ASSERT_EQ(QString::fromStdString(platform::GetFileVersionString(native(newer))), kNewVersion);
    const QString signedNewer = served + kExecutableUrlPath;
    ASSERT_TRUE(SignWithScript(publisher, newer, signedNewer, &error)) << error.toStdString();
    const QByteArray newBytes = ReadBytes(signedNewer);
    ASSERT_TRUE(WriteBytes(served + kVersionUrlPath,
                           kNewVersion.toLatin1() + "\r\n" + QByteArray::number(newBytes.size()) + "\r\n"));

    DemoPortalOptions options;
    options.plainRoot = served;
    DemoPortal portal;
    ASSERT_TRUE(portal.start(options)) << portal.diagnostics().toStdString();

    const QByteArray settings = QByteArray("[Настройки]\r\nЛогин=demo\r\nАвтоОбновление=1\r\n")
        + "[Подключение]\r\n"
        + "АдресПортала=" + portal.baseUrl().toUtf8() + "\r\n"
        + "ДоверенныеСертификаты=" + portal.caPath().toUtf8() + "\r\n"
        + "АдресОбновлений=" + portal.plainBaseUrl().toUtf8() + "\r\n"
        + "СертификатИздателя=" + publisher.cert.toUtf8() + "\r\n";
    ASSERT_TRUE(WriteBytes(folder + QStringLiteral("settings.ini"), settings));

    // Started from another current folder: everything must still land in the program's.
    {
        RunningProgram first;
        ASSERT_TRUE(first.start(installed, elsewhere));
        const bool replaced = waitFor([&] {
            return QFileInfo::exists(folder + QStringLiteral("Saldomon.delete_on_reboot"))
                && ReadBytes(installed) == newBytes;
        }, 60000);
        ASSERT_TRUE(replaced) << first.output().toStdString() << portal.diagnostics().toStdString();
        EXPECT_TRUE(first.running()) << "the running program carries on unchanged";
        EXPECT_TRUE(windowTitles(first.pid()).filter(QStringLiteral("Версия ") + runningVersion).size() > 0);
    }
    EXPECT_TRUE(QFileInfo(installed).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("Saldomon.delete_on_reboot")), originalBytes);
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("Saldomon.tmp")), newBytes);
    EXPECT_EQ(portal.requestsTo(kVersionUrlPath).size(), 1);
    EXPECT_EQ(portal.requestsTo(kExecutableUrlPath).size(), 1);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // The new file runs, signature and all, and says which version it is.
    RunningProgram second;
    ASSERT_TRUE(second.start(installed, elsewhere));
    const QString suffix = QStringLiteral(".  Версия ") + kNewVersion;
    QStringList titles;
    const bool shown = waitFor([&] {
        titles = windowTitles(second.pid());
        for (const QString& title : titles)
            if (title.endsWith(suffix))
                return true;
        return false;
    }, 30000);
    EXPECT_TRUE(shown) << titles.join(QStringLiteral(" | ")).toStdString() << second.output().toStdString();

    // Its own first check finds nothing to do and clears what the install left.
    const bool cleaned = waitFor([&] {
        return !QFileInfo::exists(folder + QStringLiteral("Saldomon.delete_on_reboot"))
            && !QFileInfo::exists(folder + QStringLiteral("Saldomon.tmp"));
    }, 60000);
    EXPECT_TRUE(cleaned) << second.output().toStdString();
    EXPECT_EQ(ReadBytes(installed), newBytes);
    EXPECT_EQ(portal.requestsTo(kVersionUrlPath).size(), 2);
    EXPECT_EQ(portal.requestsTo(kExecutableUrlPath).size(), 1);
    second.stop();
}

} // namespace
