// The controller behind the main window, on a recording window and a transport with canned
// answers: start-up (program folder, title, caption, connection settings), the settings
// loaded and written at the close, every command of the window and the check tick with
// the update check when due. The autostart box (XDG), POSIX paths in messages and one run
// against the demo portal are in test_main_controller_linux.cpp.

#include "ControllerTestFixture.h"
#include "FakeFolderFacts.h"
#include "MemoryAutostartLists.h"

#include "controller/MainController.h"
#include "controller/ProgramTexts.h"
#include "platform/Paths.h"
#include "settings/PathNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Neither controller here gets a version file, so the caption ends in the bare suffix. The first
// controller has no settings.ini and uses the built-in connection. The second reads the settings
// written just before it.
TEST_F(ControllerTest, StartUpTakesEverythingFromTheExecutablesPlace)
{
    // This is the reference for the first controller, which starts with no settings.ini beside it,
    // so every connection value must equal the built-in one.
    const settings::ConnectionSettings builtIn = settings::ConnectionSettings::builtIn();
    {
        // The executable need not exist. The title comes from its name alone: "SALDOMON.bin"
        // becomes "Saldomon", with the extension dropped and all but the first letter lowercased,
        // as the ProgramTextsTest cases below also show.
        auto controller = make(m_dir.fileText("SALDOMON.bin"));
        EXPECT_EQ(controller->programFolder(), m_dir.folder());
        EXPECT_EQ(controller->programTitle(), u"Saldomon");
        // No version can be read from a file that is not there: the bare suffix.
        EXPECT_EQ(m_window.caption, U("Программа слежения за балансом Tivanet.  Версия "));
        // The window shows the account domain with a leading "@", so the login field needs only
        // the user part.
        EXPECT_EQ(m_window.domain, u"@" + builtIn.accountDomain);
        EXPECT_EQ(controller->connection().portalBase, builtIn.portalBase);
    }
    // An installation's own connection settings.
    writeSettings({"[Подключение]", "АдресПортала=https://127.0.0.1:1", "ДоменАккаунта=example.org"});
    // This controller reads the settings.ini written just before it, so its domain and portal base
    // come from the file, not from the built-in values.
    auto controller = make();
    EXPECT_EQ(m_window.domain, u"@example.org");
    EXPECT_EQ(controller->connection().portalBase, u"https://127.0.0.1:1");
    // Creation asks nobody anything.
    EXPECT_TRUE(m_transport.urls().empty());
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_TRUE(m_dialogs.errors.empty());
    EXPECT_TRUE(m_window.journal.empty());
}

TEST_F(ControllerTest, SettingsAreLoadedAtStartAndWrittenAtTheClose)
{
    writeSettings({"[Настройки]", "Логин=ivanov", "АвтоОбновление=1", "ПорогПредупреждения=5",
                   "ПериодПроверкиБаланса=60"});
    // The password is held only by the fake store, not by settings.ini, so loadSettings must fetch
    // it from there.
    m_store.stored = u"secret";
    auto controller = make();
    // The window stays empty until loadSettings copies the values into it. The threshold and
    // period are then kept in the controller's settings.
    controller->loadSettings();
    EXPECT_EQ(m_window.loginText, u"ivanov");
    EXPECT_EQ(m_window.passwordText, u"secret");
    EXPECT_TRUE(m_window.autoUpdateMark);
    EXPECT_EQ(controller->settings().warnThreshold, 5);
    EXPECT_EQ(controller->settings().checkPeriod, 60);

    m_window.loginText = u"petrov";
    m_window.passwordText = u"новый";
    // close reads the window's fields back, writes settings.ini and returns true on success. The
    // new login replaces "ivanov" and the unchanged period is written again.
    EXPECT_TRUE(controller->close());
    const std::string written = ReadFile(m_dir.file("settings.ini"));
    EXPECT_NE(written.find("Логин=petrov"), std::string::npos) << written;
    EXPECT_NE(written.find("ПериодПроверкиБаланса=60"), std::string::npos) << written;
    // The password is written to the store, never to the file.
    EXPECT_EQ(written.find("новый"), std::string::npos) << "the password goes to the store only";
    EXPECT_EQ(m_store.stored, u"новый");
    EXPECT_TRUE(m_dialogs.errors.empty());
    EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(ControllerTest, APasswordTheStoreRefusedIsToldOnceARun)
{
    // The store rejects every write. Each close still tries it, as the count of two writes below
    // proves.
    m_store.writable = false;
    // The executable sits in a folder that does not exist, so writing settings.ini fails after the
    // store has refused the password.
    auto missing = make(U(m_dir.file("gone") + "/Saldomon"));
    m_window.passwordText = u"secret";
    EXPECT_FALSE(missing->close()) << "the folder is missing: the close fails after the store";
    EXPECT_FALSE(missing->close());
    EXPECT_EQ(m_store.writes, 2);
    // Only one notice comes from two failed closes. The refused password is reported once per
    // controller, not once per close.
    EXPECT_EQ(m_dialogs.messages, std::vector<std::u16string>({controller::passwordNotSavedText()}));

    // The rest of the settings is written all the same, and the close goes on.
    m_dialogs.messages.clear();
    // A new controller, standing for a new run, reports the refusal again once. Its settings.ini
    // is still written, so close returns true.
    auto controller = make();
    EXPECT_TRUE(controller->close());
    EXPECT_TRUE(controller->close());
    EXPECT_EQ(m_dialogs.messages, std::vector<std::u16string>({controller::passwordNotSavedText()}));
    EXPECT_TRUE(Exists(m_dir.file("settings.ini")));
}

TEST_F(ControllerTest, CheckBalanceNowShowsTheHintBeforeTheCheck)
{
    writeSettings({"[Подключение]", "АдресПортала=https://127.0.0.1:1"});
    auto controller = make();
    m_window.loginText = u"demo";
    m_window.passwordText = u"demo123";
    // The hint and a pass over pending window events come before the request, so the status is
    // visible while the check blocks.
    controller->checkBalanceNow();
    ASSERT_GE(m_window.journal.size(), 3u);
    EXPECT_EQ(m_window.journal[0], "hint Проверка баланса...");
    EXPECT_EQ(m_window.journal[1], "process") << "pending messages run before the check";
    ASSERT_FALSE(m_transport.urls().empty());
    // The balance is read from the portal base plus "/main.html".
    EXPECT_EQ(m_transport.urls().front(), "https://127.0.0.1:1/main.html");
    // A check that finds nothing to answer it ends without an error box. Its failure goes to the
    // timer instead, as the next test shows.
    EXPECT_TRUE(m_dialogs.errors.empty()) << "the balance check never fails towards the window";
}

TEST_F(ControllerTest, CheckTickSwitchesToThePeriodAndChecksForAnUpdateWhenDue)
{
    // Both values of the auto-update setting run through the same fixture. The transport and
    // journal are cleared first so that each pass sees only its own requests.
    for (const bool autoUpdate : {false, true}) {
        SCOPED_TRACE(autoUpdate);
        m_transport.clearSent();
        m_window.journal.clear();
        writeSettings({"[Подключение]", "АдресПортала=https://127.0.0.1:1", "АдресОбновлений=http://127.0.0.1:9",
                       "[Настройки]", "Логин=demo", std::string("АвтоОбновление=") + (autoUpdate ? "1" : "0"),
                       "ПериодПроверкиБаланса=60"});
        m_store.stored = u"demo123";
        auto controller = make();
        controller->loadSettings();
        // Any starting interval other than the period stands for the short first delay. With a
        // period of 60 s the first tick sets 60 * 1000 = 60000 ms.
        m_window.timerInterval = 5000;
        controller->onCheckTick();
        EXPECT_EQ(m_window.entries("interval"), std::vector<std::string>{"interval 60000"})
            << "the first tick switches to the period";
        // The retry after a failed check overrides that period. The timer ends at 30000 ms, but
        // the journal still shows the switch to 60000.
        EXPECT_EQ(m_window.timerInterval, 30000) << "nothing answers there: the failed check is tried again in 30 s";
        const std::vector<std::string> urls = m_transport.urls();
        // rfind with position 0 tests for a prefix. Any request under the update address counts as
        // an update check.
        const bool updateAsked = std::any_of(urls.begin(), urls.end(), [](const std::string& url) {
            return url.rfind("http://127.0.0.1:9/", 0) == 0;
        });
        // The update is asked only when the box was set in settings.ini.
        EXPECT_EQ(updateAsked, autoUpdate);
        EXPECT_NE(std::find(urls.begin(), urls.end(), "https://127.0.0.1:1/main.html"), urls.end())
            << "the tick refreshes the balance";
        EXPECT_TRUE(m_dialogs.errors.empty());
    }
}

// Each load of the settings starts the run afresh: the balance check logs in again, the
// top-up and low-balance notices start over and the version file is read again.
TEST_F(ControllerTest, LoadingTheSettingsStartsTheCheckAndTheUpdateAfresh)
{
    writeSettings({"[Подключение]", "АдресПортала=https://127.0.0.1:1", "АдресОбновлений=http://127.0.0.1:9",
                   "[Настройки]", "Логин=demo", "АвтоОбновление=1"});
    m_store.stored = u"demo123";
    // A version file that names no version (nothing to install) and announces a size.
    m_transport.refuseConnections(false);
    // Paths ending in ".txt" get the version file: an empty first line, meaning no version, then
    // the size 4096. Every other path gets a portal page with the balance "123,45 руб.".
    m_transport.otherwise([](const SentRequest& sent) {
        return sent.path.ends_with(".txt") ? Answer("\r\n4096\r\n", "text/plain")
                                           : Answer("<p>Актуальный баланс: <b>123,45 руб.</b></p>");
    });
    auto controller = make();
    controller->loadSettings();
    controller->onCheckTick();
    // The balance is kept in whole units. 123,45 roubles is 12345 hundredths, times
    // kUnitsPerRouble / 100.
    ASSERT_EQ(controller->monitorState().lastBalance, 12345 * kUnitsPerRouble / 100);
    // A successful login records the fake clock's time as a 32-bit count.
    ASSERT_EQ(controller->monitorState().lastLoginTime, std::int32_t(m_clock.now));
    ASSERT_EQ(controller->monitorState().warnCounter, 0);
    ASSERT_EQ(controller->updateState().updateSize, 4096);

    // A second load clears the state built up by the tick. Balance and login time go back to 0,
    // the size to 0, and the warning counter to -1, which differs from the 0 left after the check.
    controller->loadSettings();
    EXPECT_EQ(controller->monitorState().lastBalance, 0);
    EXPECT_EQ(controller->monitorState().lastLoginTime, 0);
    EXPECT_EQ(controller->monitorState().warnCounter, -1);
    EXPECT_EQ(controller->updateState().updateSize, 0);
}

TEST_F(ControllerTest, ThePortalPageIsOpenedAndDeletedLater)
{
    writeSettings({"[Подключение]", "АдресПортала=https://127.0.0.1:1"});
    auto controller = make();
    m_window.loginText = u"demo";
    m_window.passwordText = u"demo123";
    // The page is written into the program folder beside the executable, opened, and its deletion
    // scheduled.
    controller->openPortalInBrowser();
    const std::string page = m_dir.file("main.html");
    ASSERT_EQ(m_opened, std::vector<std::string>({page}));
    EXPECT_TRUE(m_openedPageExisted) << "the page is written before it is opened";
    EXPECT_NE(ReadFile(page).find("https://127.0.0.1:1/main.html"), std::string::npos);
    ASSERT_EQ(m_scheduler.calls.size(), 1u);
    // The page lives for 3000 ms so the browser can read it before it is removed.
    EXPECT_EQ(m_scheduler.calls[0].delay, std::chrono::milliseconds(3000));
    // Running the scheduled call deletes the file.
    m_scheduler.runAll();
    EXPECT_FALSE(Exists(page));
    EXPECT_TRUE(m_dialogs.errors.empty());

    // A page the program quits before deleting goes with the controller.
    controller->openPortalInBrowser();
    EXPECT_TRUE(Exists(page));
    controller.reset();
    EXPECT_FALSE(Exists(page));
}

TEST_F(ControllerTest, APortalPageThatCannotBeWrittenIsAnErrorAndNothingOpens)
{
    LogCapture log;
    // The program folder does not exist, so main.html cannot be written. The browser must not be
    // started on a missing file.
    auto controller = make(U(m_dir.file("gone") + "/Saldomon"));
    controller->openPortalInBrowser();
    EXPECT_TRUE(m_opened.empty());
    ASSERT_EQ(m_dialogs.errors.size(), 1u);
    // The error box names the file that failed, and the log line carries the "portal page: "
    // prefix.
    EXPECT_NE(Utf8(m_dialogs.errors[0]).find("main.html"), std::string::npos) << Utf8(m_dialogs.errors[0]);
    EXPECT_TRUE(log.contains("portal page: "));
}

// A portal address without https: the hand-off is refused with a message box, before a
// page with the password exists, and no browser is started.
TEST_F(ControllerTest, APlainHttpPortalIsRefusedForThePortalPage)
{
    LogCapture log;
    writeSettings({"[Подключение]", "АдресПортала=http://127.0.0.1:1"});
    auto controller = make();
    m_window.loginText = u"demo";
    m_window.passwordText = u"demo123";
    controller->openPortalInBrowser();
    EXPECT_TRUE(m_opened.empty());
    // The check comes before writing: no page exists and no deletion is scheduled.
    EXPECT_FALSE(Exists(m_dir.file("main.html")));
    EXPECT_TRUE(m_scheduler.calls.empty());
    EXPECT_EQ(m_dialogs.errors,
              std::vector<std::u16string>({U("Вход в ЛКСП отменён: адрес портала http://127.0.0.1:1 не начинается "
                                             "с https://, а пароль передаётся только по защищённому соединению.")}));
    EXPECT_TRUE(log.contains("portal page: "));
    // The refusal is logged without the password typed into the window.
    EXPECT_FALSE(log.contains("demo123"));
}

// A program that died within the page's three seconds left main.html with the password in
// it: the next start removes it.
TEST_F(ControllerTest, APortalPageLeftByAnEarlierRunIsRemovedAtStart)
{
    const std::string page = m_dir.file("main.html");
    // This stands for a page that an earlier process never deleted, holding a password.
    WriteFile(page, "document.forms[0].passwd.value = \"demo123\";\r\n");
    auto controller = make();
    // The removal is checked after loadSettings. It removes the file without an error box and
    // without opening anything.
    controller->loadSettings();
    EXPECT_FALSE(Exists(page));
    EXPECT_TRUE(m_dialogs.errors.empty());
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(ControllerTest, AShortPinIsToldAndTheButtonComesBack)
{
    auto controller = make();
    // A four-digit PIN is refused before any request. The test only checks that it is refused and
    // that a notice is shown.
    m_window.pin = u"1234";
    controller->activateCard();
    EXPECT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_TRUE(m_window.activateEnabled);
    // The button is switched off while the command runs and always switched back on, even when the
    // PIN is refused locally.
    EXPECT_EQ(m_window.entries("activate"), std::vector<std::string>({"activate off", "activate on"}));
    EXPECT_TRUE(m_transport.urls().empty());
    EXPECT_TRUE(m_dialogs.errors.empty());
}

TEST_F(ControllerTest, APromisedPaymentNotConfirmedSendsNothing)
{
    auto controller = make();
    // No, Cancel and closing the box each count as not confirmed. Each asks one question, sends
    // nothing and leaves the button enabled.
    for (const Dialogs::Answer answer : {Dialogs::Answer::No, Dialogs::Answer::Cancel, Dialogs::Answer::Closed}) {
        m_dialogs.answer = answer;
        controller->claimPromisedPayment();
        EXPECT_TRUE(m_window.claimEnabled);
    }
    EXPECT_EQ(m_dialogs.questions.size(), 3u);
    EXPECT_TRUE(m_transport.urls().empty());
    // No wait is started, so nothing would delay the window on a refused claim.
    EXPECT_TRUE(m_waits.empty());
}

TEST_F(ControllerTest, AboutAndHelpGoToPlainMessageBoxes)
{
    auto controller = make();
    controller->showAbout();
    controller->showHelp();
    // About and help are plain messages, not error boxes, shown in the order they are called.
    EXPECT_EQ(m_dialogs.messages, std::vector<std::u16string>({controller::aboutText(), controller::helpText()}));
    // Under the help text, the mode and where the settings and the log are: beside the program.
    EXPECT_EQ(m_dialogs.notes,
              std::vector<std::u16string>(
                  {U("Режим: программа в своей папке (система хранит файлы программы рядом с ней)\r\n")
                   + controller::fileLocationsNote(m_dir.folder() + u"settings.ini", m_dir.folder() + u"Saldomon.log")}));
}

// ---------------------------------------------------------------------------------------
// The program's texts.

TEST(ProgramTextsTest, TitleFromTheExecutableName)
{
    // Each pair is an executable name and its title. The name is cut at the first dot, so
    // ".hidden" and "" give an empty title. Cyrillic letters are lowercased too.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Saldomon", u"Saldomon"},       {u"Saldomon.exe", u"Saldomon"}, {u"SALDOMON.tmp.exe", u"Saldomon"},
        {u"saldoMON2", u"saldomon2"},     {u".hidden", u""},              {u"", u""},
        {u"САЛЬДО.exe", u"Сальдо"},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(controller::programTitle(name), title) << Utf8(name);
}

TEST(ProgramTextsTest, ErrorTextGetsAPeriodAfterCharactersAboveIt)
{
    // A period is added only when the last character's code is above '.'. '\'' (0x27) and '!'
    // (0x21) are below it, so "done!" stays as it is. "5" and letters are above it, so they get
    // one. A text already ending in '.' and an empty text are unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"Unable to write to /x/settings.ini", "Unable to write to /x/settings.ini."},
        {"Failed to set data for 'Saldomon'", "Failed to set data for 'Saldomon'"}, // "'" is below "."
        {"Готово.", "Готово."},
        {"Ошибка", "Ошибка."},
        {"code 5", "code 5."},
        {"done!", "done!"},
        {"", ""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(controller::errorDisplayText(U(message)), U(shown)) << message;
}

TEST(ProgramTextsTest, CaptionAboutAndHelp)
{
    EXPECT_EQ(controller::designCaption() + controller::versionCaptionSuffix(u"1.0.1.23"),
              U("Программа слежения за балансом Tivanet.  Версия 1.0.1.23"));

    const std::u16string about = controller::aboutText();
    // The about text uses only '\r' as its line break: four of them make five lines, with no '\n'.
    EXPECT_EQ(std::count(about.begin(), about.end(), u'\r'), 4) << "five lines";
    EXPECT_EQ(about.find(u'\n'), std::u16string::npos) << "lone carriage returns";
    EXPECT_NE(about.find(u"\r\r"), std::u16string::npos) << "the third line is empty";
    // The second line holds the platform's credits, followed by an empty third line.
    EXPECT_NE(about.find(u"\r" + platform::bundledCodeCredits() + u"\r\r"), std::u16string::npos)
        << "the second line credits the code built in";
    EXPECT_TRUE(EndsWith(Utf8(about),
                         "\rПрограмма предназначена для управления аккаунтом tivanet в обход web версии ЛКСП."));
    // The help text mixes lone '\r' with one "\r\n" inside the first parameter's description. The
    // exact string is pinned.
    EXPECT_EQ(controller::helpText(),
              U("Основные параметры в файле settings.ini\r"
                ">> ПорогПредупреждения - Задает порог минимума баланса, ниже которого выводится напоминание\r\n"
                "      о необходимости пополнить баланс. По умолчанию равен 2 р.\r"
                ">> ПериодПроверкиБаланса - Интервал проверки баланса в секундах. По умолчанию 3600 секунд (один час)"));
    // The file locations note separates its two lines with "\r\n" and prints the paths exactly as
    // given.
    EXPECT_EQ(controller::fileLocationsNote(u"/home/u/.config/saldomon/settings.ini", u"/home/u/.local/state/saldomon/Saldomon.log"),
              U("Файл настроек: /home/u/.config/saldomon/settings.ini\r\n"
                "Журнал работы: /home/u/.local/state/saldomon/Saldomon.log"));
}

// ---------------------------------------------------------------------------------------
// Windows: the installed program and the autostart box of a user without administrator
// rights (made-up machines, so that it runs on every system).

class WindowsFilesTest : public ControllerTest {
protected:
    // The program in m_dir, the profile's application data beside it.
    settings::ProgramFiles locate(bool marked, bool folderWritable)
    {
        // A fake machine with known folders makes the Windows lookup run on any system. Roaming
        // and Local point into the test profile.
        FakeFolderFacts facts;
        facts.folderConvention = platform::UserFolderConvention::KnownFolders;
        facts.knownFolders = {{platform::KnownFolder::RoamingAppData, U(m_profile.file("Roaming"))},
                              {platform::KnownFolder::LocalAppData, U(m_profile.file("Local"))}};
        // The installer's mark file, with "user", tells locateProgramFiles that the program was
        // installed.
        if (marked)
            facts.fileTexts[m_dir.folder() + u"installed.txt"] = "user\r\n";
        // A denied program folder stands for an install under Program Files, where a standard user
        // cannot write.
        if (!folderWritable)
            facts.deniedFolders.insert(m_dir.folder());
        settings::ProgramFiles files = settings::locateProgramFiles(m_dir.fileText("Saldomon.exe"), facts);
        // The folders for settings and logs are created here, so each test starts with them in
        // place.
        EXPECT_TRUE(files.makeFolders());
        return files;
    }

    TempDir m_profile;
};

TEST_F(WindowsFilesTest, AMachineWideInstallLeavesItsUpdatesToTheInstaller)
{
    const std::vector<std::string> settings = {"[Подключение]", "АдресПортала=https://127.0.0.1:1",
                                               "АдресОбновлений=http://127.0.0.1:9", "[Настройки]", "Логин=demo",
                                               "АвтоОбновление=1"};
    {
        // Per user: the settings in the roaming profile, and the program updates itself.
        const settings::ProgramFiles files = locate(true, true);
        WriteFile(m_profile.file("Roaming") + PathSeparator() + "Saldomon" + PathSeparator() + "settings.ini",
                  "[Настройки]\r\nЛогин=ivanov\r\nАвтоОбновление=1\r\n");
        auto controller = make(files);
        controller->loadSettings();
        EXPECT_EQ(m_window.loginText, u"ivanov");
        EXPECT_TRUE(m_window.autoUpdateMark);
        EXPECT_TRUE(m_window.autoUpdateEnabled);
    }
    // Program Files: the box off and disabled, and no version file is asked for.
    const settings::ProgramFiles files = locate(true, false);
    WriteFile(m_profile.file("Roaming") + PathSeparator() + "Saldomon" + PathSeparator() + "settings.ini",
              [&] {
                  std::string text;
                  for (const std::string& line : settings)
                      text += line + "\r\n";
                  return text;
              }());
    m_store.stored = u"demo123";
    auto controller = make(files);
    controller->loadSettings();
    EXPECT_FALSE(m_window.autoUpdateMark);
    EXPECT_FALSE(m_window.autoUpdateEnabled);
    EXPECT_EQ(m_window.autoUpdateHint, controller::updatesComeWithTheInstallerHint());
    // Ticking the box by hand after loading still must not lead the tick to fetch any version
    // file.
    m_window.autoUpdateMark = true;
    m_window.timerInterval = 5000;
    controller->onCheckTick();
    for (const std::string& url : m_transport.urls())
        EXPECT_EQ(url.rfind("http://127.0.0.1:9/", 0), std::string::npos) << "no version file is fetched: " << url;

    controller->showHelp();
    ASSERT_EQ(m_dialogs.notes.size(), 1u);
    // The help note starts with the installed-mode line that names the installer's mark file, then
    // the settings location.
    EXPECT_EQ(Utf8(m_dialogs.notes[0]).rfind("Режим: установленная программа (рядом с программой лежит installed.txt "
                                              "установщика)\r\nФайл настроек: ",
                                              0),
              0u)
        << Utf8(m_dialogs.notes[0]);
}

TEST_F(WindowsFilesTest, AStandardUsersAutostartGoesToTheUsersRunKeyWithoutAnErrorBox)
{
    MemoryAutostartLists lists;
    // The machine-wide list refuses writes, as it would for a user without administrator rights.
    // The add must not touch it.
    lists.machineRefuses = true;
    m_autostart = &lists;
    // Unmarked and writable means a program beside its files.
    auto controller = make(locate(false, true));
    controller->showAutostartState();
    EXPECT_FALSE(m_window.autostartMark);

    // The mark is set first as a click would. setAutostart must leave it set when the add
    // succeeds.
    m_window.autostartMark = true; // the user's click
    controller->setAutostart(true);
    EXPECT_TRUE(m_dialogs.errors.empty());
    EXPECT_TRUE(m_window.autostartMark);
    // In this mode the user's run key gets the native form of the program folder plus the
    // platform's executable name.
    EXPECT_EQ(lists.user, settings::nativePath(m_dir.folder() + platform::executableName()));
    EXPECT_EQ(lists.machine, std::nullopt);
    controller->showAutostartState();
    // A fresh read of the state finds the user's key and shows the box as set.
    EXPECT_TRUE(m_window.autostartMark) << "the user's run key counts at the next start";

    m_window.autostartMark = false;
    controller->setAutostart(false);
    // Unticking removes the user's entry without an error box.
    EXPECT_EQ(lists.user, std::nullopt);
    EXPECT_TRUE(m_dialogs.errors.empty());

    // Installed: the user's own run key, starting the running executable.
    MemoryAutostartLists installedLists;
    m_autostart = &installedLists;
    // An installed program gets the same user run key, holding the running executable's path as
    // given at creation.
    auto installed = make(locate(true, true));
    installed->setAutostart(true);
    EXPECT_EQ(installedLists.user, m_dir.fileText("Saldomon.exe"));
    EXPECT_EQ(installedLists.machine, std::nullopt);
}

} // namespace
