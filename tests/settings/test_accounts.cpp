// The accounts beyond the first in settings.ini ([Аккаунт 2] … [Аккаунт 5]): what is read
// of a file that has them, what is ignored and left as it stands, and the file written back
// with exactly the sections it had. Runs on every system.

#include "SettingsTestSupport.h"
#include "SettingsTestViews.h"

#include "settings/Accounts.h"
#include "settings/IniFile.h"
#include "settings/MonitorSettings.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace {

using settings::ExtraAccount;

// Five accounts, and what a hand-edited file may also hold: a section without a login, one
// naming the first account's login again, one past the fifth, and another program's.
constexpr const char* kFile =
    "[Настройки]\r\n"
    "Логин=ivanov\r\n"
    "АвтоОбновление=1\r\n"
    "ПорогПредупреждения=7\r\n"
    "ПериодПроверкиБаланса=3600\r\n"
    "ПорогДней=3\r\n"
    "\r\n"
    "[Аккаунт 3]\r\n"
    "Логин=parents\r\n"
    "Название=Родители\r\n"
    "ПорогПредупреждения=5\r\n"
    "\r\n"
    "[Аккаунт 2]\r\n"
    "Логин=dacha\r\n"
    "Название=Дача\r\n"
    "\r\n"
    "[Аккаунт 4]\r\n"
    "Логин=\r\n"
    "Название=Пусто\r\n"
    "\r\n"
    "[аккаунт 5]\r\n"
    "Логин=ivanov\r\n"
    "\r\n"
    "[Аккаунт 6]\r\n"
    "Логин=sixth\r\n"
    "\r\n"
    "; another program's\r\n"
    "[Other]\r\n"
    "Key=value\r\n";

TEST(AccountsTest, TheFileGivesItsAccountsInTheOrderOfTheirNumbers)
{
    TempDir folder;
    WriteBytes(folder.file("settings.ini"), kFile);
    LogCapture log;

    const std::vector<ExtraAccount> accounts = settings::loadExtraAccounts(folder.folder(), u"ivanov", 7);
    EXPECT_EQ(accounts, (std::vector<ExtraAccount>{{2, u"dacha", u"Дача", 7}, {3, u"parents", u"Родители", 5}}))
        << "the threshold is the first account's unless a section has its own";
    EXPECT_EQ(log.warningsStartingWith("settings: [Аккаунт 4] ignored: it has no login").size(), 1u);
    EXPECT_EQ(log.warningsStartingWith("settings: [аккаунт 5] ignored: its login is another account's").size(), 1u);
    EXPECT_EQ(log.warningsStartingWith("settings: [Аккаунт 6] ignored: accounts are numbered 2 to 5").size(), 1u);
    EXPECT_EQ(settings::freeAccountNumber(accounts), 4) << "the number of an ignored section is free";
}

TEST(AccountsTest, TheFileIsWrittenBackWithExactlyTheSectionsItHad)
{
    TempDir folder;
    WriteBytes(folder.file("settings.ini"), kFile);
    // The window program's close: the first account as always, then each other one.
    TestView view;
    MemoryStore store;
    settings::MonitorSettings monitor;
    settings::loadSettings(folder.folder(), view, monitor, store);
    settings::saveSettings(folder.folder(), view, monitor, store, {});
    for (const ExtraAccount& account : settings::loadExtraAccounts(folder.folder(), view.login(), monitor.warnThreshold))
        settings::writeExtraAccount(folder.folder(), account);
    const std::string written = ReadBytes(folder.file("settings.ini"));
    // Only the default of the second account's threshold is written out; nothing is lost.
    std::string expected = kFile;
    const std::string name = "Название=Дача\r\n";
    expected.replace(expected.find(name), name.size(), name + "ПорогПредупреждения=7\r\n");
    EXPECT_EQ(written, expected);
}

TEST(AccountsTest, AddingAndRemovingTouchOnlyTheirSection)
{
    TempDir folder;
    WriteBytes(folder.file("settings.ini"), "[Настройки]\r\nЛогин=ivanov\r\n");
    std::vector<ExtraAccount> accounts;
    for (const char16_t* login : {u"a2", u"a3", u"a4", u"a5"}) {
        const std::optional<int> number = settings::freeAccountNumber(accounts);
        ASSERT_TRUE(number);
        accounts.push_back({*number, login, settings::accountName(u"", login), 2});
        settings::writeExtraAccount(folder.folder(), accounts.back());
    }
    EXPECT_EQ(settings::freeAccountNumber(accounts), std::nullopt) << "five accounts in all";
    EXPECT_EQ(settings::loadExtraAccounts(folder.folder(), u"ivanov", 2), accounts);

    settings::removeExtraAccount(folder.folder(), 3);
    accounts.erase(accounts.begin() + 1);
    EXPECT_EQ(settings::loadExtraAccounts(folder.folder(), u"ivanov", 2), accounts);
    EXPECT_EQ(ReadBytes(folder.file("settings.ini")).find("[Аккаунт 3]"), std::string::npos);
    EXPECT_EQ(settings::freeAccountNumber(accounts), 3);
}

TEST(AccountsTest, ANameIsTrimmedShortenedOrTheLogin)
{
    EXPECT_EQ(settings::accountName(u"  Дача  ", u"dacha"), u"Дача");
    EXPECT_EQ(settings::accountName(u"", u"dacha"), u"dacha");
    EXPECT_EQ(settings::accountName(u"   ", u"dacha"), u"dacha");
    EXPECT_EQ(settings::accountName(u"Квартира родителей на даче", u"p"), u"Квартира родителей н");
}

TEST(AccountsTest, AFileThatCannotBeWrittenRaisesAndStaysAsItWas)
{
    TempDir folder;
    WriteBytes(folder.file("settings.ini"), kFile);
    MAKE_READ_ONLY_OR_SKIP(readOnly, folder.path());
    EXPECT_THROW(settings::writeExtraAccount(folder.folder(), {4, u"new", u"new", 2}), settings::IniWriteError);
    EXPECT_THROW(settings::removeExtraAccount(folder.folder(), 2), settings::IniWriteError);
    EXPECT_EQ(ReadBytes(folder.file("settings.ini")), kFile);
}

} // namespace
