// The page handed to the system's handler for HTML files, the way the window does it:
// the program's page opener (QDesktopServices), then xdg-open, then the desktop's default
// application for text/html. The default application here is a small script that notes
// the page's mode and loads it in chromium (headless), whose form post then reaches the
// demo portal. Runs in the desktop test session (fresh XDG folders, an X display).

#include "portal/HandoffPage.h"

#include "gui/qt/shell/QtUi.h"

#include "DemoPortal.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "SystemCharsets.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

template <typename Condition>
bool SpinUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

TEST(HandoffThroughTheDesktop, SystemHandlerOpensThePageAndTheFormIsPosted)
{
    const std::string dataHome = Environment("XDG_DATA_HOME");
    const std::string configHome = Environment("XDG_CONFIG_HOME");
    if (dataHome.empty() || configHome.empty() || Environment("DISPLAY").empty())
        GTEST_SKIP() << "needs the desktop test session (tests/support/with-session desktop)";
    if (RunCommand("command -v chromium >/dev/null 2>&1 && command -v xdg-open >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium and xdg-utils are needed (scripts/install-deps installs them)";

    DemoPortal portal;
    ASSERT_TRUE(portal.start()) << portal.diagnostics();

    TempDir work;
    const std::string record = work.file("record.txt");
    const std::string done = work.file("done");
    const std::string browser = work.file("browser.sh");
    WriteFile(browser, "#!/bin/sh\n"
                       "# Notes the page's mode while it exists, then loads it.\n"
                       "stat -c '%a %n' \"$1\" > '" + record + "'\n"
                       "HOME='" + work.path() + "' chromium --headless --no-sandbox --disable-gpu "
                       "--disable-background-networking \\\n"
                       "  --disable-component-update --disable-sync --no-first-run --user-data-dir='"
                       + work.path() + "/profile' \\\n"
                       "  --ignore-certificate-errors --virtual-time-budget=10000 --dump-dom \"file://$1\" "
                       ">/dev/null 2>&1\n"
                       "touch '" + done + "'\n");
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);

    std::filesystem::create_directories(dataHome + "/applications");
    WriteFile(dataHome + "/applications/saldomon-test-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser + " %f\nMimeType=text/html;\n");
    std::filesystem::create_directories(configHome);
    WriteFile(configHome + "/mimeapps.list", "[Default Applications]\ntext/html=saldomon-test-browser.desktop\n");

    TempDir programFolder;
    const std::string pagePath = programFolder.file("main.html");
    const std::u16string password = u"\"'\\</script><&>\r\nПароль😀";
    // The page stays until the test ends (the recording scheduler never fires on its
    // own); its deletion on time is checked by the other hand-off tests.
    RecordingScheduler scheduler;
    portal::HandoffPages pages(SystemCharsets());
    pages.openPortalInBrowser(programFolder.folder(), U(portal.baseUrl()), u"demo", password, gui::qt::SystemPageOpener(),
                              scheduler);

    ASSERT_TRUE(SpinUntil([&] { return Exists(done); }, std::chrono::minutes(2))) << "the handler did not run";
    std::string recorded = ReadFile(record);
    while (!recorded.empty() && (recorded.back() == '\n' || recorded.back() == ' '))
        recorded.pop_back();
    EXPECT_EQ(recorded, "600 " + pagePath);

    const std::vector<JsonValue> posts = portal.requestsTo("/main.html");
    ASSERT_EQ(posts.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Lang", "2"}, {"oper_user", "demo"}, {"passwd", Utf8(password)}};
    EXPECT_EQ(DemoPortal::fields(posts[0]), expected);

    pages.removePendingPages();
    EXPECT_FALSE(Exists(pagePath));
}
