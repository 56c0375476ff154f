// The controller on Linux: the autostart box (the desktop's XDG autostart entry), a
// failed close named with its POSIX path, and one run against the demo portal. Part of
// test_main_controller with test_main_controller.cpp.

#include "ControllerTestFixture.h"
#include "DemoPortal.h"

#include "controller/MainController.h"
#include "controller/ProgramTexts.h"
#include "platform/curl/CurlTransport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// XDG_CONFIG_DIRS for one test (the autostart entry's place), restored afterwards.
class ConfigDirs {
public:
    explicit ConfigDirs(const std::string& value)
    {
        if (const char* old = std::getenv("XDG_CONFIG_DIRS"))
            m_saved = old;
        ::setenv("XDG_CONFIG_DIRS", value.c_str(), 1);
    }
    ~ConfigDirs()
    {
        if (m_saved)
            ::setenv("XDG_CONFIG_DIRS", m_saved->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_DIRS");
    }

private:
    std::optional<std::string> m_saved;
};

TEST_F(ControllerTest, ACloseThatCannotWriteShowsTheFailureAndKeepsTheProgram)
{
    LogCapture log;
    const std::string folder = m_dir.file("gone");
    auto controller = make(U(folder + "/Saldomon"));
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_FALSE(controller->close());
    // The default error display: the failure's message, a period after it.
    const std::u16string expected = U("Unable to write to " + folder + "/settings.ini.");
    EXPECT_EQ(m_dialogs.errors, std::vector<std::u16string>({expected, expected}));
    EXPECT_TRUE(log.contains("settings: Unable to write to " + folder + "/settings.ini"));
}

TEST_F(ControllerTest, TheAutostartBoxAddsRemovesAndClearsAFailedAdd)
{
    const std::string config = m_dir.file("xdg");
    ASSERT_EQ(RunCommand("mkdir -p '" + config + "'"), 0);
    const ConfigDirs dirs(config);
    const std::string entry = config + "/autostart/Saldomon.desktop";
    auto controller = make();

    controller->setAutostart(true);
    EXPECT_TRUE(Exists(entry));
    EXPECT_NE(ReadFile(entry).find(m_dir.file("Saldomon")), std::string::npos);
    controller->showAutostartState();
    EXPECT_TRUE(m_window.autostartMark);

    controller->setAutostart(false);
    EXPECT_FALSE(Exists(entry));
    controller->showAutostartState();
    EXPECT_FALSE(m_window.autostartMark);
    EXPECT_TRUE(m_dialogs.errors.empty());

    // A folder below a plain file can never be made: the add fails, the mark is cleared
    // first, then the default error display shows the failure (no period after "'").
    WriteFile(m_dir.file("blocker"), "");
    const ConfigDirs blocked(m_dir.file("blocker"));
    m_window.autostartMark = true;
    m_window.journal.clear();
    controller->setAutostart(true);
    EXPECT_EQ(m_window.journal, std::vector<std::string>({"autostart mark off"}));
    EXPECT_EQ(m_dialogs.errors, std::vector<std::u16string>({u"Failed to set data for 'Saldomon'"}));
}

// The real client against the demo portal: the menu's check shows the balance, a card
// adds its nominal after the wait and restarts the check timer.
TEST_F(ControllerTest, CheckAndCardAgainstTheDemoPortal)
{
    DemoPortal portal;
    DemoPortalOptions options;
    options.pins = {{"1234567890123456", "100"}};
    ASSERT_TRUE(portal.start(options)) << portal.diagnostics();
    writeSettings({"[Подключение]", "АдресПортала=" + portal.baseUrl(), "ДоверенныеСертификаты=" + portal.caPath(),
                   "[Настройки]", "Логин=demo"});
    m_store.stored = u"demo123";
    CurlTransport curl;
    auto controller = std::make_unique<MainController>(
        m_dir.fileText("Saldomon"),
        ControllerParts{.status = m_window, .balanceView = m_window, .settingsView = m_window,
                        .operationsView = m_window, .mainView = m_window, .checkTimer = m_window,
                        .transport = curl, .charsets = m_charsets, .passwordStore = m_store, .dialogs = m_dialogs,
                        .clock = m_clock, .locale = m_locale, .scheduler = m_scheduler,
                        .wait = [this](std::chrono::milliseconds duration) { m_waits.push_back(duration); },
                        .pageOpener = [](const std::u16string&) { return true; }});
    controller->loadSettings();

    controller->checkBalanceNow();
    EXPECT_EQ(m_window.label, U("123 р. 45 к."));
    EXPECT_EQ(m_window.status(), U("Баланс: 123,45 р."));
    EXPECT_EQ(m_window.hint, U("Баланс: 123,45 рублей"));

    m_window.pin = u"1234567890123456";
    m_window.journal.clear();
    controller->activateCard();
    EXPECT_EQ(m_waits, std::vector<std::chrono::milliseconds>({std::chrono::seconds(50)}));
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_NE(Utf8(m_dialogs.messages[0]).find("100"), std::string::npos) << Utf8(m_dialogs.messages[0]);
    EXPECT_EQ(m_window.entries("restart"), std::vector<std::string>({"restart 5000"}));
    EXPECT_TRUE(m_window.activateEnabled);
    EXPECT_TRUE(m_dialogs.errors.empty());
}

TEST(ProgramTextsTest, FolderAndFileNameOfAPath)
{
    EXPECT_EQ(folderOf(u"/opt/saldomon/Saldomon"), u"/opt/saldomon/");
    EXPECT_EQ(folderOf(u"/Saldomon"), u"/");
    EXPECT_EQ(folderOf(U("/home/пользователь/Программа/Saldomon")), U("/home/пользователь/Программа/"));
    EXPECT_EQ(fileNameOf(u"/opt/saldomon/Saldomon"), u"Saldomon");
    EXPECT_EQ(fileNameOf(u"/opt/saldomon/SALDOMON.bin"), u"SALDOMON.bin");
}

} // namespace
