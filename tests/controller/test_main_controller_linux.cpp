// The controller on Linux: the autostart box (the desktop's XDG autostart entry), a
// failed close named with its POSIX path, one run against the demo portal, and the
// installed program, whose files are in the user's XDG folders. Part of
// test_main_controller with test_main_controller.cpp.

#include "ControllerTestFixture.h"
#include "DemoPortal.h"
#include "FakeFolderFacts.h"

#include "controller/MainController.h"
#include "controller/ProgramTexts.h"
#include "platform/curl/CurlTransport.h"
#include "settings/PathNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

    expectAutostartBoxWorks(*controller, entry, m_dir.file("Saldomon"));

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
    m_transportUsed = &curl;
    auto controller = make(settings::ProgramFiles::beside(m_dir.fileText("Saldomon")));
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

// The installed program: its executable in a folder it may not write (a made-up machine
// says so), the user's folders in a test home.
class InstalledControllerTest : public ControllerTest {
protected:
    InstalledControllerTest()
    {
        m_facts.home = U(m_home.path());
        m_facts.deniedFolders.insert(m_dir.folder());
        m_files = settings::locateProgramFiles(m_dir.fileText("saldomon"), m_facts);
        EXPECT_TRUE(m_files.installed());
        EXPECT_TRUE(m_files.makeFolders());
    }
    std::string config(const std::string& name) const { return m_home.file(".config/" + name); }
    std::string state(const std::string& name) const { return m_home.file(".local/state/saldomon/" + name); }
    // settings.ini where the installed program reads it.
    void writeUserSettings(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        WriteFile(config("saldomon/settings.ini"), text);
    }
    std::vector<std::string> programFolderFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir m_home;
    FakeFolderFacts m_facts;
    settings::ProgramFiles m_files;
};

TEST_F(InstalledControllerTest, SettingsComeFromAndGoToTheUsersConfigurationFolder)
{
    writeUserSettings({"[Подключение]", "ДоменАккаунта=example.org", "[Настройки]", "Логин=ivanov",
                       "ПериодПроверкиБаланса=60"});
    WriteFile(m_dir.file("settings.ini"), "[Настройки]\r\nЛогин=beside\r\n");
    auto controller = make(m_files);
    controller->loadSettings();
    EXPECT_EQ(m_window.domain, u"@example.org");
    EXPECT_EQ(m_window.loginText, u"ivanov");
    EXPECT_EQ(controller->settings().checkPeriod, 60);

    m_window.loginText = u"petrov";
    EXPECT_TRUE(controller->close());
    EXPECT_NE(ReadFile(config("saldomon/settings.ini")).find("Логин=petrov"), std::string::npos);
    EXPECT_EQ(ReadFile(m_dir.file("settings.ini")), "[Настройки]\r\nЛогин=beside\r\n")
        << "nothing is written beside the executable";
}

TEST_F(InstalledControllerTest, NoSelfUpdateIsOfferedOrAsked)
{
    writeUserSettings({"[Подключение]", "АдресПортала=https://127.0.0.1:1", "АдресОбновлений=http://127.0.0.1:9",
                       "[Настройки]", "Логин=demo", "АвтоОбновление=1"});
    m_store.stored = u"demo123";
    auto controller = make(m_files);
    controller->loadSettings();
    EXPECT_FALSE(m_window.autoUpdateMark);
    EXPECT_FALSE(m_window.autoUpdateEnabled);
    EXPECT_EQ(m_window.autoUpdateHint, controller::updatesComeWithThePackageHint());

    m_window.autoUpdateMark = true; // whatever the box says
    m_window.timerInterval = 5000;
    controller->onCheckTick();
    controller->onCheckTick();
    const std::vector<std::string> urls = m_transport.urls();
    EXPECT_EQ(std::count(urls.begin(), urls.end(), "https://127.0.0.1:1/main.html"), 2)
        << "both ticks check the balance";
    for (const std::string& url : urls)
        EXPECT_EQ(url.rfind("http://127.0.0.1:9/", 0), std::string::npos) << "no version file is fetched: " << url;
    EXPECT_EQ(programFolderFiles(), std::vector<std::string>{}) << "nothing is written beside the executable";
}

TEST_F(InstalledControllerTest, TheAutostartBoxWritesTheUsersOwnList)
{
    const std::string machine = m_dir.file("machine-xdg");
    const ConfigDirs dirs(machine);
    auto controller = make(m_files);
    expectAutostartBoxWorks(*controller, config("autostart/Saldomon.desktop"), "Exec=\"" + m_dir.file("saldomon") + "\"");
    EXPECT_FALSE(Exists(machine + "/autostart/Saldomon.desktop"));
}

// The hand-off page goes to the state folder, which only the user may enter.
TEST_F(InstalledControllerTest, ThePortalPageIsWrittenToTheStateFolder)
{
    writeUserSettings({"[Подключение]", "АдресПортала=https://127.0.0.1:1"});
    auto controller = make(m_files);
    m_window.loginText = u"demo";
    m_window.passwordText = u"demo123";
    controller->openPortalInBrowser();
    EXPECT_EQ(m_opened, std::vector<std::string>{state("main.html")});
    EXPECT_TRUE(m_openedPageExisted);
    EXPECT_EQ(programFolderFiles(), std::vector<std::string>{});
}

// The help box says where the settings and the log are: in the user's folders.
TEST_F(InstalledControllerTest, TheHelpBoxSaysWhereTheFilesAre)
{
    auto controller = make(m_files);
    controller->showHelp();
    EXPECT_EQ(m_dialogs.messages, std::vector<std::u16string>({controller::helpText()}));
    EXPECT_EQ(m_dialogs.notes,
              std::vector<std::u16string>({U("Режим: установленная программа (в папку программы нельзя писать)\r\n")
                                           + controller::fileLocationsNote(U(config("saldomon/settings.ini")),
                                                               U(state("Saldomon.log")))}));
}

TEST(ProgramTextsTest, FolderAndFileNameOfAPath)
{
    EXPECT_EQ(settings::folderOf(u"/opt/saldomon/Saldomon"), u"/opt/saldomon/");
    EXPECT_EQ(settings::folderOf(u"/Saldomon"), u"/");
    EXPECT_EQ(settings::folderOf(U("/home/пользователь/Программа/Saldomon")), U("/home/пользователь/Программа/"));
    EXPECT_EQ(controller::fileNameOf(u"/opt/saldomon/Saldomon"), u"Saldomon");
    EXPECT_EQ(controller::fileNameOf(u"/opt/saldomon/SALDOMON.bin"), u"SALDOMON.bin");
}

} // namespace
