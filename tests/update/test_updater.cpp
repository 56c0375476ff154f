// The update check against a real HTTP server on loopback (tests/update/update_server.py)
// serving an update folder, with executables signed at test time by a test publisher.
// The real HTTP client, the real signature check and real files in a program folder; only
// the running program's version is given by the test.

#include "SigningKeys.h"
#include "TestSupport.h"
#include "monitor/BalanceMonitor.h"
#include "monitor/HttpClient.h"
#include "update/Updater.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

const QString kChecking = QStringLiteral("Проверка обновления...");
const QString kNotNeeded = QStringLiteral("Обновление не требуется.");
const QString kFailed = QStringLiteral("Ошибка обновления :(");
const QString kUpdated = QStringLiteral("Программа обновилась.");
const QString kEvents = QStringLiteral("events");

const QString kServerFolder = QStringLiteral("files/soft/my/Saldomon/");
const QString kExecutablePath = QStringLiteral("/files/soft/my/Saldomon/Saldomon");
const QString kVersionPath = QStringLiteral("/files/soft/my/Saldomon/version.txt");

const QString kRunningVersion = QStringLiteral("1.0.1.23");
const QString kOfferedVersion = QStringLiteral("1.0.1.24");

// The status line, recording status texts and message processing in one journal.
class RecordingStatus : public StatusLine {
public:
    QStringList journal;

    void setStatus(const QString& text) override
    {
        m_text = text;
        journal << text;
    }
    QString status() const override { return m_text; }
    void processEvents() override { journal << kEvents; }

private:
    QString m_text;
};

QByteArray versionFile(const QString& version, qint64 size)
{
    return version.toUtf8() + "\r\n" + QByteArray::number(size) + "\r\n";
}

class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_keys = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_keys->isValid());
        s_publisher = MakeTestPublisher(s_keys->path(), QStringLiteral("publisher"));
        s_impostor = MakeTestPublisher(s_keys->path(), QStringLiteral("impostor"));
        ASSERT_FALSE(s_publisher.cert.isEmpty());
        ASSERT_FALSE(s_impostor.cert.isEmpty());

        s_oldProgram = QByteArray("\x7f" "ELF old program\n", 17).repeated(100);
        s_newProgram = QByteArray("\x7f" "ELF new program\r\n\0", 19).repeated(1000);
        s_signedNew = sign(s_newProgram, s_publisher);
        ASSERT_FALSE(s_signedNew.isEmpty());
    }

    static void TearDownTestSuite() { s_keys.reset(); }

    static QByteArray sign(const QByteArray& bytes, const TestPublisher& publisher)
    {
        const QString in = QDir(s_keys->path()).filePath(QStringLiteral("to-sign"));
        const QString out = QDir(s_keys->path()).filePath(QStringLiteral("signed"));
        EXPECT_TRUE(WriteBytes(in, bytes));
        QString output;
        EXPECT_TRUE(SignWithScript(publisher, in, out, &output)) << output.toStdString();
        const QByteArray result = ReadBytes(out);
        QFile::remove(out);
        return result;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_serverRoot.isValid());
        ASSERT_TRUE(m_programDir.isValid());
        ASSERT_TRUE(QDir(m_serverRoot.path()).mkpath(kServerFolder));
        useProgramFolder(m_programDir.path(), QStringLiteral("Saldomon"));
    }

    // The folder the program runs from, holding the running executable under that name.
    void useProgramFolder(const QString& folder, const QString& runningName)
    {
        m_folder = QDir(folder).absolutePath() + QLatin1Char('/');
        m_running = m_folder + runningName;
        ASSERT_TRUE(WriteBytes(m_running, s_oldProgram));
        ASSERT_EQ(::chmod(QFile::encodeName(m_running).constData(), 0755), 0);
    }

    void startServer(const QStringList& extra = {})
    {
        ASSERT_TRUE(m_server.start(QStringLiteral("/usr/bin/python3"),
                                   QStringList { SourcePath(QStringLiteral("tests/update/update_server.py")),
                                                 QStringLiteral("--root"), m_serverRoot.path() }
                                       + extra))
            << m_server.diagnostics().toStdString();
        m_base = QStringLiteral("http://127.0.0.1:%1").arg(m_server.port());
    }

    void serve(const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(WriteBytes(QDir(m_serverRoot.path()).filePath(kServerFolder + name), bytes));
    }

    // Offers an executable: the version file names it with its true size unless told otherwise.
    void offer(const QByteArray& executable, const QString& version = kOfferedVersion, qint64 size = -1)
    {
        serve(QStringLiteral("Saldomon"), executable);
        serve(QStringLiteral("version.txt"), versionFile(version, size < 0 ? executable.size() : size));
    }

    std::unique_ptr<Updater> makeUpdater(const QString& certPath)
    {
        UpdaterConfig config { m_folder, m_running, m_base, certPath };
        return std::make_unique<Updater>(m_http, m_state, m_status, config, [this](const QString& path) {
            m_versionAskedFor << path;
            return m_runningVersion;
        });
    }

    void check(const QString& certPath = s_publisher.cert) { makeUpdater(certPath)->CheckForUpdate(); }

    QString local(const QString& name) const { return m_folder + name; }
    bool exists(const QString& name) const { return QFileInfo::exists(local(name)); }
    QByteArray bytesOf(const QString& name) const { return ReadBytes(local(name)); }

    // The paths requested so far. A last request of the test's own marks the end, and
    // every request is logged when it arrives, before its answer, so none can be missing.
    QStringList requestedPaths()
    {
        HttpClient own;
        try {
            own.get(m_base + QStringLiteral("/end-of-test-requests"));
        } catch (const HttpError&) {
        }
        return collectRequests(QStringLiteral("/end-of-test-requests"));
    }

    QStringList collectRequests(const QString& until)
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            for (const QString& line : m_server.outputLines()) {
                const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
                m_records << record;
                if (record.value(QStringLiteral("event")).toString() != QStringLiteral("request"))
                    continue;
                const QString path = record.value(QStringLiteral("path")).toString();
                if (path == until) {
                    QStringList paths;
                    paths.swap(m_requests);
                    return paths;
                }
                m_requests << path;
            }
        }
        ADD_FAILURE() << "request log incomplete: " << m_server.diagnostics().toStdString();
        return {};
    }

    // The first "answered" record of a path, waited for.
    QJsonObject answerTo(const QString& path)
    {
        QDeadlineTimer deadline(20000);
        for (;;) {
            for (const QJsonObject& record : m_records) {
                if (record.value(QStringLiteral("event")).toString() == QStringLiteral("answered")
                    && record.value(QStringLiteral("path")).toString() == path)
                    return record;
            }
            if (deadline.hasExpired())
                break;
            for (const QString& line : m_server.outputLines())
                m_records << QJsonDocument::fromJson(line.toUtf8()).object();
        }
        ADD_FAILURE() << "no answer logged for " << path.toStdString();
        return {};
    }

    void expectNothingInstalled()
    {
        EXPECT_EQ(bytesOf(QStringLiteral("Saldomon")), s_oldProgram);
        EXPECT_FALSE(exists(QStringLiteral("Saldomon.delete_on_reboot")));
    }

    static inline std::unique_ptr<QTemporaryDir> s_keys;
    static inline TestPublisher s_publisher;
    static inline TestPublisher s_impostor;
    static inline QByteArray s_oldProgram;
    static inline QByteArray s_newProgram;
    static inline QByteArray s_signedNew;

    QTemporaryDir m_serverRoot;
    QTemporaryDir m_programDir;
    ServerProcess m_server;
    QString m_base;
    QString m_folder;
    QString m_running;
    QString m_runningVersion = kRunningVersion;
    QStringList m_versionAskedFor;
    HttpClient m_http;
    RunState m_state;
    RecordingStatus m_status;
    QStringList m_requests;
    QList<QJsonObject> m_records;
};

TEST_F(UpdaterTest, UrlsOfTheUpdateServer)
{
    m_base = QStringLiteral("http://update.example");
    auto updater = makeUpdater(s_publisher.cert);
    EXPECT_EQ(updater->versionFileUrl(), QStringLiteral("http://update.example/files/soft/my/Saldomon/version.txt"));
    EXPECT_EQ(updater->executableUrl(), QStringLiteral("http://update.example/files/soft/my/Saldomon/Saldomon"));
}

TEST_F(UpdaterTest, GoodUpdateIsInstalledAndTheNextRunCleansUp)
{
    startServer();
    offer(s_signedNew);
    check();

    EXPECT_EQ(m_status.journal,
              QStringList({ kChecking, kEvents, kEvents, kEvents, kEvents, kUpdated, kEvents }));
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath, kExecutablePath }));
    EXPECT_EQ(m_state.UpdateSize, s_signedNew.size());
    EXPECT_EQ(m_versionAskedFor, QStringList({ m_running }));
    // The new bytes, signature included, executable for the owner.
    EXPECT_EQ(bytesOf(QStringLiteral("Saldomon")), s_signedNew);
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("Saldomon"))).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(bytesOf(QStringLiteral("Saldomon.delete_on_reboot")), s_oldProgram);
    EXPECT_EQ(bytesOf(QStringLiteral("Saldomon.tmp")), s_signedNew);
    EXPECT_EQ(bytesOf(QStringLiteral("version.txt")), versionFile(kOfferedVersion, s_signedNew.size()));

    // The next run starts the new program: it finds nothing to do and removes the leftovers.
    m_state = RunState();
    m_status.journal.clear();
    m_runningVersion = kOfferedVersion;
    check();
    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents, kNotNeeded, kEvents }));
    EXPECT_FALSE(exists(QStringLiteral("Saldomon.delete_on_reboot")));
    EXPECT_FALSE(exists(QStringLiteral("Saldomon.tmp")));
    EXPECT_EQ(bytesOf(QStringLiteral("Saldomon")), s_signedNew);
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath }));
}

TEST_F(UpdaterTest, SameVersionNeedsNoUpdate)
{
    startServer();
    offer(s_signedNew, kRunningVersion);
    check();
    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents, kNotNeeded, kEvents }));
    EXPECT_EQ(m_state.UpdateSize, s_signedNew.size()); // no further check in this run
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath }));
    expectNothingInstalled();
    EXPECT_FALSE(exists(QStringLiteral("Saldomon.tmp")));
}

TEST_F(UpdaterTest, EmptyOfferedVersionNeedsNoUpdate)
{
    startServer();
    serve(QStringLiteral("version.txt"), "\r\n555\r\n");
    check();
    EXPECT_EQ(m_status.status(), kNotNeeded);
    EXPECT_EQ(m_state.UpdateSize, 555);
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath }));
}

TEST_F(UpdaterTest, VersionsAreComparedExactly)
{
    startServer();
    const QString differing[] = { kRunningVersion + QLatin1Char(' '), QLatin1Char(' ') + kRunningVersion,
                                  QStringLiteral("1.0.1.023"), QStringLiteral("1.0.1.2") };
    for (const QString& offered : differing) {
        SCOPED_TRACE(offered.toStdString());
        m_state = RunState();
        offer(s_signedNew, offered);
        check();
        EXPECT_EQ(m_status.status(), kUpdated);
        EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath, kExecutablePath }));
        // Back to the old program for the next case.
        ASSERT_TRUE(WriteBytes(m_running, s_oldProgram));
    }
}

TEST_F(UpdaterTest, OneLineVersionFileLeavesTheSizeAtZeroAndInstallsNothing)
{
    startServer();
    serve(QStringLiteral("Saldomon"), s_signedNew);
    serve(QStringLiteral("version.txt"), kOfferedVersion.toUtf8() + "\r\n");
    check();
    EXPECT_EQ(m_state.UpdateSize, 0); // the next tick checks again
    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents, kEvents, kEvents, kEvents }));
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath, kExecutablePath }));
    expectNothingInstalled();
}

TEST_F(UpdaterTest, SizeWordThatIsNotAWholeNumberFailsButIsStored)
{
    startServer();
    serve(QStringLiteral("Saldomon"), s_signedNew);
    serve(QStringLiteral("version.txt"), kOfferedVersion.toUtf8() + "\r\n12abc\r\n");
    check();
    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents, kFailed, kEvents }));
    EXPECT_EQ(m_state.UpdateSize, 12); // no further check in this run
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath }));
    expectNothingInstalled();
}

TEST_F(UpdaterTest, ExecutableOfAnotherSizeIsNotInstalled)
{
    startServer();
    offer(s_signedNew, kOfferedVersion, s_signedNew.size() + 1); // one byte short of the announced size
    check();
    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents, kEvents, kEvents, kEvents }));
    EXPECT_EQ(m_status.status(), kChecking);
    EXPECT_EQ(m_state.UpdateSize, s_signedNew.size() + 1);
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath, kExecutablePath }));
    expectNothingInstalled();
    // It stays until the clean-up of the next check.
    EXPECT_EQ(bytesOf(QStringLiteral("Saldomon.tmp")), s_signedNew);
}

TEST_F(UpdaterTest, AnswerLargerThanAnnouncedIsCutOff)
{
    startServer({ QStringLiteral("--endless"), kExecutablePath });
    const qint64 announced = 100000;
    serve(QStringLiteral("version.txt"), versionFile(kOfferedVersion, announced));
    check();
    // The server tells whether its endless answer was taken whole or abandoned by us.
    const QJsonObject answer = answerTo(kExecutablePath);
    EXPECT_FALSE(answer.value(QStringLiteral("complete")).toBool(true));
    EXPECT_LT(answer.value(QStringLiteral("sent")).toDouble(), 64.0 * 1024 * 1024);
    EXPECT_EQ(m_status.status(), kChecking);
    EXPECT_EQ(m_state.UpdateSize, announced);
    expectNothingInstalled();
    EXPECT_FALSE(exists(QStringLiteral("Saldomon.tmp")));
}

TEST_F(UpdaterTest, FilesWithoutThePublishersSignatureAreRemovedAndNotInstalled)
{
    startServer();
    QByteArray flipped = s_signedNew;
    flipped[100] = char(flipped[100] ^ 0x01);
    const qsizetype signatureLength = s_signedNew.size() - s_newProgram.size() - 12;
    const QByteArray signature = s_signedNew.mid(s_newProgram.size(), signatureLength);
    const QByteArray truncated = s_newProgram + signature.left(signatureLength - 1)
        + SignatureTrailer(quint32(signatureLength - 1));
    const QByteArray byImpostor = sign(s_newProgram, s_impostor);

    const struct {
        const char* name;
        QByteArray executable;
        QString cert;
    } cases[] = {
        { "unsigned", s_newProgram, s_publisher.cert },
        { "one byte flipped", flipped, s_publisher.cert },
        { "signed by another key with the same subject", byImpostor, s_publisher.cert },
        { "truncated signature", truncated, s_publisher.cert },
        { "no publisher certificate configured", s_signedNew, QString() },
        { "publisher certificate missing", s_signedNew, s_keys->filePath(QStringLiteral("missing.pem")) },
        { "another publisher configured", s_signedNew, s_impostor.cert },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_state = RunState();
        m_status.journal.clear();
        offer(c.executable);
        check(c.cert);
        EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents, kEvents, kEvents, kFailed, kEvents }));
        EXPECT_EQ(m_state.UpdateSize, c.executable.size());
        EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath, kExecutablePath }));
        expectNothingInstalled();
        EXPECT_FALSE(exists(QStringLiteral("Saldomon.tmp")));
    }
}

TEST_F(UpdaterTest, VersionFileThatCannotBeFetchedIsTriedAgainLater)
{
    startServer();
    // Leftovers of an earlier install go even when the server has nothing.
    ASSERT_TRUE(WriteBytes(local(QStringLiteral("Saldomon.delete_on_reboot")), "previous"));
    ASSERT_TRUE(WriteBytes(local(QStringLiteral("Saldomon.tmp")), "download"));
    ASSERT_TRUE(WriteBytes(local(QStringLiteral("version.txt")), "1.0.0.1\r\n5\r\n"));
    check();
    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents }));
    EXPECT_EQ(m_state.UpdateSize, 0);
    EXPECT_FALSE(exists(QStringLiteral("Saldomon.delete_on_reboot")));
    EXPECT_FALSE(exists(QStringLiteral("Saldomon.tmp")));
    EXPECT_EQ(bytesOf(QStringLiteral("version.txt")), QByteArray("1.0.0.1\r\n5\r\n")); // not overwritten
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath }));

    // The next tick's check finds it.
    offer(s_signedNew);
    check();
    EXPECT_EQ(m_status.status(), kUpdated);

    // A server that is gone: the same quiet end.
    m_server.stop();
    m_state = RunState();
    m_status.journal.clear();
    check();
    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents }));
    EXPECT_EQ(m_state.UpdateSize, 0);
}

TEST_F(UpdaterTest, VersionFileIsReadUpTo64KiB)
{
    startServer();
    QByteArray padded = versionFile(kRunningVersion, 77);
    padded.append(QByteArray(64 * 1024 - padded.size(), '\n'));
    serve(QStringLiteral("version.txt"), padded);
    check();
    EXPECT_EQ(m_status.status(), kNotNeeded);
    EXPECT_EQ(m_state.UpdateSize, 77);

    m_state = RunState();
    serve(QStringLiteral("version.txt"), padded + "\n");
    QFile::remove(local(QStringLiteral("version.txt")));
    check();
    EXPECT_EQ(m_status.status(), kChecking);
    EXPECT_EQ(m_state.UpdateSize, 0);
    EXPECT_FALSE(exists(QStringLiteral("version.txt")));
}

TEST_F(UpdaterTest, ProgramUnderAnotherNameCannotBeReplaced)
{
    ASSERT_TRUE(QFile::remove(m_running));
    useProgramFolder(m_programDir.path(), QStringLiteral("my-balance"));
    startServer();
    offer(s_signedNew);
    check();
    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents, kEvents, kEvents, kFailed, kEvents }));
    EXPECT_EQ(m_versionAskedFor, QStringList({ m_running }));
    // Nothing removed, nothing installed.
    EXPECT_EQ(bytesOf(QStringLiteral("my-balance")), s_oldProgram);
    EXPECT_EQ(bytesOf(QStringLiteral("Saldomon.tmp")), s_signedNew);
    EXPECT_FALSE(exists(QStringLiteral("Saldomon")));
    EXPECT_FALSE(exists(QStringLiteral("Saldomon.delete_on_reboot")));
}

// A folder that has room for the download but not for a second copy of it: the copy into
// place fails for real (no space left) after the running program was moved aside.
// Uses a small tmpfs mount, so it runs as root only.
TEST_F(UpdaterTest, FailedCopyPutsThePreviousProgramBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString mountPoint = m_programDir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const QByteArray mountPath = QFile::encodeName(mountPoint);
    ASSERT_EQ(::mount("tmpfs", mountPath.constData(), "tmpfs", 0, "size=1m"), 0) << strerror(errno);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount { mountPath };

    QByteArray large;
    for (int i = 0; large.size() < 600 * 1024; ++i)
        large.append(QByteArray::number(i)).append('\n');
    const QByteArray signedLarge = sign(large, s_publisher);
    useProgramFolder(mountPoint, QStringLiteral("Saldomon"));
    startServer();
    offer(signedLarge);
    check();

    EXPECT_EQ(m_status.journal, QStringList({ kChecking, kEvents, kEvents, kEvents, kEvents, kFailed, kEvents }));
    EXPECT_EQ(m_state.UpdateSize, signedLarge.size());
    expectNothingInstalled();
    EXPECT_TRUE(QFileInfo(local(QStringLiteral("Saldomon"))).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(bytesOf(QStringLiteral("Saldomon.tmp")), signedLarge);
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden),
              QStringList({ "Saldomon", "Saldomon.tmp", "version.txt" }));
}

TEST_F(UpdaterTest, DownloadFileNamesTheLocalFile)
{
    startServer();
    serve(QStringLiteral("version.txt"), "v\n1\n");
    serve(QStringLiteral("Saldomon"), "12345");
    ASSERT_TRUE(QDir(m_serverRoot.path()).mkpath(QStringLiteral("other")));
    ASSERT_TRUE(WriteBytes(m_serverRoot.filePath(QStringLiteral("other/read.me.txt")), "readme"));
    auto updater = makeUpdater(s_publisher.cert);

    EXPECT_TRUE(updater->DownloadFile(updater->versionFileUrl()));
    EXPECT_EQ(bytesOf(QStringLiteral("version.txt")), QByteArray("v\n1\n"));
    m_state.UpdateSize = 5;
    EXPECT_TRUE(updater->DownloadFile(updater->executableUrl()));
    EXPECT_EQ(bytesOf(QStringLiteral("Saldomon.tmp")), QByteArray("12345"));
    // Any other http URL: the name and extension of its last segment.
    EXPECT_TRUE(updater->DownloadFile(m_base + QStringLiteral("/other/read.me.txt?x=1")));
    EXPECT_EQ(bytesOf(QStringLiteral("read.me.txt")), QByteArray("readme"));
    EXPECT_EQ(m_status.journal, QStringList({ kEvents, kEvents, kEvents }));
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath, kExecutablePath, QStringLiteral("/other/read.me.txt") }));

    // Names are chosen by the whole URL as passed: another spelling is just another URL.
    serve(QStringLiteral("version.TXT"), "upper");
    EXPECT_TRUE(updater->DownloadFile(m_base + QStringLiteral("/files/soft/my/Saldomon/version.TXT")));
    EXPECT_EQ(bytesOf(QStringLiteral("version.TXT")), QByteArray("upper"));
    EXPECT_EQ(bytesOf(QStringLiteral("version.txt")), QByteArray("v\n1\n"));
    requestedPaths();
}

TEST_F(UpdaterTest, DownloadFileWritesNothingOnFailure)
{
    startServer();
    ASSERT_TRUE(WriteBytes(local(QStringLiteral("version.txt")), "kept"));
    serve(QStringLiteral("Saldomon"), "123456");
    auto updater = makeUpdater(s_publisher.cert);

    EXPECT_FALSE(updater->DownloadFile(updater->versionFileUrl())); // 404
    EXPECT_EQ(bytesOf(QStringLiteral("version.txt")), QByteArray("kept"));
    m_state.UpdateSize = 5; // the answer is one byte over
    EXPECT_FALSE(updater->DownloadFile(updater->executableUrl()));
    EXPECT_FALSE(exists(QStringLiteral("Saldomon.tmp")));
    EXPECT_EQ(requestedPaths(), QStringList({ kVersionPath, kExecutablePath }));

    // Not http and not one of the two: no local name, no request, no file.
    const QString ftp = QStringLiteral("ftp://127.0.0.1:%1/files/soft/my/Saldomon/version.txt").arg(m_server.port());
    EXPECT_FALSE(updater->DownloadFile(ftp));
    EXPECT_FALSE(updater->DownloadFile(m_base + QStringLiteral("/")));
    EXPECT_EQ(requestedPaths(), QStringList());
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList({ "Saldomon", "version.txt" }));
}

// Minimal window for the check timer's tick.
class TickWindow : public BalanceView, public CheckTimer, public Clock {
public:
    bool autoUpdate = false;
    QString login() const override { return QStringLiteral("demo"); }
    QString password() const override { return QStringLiteral("demo123"); }
    bool autoUpdateChecked() const override { return autoUpdate; }
    void setBalanceLabel(const QString&) override {}
    void setTrayHint(const QString&) override {}
    void showBalloon(const QString&, int) override {}
    std::int64_t interval() const override { return m_interval; }
    void setInterval(std::int64_t ms) override { m_interval = ms; }
    void restart(std::int64_t ms) override { m_interval = ms; }
    std::int64_t localSeconds() const override { return 1700000000; }
    QDate today() const override { return QDate(2024, 1, 1); }

private:
    std::int64_t m_interval = 5000;
};

// The tick asks the update server only with the box checked and only until a version file
// was read in this run. The portal is unreachable here; its failure is the monitor's matter.
TEST_F(UpdaterTest, TickChecksOnlyWhenAutoUpdateIsOnAndNoVersionFileWasRead)
{
    startServer();
    offer(s_signedNew, kRunningVersion);
    TickWindow window;
    BalanceMonitor monitor(m_http, m_state, m_status, window, window, m_folder, m_base + QStringLiteral("/portal"));
    auto updater = makeUpdater(s_publisher.cert);
    auto tick = [&] { monitor.Timer1Timer(window, [&] { updater->CheckForUpdate(); }); };

    window.autoUpdate = false;
    tick();
    tick();
    EXPECT_FALSE(requestedPaths().contains(kVersionPath));

    window.autoUpdate = true;
    tick();
    EXPECT_EQ(m_state.UpdateSize, s_signedNew.size());
    tick();
    EXPECT_EQ(requestedPaths().count(kVersionPath), 1);
}

} // namespace
