// The update check's decisions on a scripted update server, with real files in a program
// folder and a signature check the test decides: which version needs an update, what the
// version file's size word means, what a download of another size or an unreachable
// server leaves, the bounds of each request and when the tick asks. The same tests run on
// every system; the real signature check and the bytes on the wire: test_updater.cpp.

#include "Fakes.h"
#include "LogCapture.h"
#include "ScriptedTransport.h"
#include "SystemCharsets.h"

#include "http/HttpClient.h"
#include "MonitorFixture.h"
#include "platform/Paths.h"
#include "update/Updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using Lines = std::vector<std::string>;
using Paths = std::vector<std::string>;

const std::string kChecking = "status Проверка обновления...";
const std::string kNotNeeded = "status Обновление не требуется.";
const std::string kFailed = "status Ошибка обновления :(";
const std::string kUpdated = "status Программа обновилась.";
const std::string kProcess = "process";

const std::string kServerFolder = "/files/soft/my/Saldomon/";
const std::string kRunningVersion = "1.0.1.23";
const std::string kOfferedVersion = "1.0.1.24";
constexpr std::int64_t kMaxExecutable = 64 * 1024 * 1024;

// What the test's signature check accepts: bytes that end with this mark, with a
// publisher certificate configured.
const std::string kSignedMark = "\nsigned by the publisher";

std::string versionFile(const std::string& version, std::int64_t size)
{
    return version + "\r\n" + std::to_string(size) + "\r\n";
}

class UpdateLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_executableName = Utf8(platform::executableName());
        m_servedExecutable = Utf8(platform::updateExecutableName());
        m_servedVersionFile = Utf8(platform::updateVersionFileName());
        m_executablePath = kServerFolder + m_servedExecutable;
        m_versionPath = kServerFolder + m_servedVersionFile;
        WriteFile(local(m_executableName), m_oldProgram);
        transport.otherwise([this](const SentRequest& request) {
            const auto found = m_served.find(request.path);
            return found == m_served.end() ? Answer("Not found", "text/plain", 404)
                                           : Answer(found->second, "application/octet-stream");
        });
    }

    void serve(const std::string& name, const std::string& bytes) { m_served[kServerFolder + name] = bytes; }
    void offer(const std::string& executable, const std::string& version = kOfferedVersion, std::int64_t size = -1)
    {
        serve(m_servedExecutable, executable);
        serve(m_servedVersionFile, versionFile(version, size < 0 ? std::int64_t(executable.size()) : size));
    }

    std::unique_ptr<update::Updater> makeUpdater(const std::string& certPath = "publisher.pem")
    {
        update::UpdaterConfig config{m_folder.folder(), U(local(m_executableName)), u"http://update.example", U(certPath)};
        return std::make_unique<update::Updater>(
            http, state, window, config, [this](const std::u16string&) { return U(m_runningVersion); },
            [](std::string_view bytes, const std::u16string& cert, std::string* reason) {
                const bool good = !cert.empty() && bytes.ends_with(kSignedMark);
                if (!good && reason)
                    *reason = "not signed by the publisher";
                return good;
            });
    }

    // One check from a clean journal and request log.
    void check()
    {
        window.journal.clear();
        transport.clearSent();
        makeUpdater()->checkForUpdate();
    }

    Paths requestedPaths() const
    {
        Paths paths;
        for (const SentRequest& request : transport.sent)
            paths.push_back(request.path);
        return paths;
    }

    std::string local(const std::string& name) const { return m_folder.file(name); }
    bool exists(const std::string& name) const { return Exists(local(name)); }
    std::string bytesOf(const std::string& name) const
    {
        return exists(name) ? ReadFile(local(name)) : std::string("(missing)");
    }
    void expectNothingInstalled()
    {
        EXPECT_EQ(bytesOf(m_executableName), m_oldProgram);
        EXPECT_FALSE(exists("Saldomon.delete_on_reboot"));
    }

    TempDir m_folder;
    ScriptedTransport transport;
    HttpClient http{transport, SystemCharsets()};
    update::UpdateState state;
    FakeWindow window;
    std::map<std::string, std::string> m_served;
    std::string m_executableName;   // the program's own file
    std::string m_servedExecutable;  // its build's names on the update server
    std::string m_servedVersionFile;
    std::string m_versionPath;
    std::string m_executablePath;
    std::string m_runningVersion = kRunningVersion;
    const std::string m_oldProgram = "old program\n";
    const std::string m_signedNew = std::string(5000, 'n') + kSignedMark;
};

TEST_F(UpdateLogicTest, UrlsOfTheUpdateServer)
{
    auto updater = makeUpdater();
    // Each system's build has its own files in the one folder.
#ifdef _WIN32
    EXPECT_EQ(updater->versionFileUrl(), u"http://update.example/files/soft/my/Saldomon/version.txt");
    EXPECT_EQ(updater->executableUrl(), u"http://update.example/files/soft/my/Saldomon/Saldomon.exe");
#else
    EXPECT_EQ(updater->versionFileUrl(), u"http://update.example/files/soft/my/Saldomon/version-linux-amd64.txt");
    EXPECT_EQ(updater->executableUrl(), u"http://update.example/files/soft/my/Saldomon/Saldomon-linux-amd64");
#endif
}

TEST_F(UpdateLogicTest, SameVersionNeedsNoUpdate)
{
    offer(m_signedNew, kRunningVersion);
    check();
    EXPECT_EQ(window.journal, (Lines{kChecking, kProcess, kProcess, kNotNeeded, kProcess}));
    EXPECT_EQ(state.updateSize, std::int32_t(m_signedNew.size())); // no further check in this run
    EXPECT_EQ(requestedPaths(), Paths({m_versionPath}));
    expectNothingInstalled();
    EXPECT_FALSE(exists("Saldomon.tmp"));
}

TEST_F(UpdateLogicTest, EmptyOfferedVersionNeedsNoUpdate)
{
    serve(m_servedVersionFile, "\r\n555\r\n");
    check();
    EXPECT_EQ(window.status(), U(kNotNeeded.substr(7)));
    EXPECT_EQ(state.updateSize, 555);
    EXPECT_EQ(requestedPaths(), Paths({m_versionPath}));
}

TEST_F(UpdateLogicTest, VersionsAreComparedExactly)
{
    const std::string differing[] = {kRunningVersion + " ", " " + kRunningVersion, "1.0.1.023", "1.0.1.2"};
    for (const std::string& offered : differing) {
        SCOPED_TRACE(offered);
        state = update::UpdateState();
        offer(m_signedNew, offered);
        check();
        EXPECT_EQ(window.status(), U(kUpdated.substr(7)));
        EXPECT_EQ(requestedPaths(), Paths({m_versionPath, m_executablePath}));
        EXPECT_EQ(bytesOf(m_executableName), m_signedNew);
        EXPECT_EQ(bytesOf("Saldomon.delete_on_reboot"), m_oldProgram);
        // Back to the old program for the next case.
        WriteFile(local(m_executableName), m_oldProgram);
    }
}

TEST_F(UpdateLogicTest, OneLineVersionFileLeavesTheSizeAtZeroAndInstallsNothing)
{
    serve(m_servedExecutable, m_signedNew);
    serve(m_servedVersionFile, kOfferedVersion + "\r\n");
    check();
    EXPECT_EQ(state.updateSize, 0); // the next tick checks again
    EXPECT_EQ(window.journal, (Lines{kChecking, kProcess, kProcess, kProcess, kProcess, kProcess}));
    EXPECT_EQ(requestedPaths(), Paths({m_versionPath, m_executablePath}));
    expectNothingInstalled();
}

TEST_F(UpdateLogicTest, SizeWordThatIsNotAWholeNumberFailsButIsStored)
{
    serve(m_servedExecutable, m_signedNew);
    serve(m_servedVersionFile, kOfferedVersion + "\r\n12abc\r\n");
    check();
    EXPECT_EQ(window.journal, (Lines{kChecking, kProcess, kProcess, kFailed, kProcess}));
    EXPECT_EQ(state.updateSize, 12); // no further check in this run
    EXPECT_EQ(requestedPaths(), Paths({m_versionPath}));
    expectNothingInstalled();
}

TEST_F(UpdateLogicTest, ExecutableOfAnotherSizeIsNotInstalled)
{
    const auto announced = std::int64_t(m_signedNew.size()) + 1; // one byte short of it
    offer(m_signedNew, kOfferedVersion, announced);
    check();
    EXPECT_EQ(window.journal, (Lines{kChecking, kProcess, kProcess, kProcess, kProcess, kProcess}));
    EXPECT_EQ(window.status(), U(kChecking.substr(7)));
    EXPECT_EQ(state.updateSize, announced);
    EXPECT_EQ(requestedPaths(), Paths({m_versionPath, m_executablePath}));
    expectNothingInstalled();
    // It stays until the clean-up of the next check.
    EXPECT_EQ(bytesOf("Saldomon.tmp"), m_signedNew);
}

TEST_F(UpdateLogicTest, RefusedSignatureInstallsNothingAndTellsTheLog)
{
    offer(std::string(5000, 'n'));
    LogCapture log;
    check();
    EXPECT_EQ(window.journal, (Lines{kChecking, kProcess, kProcess, kProcess, kProcess, kFailed, kProcess}));
    expectNothingInstalled();
    EXPECT_FALSE(exists("Saldomon.tmp"));
    EXPECT_TRUE(log.contains("update signature of " + local("Saldomon.tmp") + ": not signed by the publisher"))
        << log.all();
}

TEST_F(UpdateLogicTest, VersionFileThatCannotBeFetchedIsTriedAgainLater)
{
    // Leftovers of an earlier install go even when the server has nothing.
    WriteFile(local("Saldomon.delete_on_reboot"), "previous");
    WriteFile(local("Saldomon.tmp"), "download");
    WriteFile(local("version.txt"), "1.0.0.1\r\n5\r\n");
    LogCapture log;
    check();
    EXPECT_EQ(window.journal, (Lines{kChecking, kProcess, kProcess}));
    EXPECT_EQ(state.updateSize, 0);
    EXPECT_FALSE(exists("Saldomon.delete_on_reboot"));
    EXPECT_FALSE(exists("Saldomon.tmp"));
    EXPECT_EQ(bytesOf("version.txt"), "1.0.0.1\r\n5\r\n"); // not overwritten
    EXPECT_EQ(requestedPaths(), Paths({m_versionPath}));
    EXPECT_TRUE(log.contains("download of http://update.example" + m_versionPath + ": ")) << log.all();

    // The next tick's check finds it.
    offer(m_signedNew);
    check();
    EXPECT_EQ(window.status(), U(kUpdated.substr(7)));

    // A server that is gone: the same quiet end.
    transport.refuseConnections();
    state = update::UpdateState();
    check();
    EXPECT_EQ(window.journal, (Lines{kChecking, kProcess, kProcess}));
    EXPECT_EQ(state.updateSize, 0);
}

TEST_F(UpdateLogicTest, VersionFileIsReadUpTo64KiB)
{
    std::string padded = versionFile(kRunningVersion, 77);
    padded.append(64 * 1024 - padded.size(), '\n');
    serve(m_servedVersionFile, padded);
    check();
    EXPECT_EQ(window.status(), U(kNotNeeded.substr(7)));
    EXPECT_EQ(state.updateSize, 77);

    state = update::UpdateState();
    serve(m_servedVersionFile, padded + "\n");
    ASSERT_TRUE(platform::RemoveFile(U(local("version.txt"))));
    check();
    EXPECT_EQ(window.status(), U(kChecking.substr(7)));
    EXPECT_EQ(state.updateSize, 0);
    EXPECT_FALSE(exists("version.txt"));
}

// What each request may take, as the transport is asked for it: the version file 64 KiB
// within 30 s, the executable its announced size (64 MiB at most) within 10 minutes, and
// each connection made within 15 s.
TEST_F(UpdateLogicTest, EachRequestIsBoundedInSizeAndTime)
{
    const struct {
        std::int64_t announced;
        std::int64_t executableBound;
    } cases[] = {{1000, 1000}, {kMaxExecutable + 1, kMaxExecutable}, {2147483647, kMaxExecutable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announced);
        state = update::UpdateState();
        serve(m_servedVersionFile, versionFile(kOfferedVersion, c.announced));
        serve(m_servedExecutable, std::string(1000, 'x'));
        check();

        ASSERT_EQ(transport.sent.size(), 2u);
        const HttpRequest& version = transport.sent[0].request;
        EXPECT_EQ(version.url, "http://update.example" + m_versionPath);
        EXPECT_EQ(version.maxBodyBytes, 64 * 1024);
        EXPECT_EQ(version.connectTimeoutMs, 15000);
        EXPECT_GT(version.totalTimeoutMs, 15000);
        EXPECT_LE(version.totalTimeoutMs, 30000);
        const HttpRequest& executable = transport.sent[1].request;
        EXPECT_EQ(executable.url, "http://update.example" + m_executablePath);
        EXPECT_EQ(executable.maxBodyBytes, c.executableBound);
        EXPECT_EQ(executable.connectTimeoutMs, 15000);
        EXPECT_GT(executable.totalTimeoutMs, 300000);
        EXPECT_LE(executable.totalTimeoutMs, 600000);
    }
}

// The tick asks the update server only with the box checked and only until a version file
// was read in this run. The portal is unreachable here; its failure is the monitor's matter.
TEST_F(UpdateLogicTest, TickChecksOnlyWhenAutoUpdateIsOnAndNoVersionFileWasRead)
{
    offer(m_signedNew, kRunningVersion);
    window.loginText = u"demo";
    window.passwordText = u"demo123";
    FakeClock clock;
    FakeLocale locale;
    const settings::MonitorSettings settings;
    MonitorState monitorState;
    TestMonitor monitor(http, monitorState, settings, window, clock, locale, SystemCharsets(), m_folder.folder(),
                        u"http://update.example/portal");
    auto updater = makeUpdater();
    auto tick = [&] {
        monitor.onCheckTick({[&] { return updater->versionFileDue(); }, [&] { updater->checkForUpdate(); }});
    };
    auto versionRequests = [this] {
        const Paths paths = requestedPaths();
        return std::count(paths.begin(), paths.end(), m_versionPath);
    };

    window.autoUpdateMark = false;
    tick();
    tick();
    EXPECT_EQ(versionRequests(), 0);

    window.autoUpdateMark = true;
    tick();
    EXPECT_EQ(state.updateSize, std::int32_t(m_signedNew.size()));
    tick();
    EXPECT_EQ(versionRequests(), 1);
}

} // namespace
