// The balance check against the demo portal over real HTTPS (TLS 1.2, its own test CA):
// the bytes a check sends, and the page copy's file on Linux (its mode, a planted link, a
// folder that cannot be written). The check's logic on every system: test_balance_check.cpp.

#include "DemoPortal.h"
#include "LogCapture.h"
#include "MonitorFixture.h"
#include "WireHttp.h"

#include "money/Money.h"
#include "platform/Paths.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kStatusConnecting = "status Соедининие с аккаунтом...";
const std::string kStatusChecking = "status Проверка баланса...";
const std::string kStatusDone = "status Готово.";
const std::string kProcess = "process";

constexpr std::int64_t kStart = 1700000000;

class CheckBalanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(portal.start()) << portal.diagnostics();
        net.http.setTrustedCertificates(U(portal.caPath()));
        window.loginText = u"demo";
        window.passwordText = u"demo123";
        clock.now = kStart;
        programFolder = m_folder.folder();
        makeMonitor();
    }

    void makeMonitor()
    {
        monitor = std::make_unique<TestMonitor>(net.http, state, settings, window, clock, locale, net.charsets,
                                                programFolder, U(portal.baseUrl()));
    }

    // Runs one check from a clean journal and request log.
    Amount check()
    {
        portal.clearRequests();
        window.journal.clear();
        return monitor->checkBalance().balance;
    }

    std::size_t pagePosts() { return portal.requestsTo("/main.html").size(); }
    std::string copyPath() const { return Utf8(programFolder) + "buf.txt"; }
    TempDir m_folder;
    DemoPortal portal;
    WireHttp net;
    MonitorState state;
    settings::MonitorSettings settings;
    FakeWindow window;
    FakeClock clock;
    FakeLocale locale;
    std::u16string programFolder;
    std::unique_ptr<TestMonitor> monitor;
};

TEST_F(CheckBalanceTest, FirstCheckLogsInThenReadsThePage)
{
    // Time passes while nested handlers run at each point where messages are processed.
    std::vector<std::size_t> postsSeenAtProcessing;
    window.onProcessEvents = [&] {
        postsSeenAtProcessing.push_back(pagePosts());
        clock.now += 1;
    };

    EXPECT_EQ(check(), 1234500);

    const std::vector<JsonValue> posts = portal.requestsTo("/main.html");
    ASSERT_EQ(posts.size(), 3u);
    for (const JsonValue& post : posts)
        EXPECT_EQ(post["method"].asString(), "POST");
    EXPECT_EQ(DemoPortal::fields(posts[0]), (Fields{{"Lang", "2"}, {"oper_user", "demo"}, {"passwd", "demo123"}}));
    EXPECT_TRUE(DemoPortal::fields(posts[1]).empty());
    EXPECT_TRUE(DemoPortal::fields(posts[2]).empty());

    EXPECT_EQ(window.journal, (std::vector<std::string>{kStatusConnecting, kProcess, kStatusChecking, kProcess,
                                                           kStatusDone, kProcess}));
    // Messages are processed before the login, between the login and the page, and at the end.
    EXPECT_EQ(postsSeenAtProcessing, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(net.http.readTimeout(), 25000);
    EXPECT_EQ(state.lastLoginTime, kStart + 2) << "the clock is read again after the fetch";
    EXPECT_FALSE(Exists(copyPath())) << "the page copy is deleted after a good check";
}

// The copy holds the account page (name, contract, balance): readable by the user alone,
// whatever the umask, also when it stays after a failed check.
TEST_F(CheckBalanceTest, PageCopyIsForTheUserAlone)
{
    ASSERT_TRUE(portal.setPage("demo", "<td>Актуальный баланс: <b>5- руб.</b></td>\n", "text/html; charset=utf-8"));
    const mode_t saved = ::umask(0);
    EXPECT_EQ(check(), 0);
    ::umask(saved);
    EXPECT_EQ(window.status(), u"ОШИБКА! Не удалось проверить баланс.");
    struct stat info {};
    ASSERT_EQ(::lstat(copyPath().c_str(), &info), 0) << "the copy stays after a failed check";
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// buf.txt planted as a symbolic link to a file outside the program folder: the check
// writes a file of its own in its place and never touches the target, whether the copy
// then stays (a failed check) or goes (a good one).
TEST_F(CheckBalanceTest, PlantedPageCopyLinkIsReplacedAndItsTargetKept)
{
    TempDir outside;
    const std::string target = outside.file("target.txt");
    const std::string targetBytes = "somebody else's file\n";
    WriteFile(target, targetBytes);
    struct Case {
        const char* page;
        Amount expected;
        bool copyStays;
    };
    const Case cases[] = {
        {"<td>Актуальный баланс: <b>5- руб.</b></td>\n", 0, true},
        {"<td>Актуальный баланс: <b>5 руб.</b></td>\n", 50000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ::unlink(copyPath().c_str());
        ASSERT_EQ(::symlink(target.c_str(), copyPath().c_str()), 0);
        ASSERT_TRUE(portal.setPage("demo", c.page, "text/html; charset=utf-8"));
        clock.now += 10;
        EXPECT_EQ(check(), c.expected);
        EXPECT_EQ(ReadFile(target), targetBytes);
        struct stat info {};
        if (c.copyStays) {
            ASSERT_EQ(::lstat(copyPath().c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by a file";
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            EXPECT_NE(ReadFile(copyPath()).find("5- руб."), std::string::npos);
        } else {
            EXPECT_NE(::lstat(copyPath().c_str(), &info), 0) << "the copy, not the target, is deleted";
        }
    }
}

// A program folder that cannot be written (a read-only tmpfs mount; needs root): every
// check fails when it writes the copy, so the fetch never counts and every check logs in
// again.
TEST_F(CheckBalanceTest, ReadOnlyProgramFolderFailsEveryCheck)
{
    const std::string readOnly = m_folder.file("ro");
    TmpfsMount mount;
    if (!mount.mount(readOnly, true))
        GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs root)";

    programFolder = U(readOnly + "/");
    makeMonitor();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LogCapture log;
        EXPECT_EQ(check(), 0);
        EXPECT_EQ(pagePosts(), 3u);
        EXPECT_EQ(window.status(), u"ОШИБКА! Не удалось проверить баланс.");
        EXPECT_EQ(state.lastLoginTime, 0);
        // The reason names the copy.
        ASSERT_EQ(log.warningsStartingWith("balance check: ").size(), 1u) << log.all();
        EXPECT_NE(log.all().find(readOnly + "/buf.txt"), std::string::npos) << log.all();
    }
}

} // namespace
