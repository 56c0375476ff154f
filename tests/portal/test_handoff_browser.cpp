// The hand-off page opened by a real browser (Debian's chromium, headless): its script
// posts the portal's login form with exactly the login and password typed.

#include "portal/HandoffPage.h"

#include "DemoPortal.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "SystemCharsets.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct BrowserRun {
    bool fileExisted = false;
    mode_t mode = 0;
    int exitCode = -1;
    std::string output;
};

// Loads the page the way the user's browser would and lets its script post the form.
// Runs to its end before returning, so the page is still there while it reads it.
bool RunChromium(const std::string& path, BrowserRun& run)
{
    struct stat info {};
    run.fileExisted = ::stat(path.c_str(), &info) == 0;
    run.mode = info.st_mode & 07777;

    TempDir profile;
    const std::string outputFile = profile.file("output.txt");
    run.exitCode = RunCommand("HOME='" + profile.path() + "' chromium --headless --no-sandbox --disable-gpu"
                              " --disable-background-networking --disable-component-update --disable-sync"
                              " --no-first-run --user-data-dir='" + profile.file("profile") + "'"
                              // The demo portal's test CA is not in chromium's store (tests only).
                              " --ignore-certificate-errors"
                              " --virtual-time-budget=10000 --dump-dom 'file://" + path + "' >'" + outputFile
                              + "' 2>&1 </dev/null");
    run.output = Exists(outputFile) ? ReadFile(outputFile) : std::string();
    return run.exitCode != -1 && run.exitCode != 127;
}

struct Credentials {
    const char* name;
    std::u16string login;
    std::u16string password;
};

// A failure names the case, not the bytes of the structure.
void PrintTo(const Credentials& credentials, std::ostream* out) { *out << credentials.name; }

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
        if (RunCommand("command -v chromium >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(s_startFailure.empty()) << s_startFailure;
        s_portal->clearRequests();
    }

    static inline DemoPortal* s_portal = nullptr;
    static inline std::string s_startFailure;
    TempDir m_folder;
    RecordingScheduler m_scheduler;
};

TEST_P(HandoffInBrowser, PostsExactlyTheTypedLoginAndPassword)
{
    const Credentials& typed = GetParam();
    const std::string pagePath = m_folder.file("main.html");

    BrowserRun run;
    bool started = false;
    portal::HandoffPages pages(SystemCharsets());
    pages.openPortalInBrowser(
        m_folder.folder(), U(s_portal->baseUrl()), typed.login, typed.password,
        [&](const std::u16string& path) { return started = RunChromium(Utf8(path), run); }, m_scheduler);
    ASSERT_TRUE(started) << "chromium did not start";
    EXPECT_TRUE(run.fileExisted);
    EXPECT_EQ(run.mode, mode_t(0600)) << "the page is for the user alone while it exists";

    const std::vector<JsonValue> posts = s_portal->requestsTo("/main.html");
    ASSERT_EQ(posts.size(), 1u) << run.output;
    EXPECT_EQ(posts[0]["method"].asString(), "POST");
    const Fields expected{{"Lang", "2"}, {"oper_user", Utf8(typed.login)}, {"passwd", Utf8(typed.password)}};
    EXPECT_EQ(DemoPortal::fields(posts[0]), expected);

    // Three seconds later the page goes.
    ASSERT_EQ(m_scheduler.calls.size(), 1u);
    EXPECT_EQ(m_scheduler.calls[0].delay, std::chrono::milliseconds(3000));
    EXPECT_TRUE(Exists(pagePath));
    m_scheduler.runDue(0);
    EXPECT_FALSE(Exists(pagePath)) << "the page is deleted afterwards";
}

// The page exactly as the Windows build writes it on a Cyrillic system: in Windows-1251,
// declaring no character set. The browser still posts what was typed in UTF-8, as the
// program's own login sends it, so Cyrillic and emoji passwords log in.
class HandoffOfWindowsInBrowser : public HandoffInBrowser {};

TEST_P(HandoffOfWindowsInBrowser, PostsTheTypedLoginAndPasswordInUtf8)
{
    const Credentials& typed = GetParam();
    const std::string pagePath = m_folder.file("main.html");
    WriteFile(pagePath, portal::buildHandoffPage(SystemCharsets(), "windows-1251", U(s_portal->baseUrl()),
                                         typed.login, typed.password));

    BrowserRun run;
    ASSERT_TRUE(RunChromium(pagePath, run)) << "chromium did not start";
    const std::vector<JsonValue> posts = s_portal->requestsTo("/main.html");
    ASSERT_EQ(posts.size(), 1u) << run.output;
    const Fields expected{{"Lang", "2"}, {"oper_user", Utf8(typed.login)}, {"passwd", Utf8(typed.password)}};
    EXPECT_EQ(DemoPortal::fields(posts[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, HandoffOfWindowsInBrowser,
    ::testing::Values(Credentials{"Plain", u"demo", u"demo123"},
                      Credentials{"Cyrillic", u"абонент", u"ПарольЁё"},
                      Credentials{"EmojiAndSymbols", u"demo", u"😀𝄞€№ ẞ"},
                      Credentials{"AllAtOnce", u"Логин\"'", u"\"'\\</script><&>\r\nПароль😀 +=%20;"}),
    [](const ::testing::TestParamInfo<Credentials>& info) { return std::string(info.param.name); });

// Browsers send every line break of a form value as CR LF, so the line breaks below are
// typed as CR LF pairs: what arrives is then exactly what was typed.
INSTANTIATE_TEST_SUITE_P(
    Passwords, HandoffInBrowser,
    ::testing::Values(
        Credentials{"Plain", u"demo", u"demo123"},
        Credentials{"EmptyPassword", u"demo", u""},
        Credentials{"EmptyLogin", u"", u"x"},
        Credentials{"Quotes", u"o'neil", u"say \"hi\" it's"},
        Credentials{"Backslashes", u"demo", u"C:\\dir\\ \\u0041 \\\" \\"},
        Credentials{"ScriptEnd", u"</script>", u"</script><script>document.forms[0].passwd.value='x'</script>"},
        Credentials{"AngleBracketsAmpersands", u"a&b", u"<b>&amp;&lt;&#34;</b> & <"},
        Credentials{"LineBreaks", u"demo", u"one\r\ntwo\r\n"},
        Credentials{"Cyrillic", u"абонент", u"ПарольЁё"},
        Credentials{"BeyondBasicPlane", u"demo", u"😀𝄞x"},
        Credentials{"AllAtOnce", u"Логин\"'", u"\"'\\</script><&>\r\nПароль😀 +=%20;"}),
    [](const ::testing::TestParamInfo<Credentials>& info) { return std::string(info.param.name); });
