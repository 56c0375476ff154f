// settings.ini: what LoadSettings makes of each fixture file and what SaveSettings writes
// back, with the password store kept in memory.

#include "SettingsTestSupport.h"
#include "SettingsTestViews.h"
#include "settings/IniFile.h"
#include "settings/PasswordCodec.h"
#include "settings/Settings.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Section = QStringLiteral("Настройки");

// A program folder with a copy of a fixture as settings.ini (none for an empty name).
struct ProgramFolder {
    QTemporaryDir dir;
    explicit ProgramFolder(const QString& fixture = {})
    {
        if (!fixture.isEmpty())
            WriteBytes(iniPath(), ReadBytes(FixturePath(fixture)));
    }
    QString path() const { return dir.path() + u'/'; }
    QString iniPath() const { return SettingsFilePath(path()); }
};

struct SettingsCase {
    const char* fixture; // "" for no file
    QString login;
    QString password;
    bool autoUpdate;
    qint32 threshold;
    qint32 period;
    // What the save writes back.
    const char* savedAutoUpdate;
    const char* savedThreshold;
    const char* savedPeriod;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << (*c.fixture ? c.fixture : "no file"); }

class SettingsTable : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTable, LoadsAndSavesBack)
{
    const SettingsCase& c = GetParam();
    ProgramFolder folder(QString::fromUtf8(c.fixture));
    MemoryPasswordStore store;
    TestView view;
    RunState state;
    state.LastBalance = 123;
    state.LastLoginTime = 456;
    state.WarnCounter = 3;
    state.UpdateSize = 789;

    LoadSettings(folder.path(), view, state, store);

    EXPECT_EQ(view.loginText, c.login);
    EXPECT_EQ(view.passwordText, c.password);
    EXPECT_EQ(view.autoUpdateChecked, c.autoUpdate);
    EXPECT_EQ(state.WarnThreshold, c.threshold);
    EXPECT_EQ(state.CheckPeriod, c.period);
    EXPECT_EQ(state.LastBalance, 0);
    EXPECT_EQ(state.LastLoginTime, 0);
    EXPECT_EQ(state.WarnCounter, -1);
    EXPECT_EQ(state.UpdateSize, 0);
    if (!*c.fixture) {
        EXPECT_FALSE(QFileInfo::exists(folder.iniPath())) << "loading must not create the file";
    }

    bool toldNotSaved = false;
    SaveSettings(folder.path(), view, state, store, [&] { toldNotSaved = true; });

    EXPECT_FALSE(toldNotSaved);
    const IniFile ini(folder.iniPath());
    EXPECT_EQ(ini.readString(Section, "Логин", "<missing>"), c.login);
    EXPECT_EQ(ini.readString(Section, "АвтоОбновление"), c.savedAutoUpdate);
    EXPECT_EQ(ini.readString(Section, "ПорогПредупреждения"), c.savedThreshold);
    EXPECT_EQ(ini.readString(Section, "ПериодПроверкиБаланса"), c.savedPeriod);
    EXPECT_FALSE(ini.hasKey(Section, "Пароль")) << "the legacy key leaves once the store holds the password";
    if (c.password.isEmpty()) {
        EXPECT_FALSE(store.entry.has_value());
    } else {
        EXPECT_EQ(store.entry, c.password);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SettingsTable, testing::Values(
    //            fixture                     login     password        auto   thr   period   saved: auto thr    period
    SettingsCase{"",                          "",       "",             true,  2,    3600,    "1", "2",   "3600"},
    SettingsCase{"threshold-1000.ini",        "",       "",             true,  2,    3600,    "1", "2",   "3600"},
    SettingsCase{"threshold-999.ini",         "",       "",             true,  999,  3600,    "1", "999", "3600"},
    SettingsCase{"threshold-minus-5.ini",     "",       "",             true,  -5,   3600,    "1", "-5",  "3600"},
    SettingsCase{"autoupdate-true.ini",       "",       "",             true,  2,    3600,    "1", "2",   "3600"},
    SettingsCase{"autoupdate-0.ini",          "",       "",             false, 2,    3600,    "0", "2",   "3600"},
    SettingsCase{"autoupdate-2.ini",          "",       "",             true,  2,    3600,    "1", "2",   "3600"},
    SettingsCase{"period-hex.ini",            "",       "",             true,  2,    60,      "1", "2",   "60"},
    SettingsCase{"period-letters.ini",        "",       "",             true,  2,    3600,    "1", "2",   "3600"},
    SettingsCase{"legacy-password.ini",       "ivanov", "p@ss w0rd",    true,  2,    3600,    "1", "2",   "3600"},
    SettingsCase{"legacy-lower-case.ini",     "",       QString(QChar(6)) + "j", true, 2, 3600, "1", "2",   "3600"},
    SettingsCase{"legacy-odd-length.ini",     "",       "abc",          true,  2,    3600,    "1", "2",   "3600"},
    SettingsCase{"legacy-one-character.ini",  "",       QString(QChar(6)), true, 2,  3600,    "1", "2",   "3600"},
    SettingsCase{"legacy-code-zero.ini",      "",       "ab",           true,  2,    3600,    "1", "2",   "3600"}));

TEST(Settings, NewFileHoldsTheFourKeysInOrder)
{
    ProgramFolder folder;
    MemoryPasswordStore store;
    TestView view;
    view.loginText = "Иванов";
    view.passwordText = "секрет";
    view.autoUpdateChecked = false;
    RunState state;
    state.WarnThreshold = 15;
    state.CheckPeriod = 900;

    SaveSettings(folder.path(), view, state, store, {});

    EXPECT_EQ(ReadBytes(folder.iniPath()),
              QString("[Настройки]\r\nЛогин=Иванов\r\nАвтоОбновление=0\r\nПорогПредупреждения=15\r\n"
                      "ПериодПроверкиБаланса=900\r\n").toUtf8());
    EXPECT_EQ(store.entry, "секрет");
}

TEST(Settings, EveryOtherLineIsKept)
{
    ProgramFolder folder("other-lines.ini");
    MemoryPasswordStore store;
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    EXPECT_EQ(view.passwordText, "pass");
    EXPECT_EQ(state.CheckPeriod, 600);

    view.loginText = "petrov";
    SaveSettings(folder.path(), view, state, store, {});

    EXPECT_EQ(ReadBytes(folder.iniPath()),
              QString("; Файл настроек Saldomon\r\n[Подключение]\r\nАдресПортала=https://127.0.0.1:8443\r\n"
                      "ДоменАккаунта=example.test\r\n\r\n[Настройки]\r\n; логин абонента\r\nЛогин=petrov\r\n"
                      "Цвет=синий\r\nПериодПроверкиБаланса=600\r\nАвтоОбновление=1\r\nПорогПредупреждения=2\r\n"
                      "\r\n[Прочее]\r\nКлюч=значение\r\n").toUtf8());
}

TEST(Settings, EncodingOfTheFileIsKeptAcrossASave)
{
    struct Case {
        const char* fixture;
        QString (*decode)(const QByteArray&);
        QByteArray (*encode)(const QString&);
    };
    for (const Case& c : {Case{"windows-1251.ini", FromWindows1251, ToWindows1251},
                          Case{"utf-16le.ini", FromUtf16Le, ToUtf16Le}}) {
        SCOPED_TRACE(c.fixture);
        ProgramFolder folder(c.fixture);
        MemoryPasswordStore store;
        TestView view;
        RunState state;
        LoadSettings(folder.path(), view, state, store);
        EXPECT_EQ(view.loginText, "Иван");
        EXPECT_FALSE(view.autoUpdateChecked);
        EXPECT_EQ(state.WarnThreshold, 50);

        view.loginText = "Пётр Сидоров";
        SaveSettings(folder.path(), view, state, store, {});
        const QString expected = QStringLiteral(
            "[Подключение]\r\nАдресПортала=https://127.0.0.1:8443\r\n\r\n[Настройки]\r\n"
            "Логин=Пётр Сидоров\r\nАвтоОбновление=0\r\nПорогПредупреждения=50\r\nПериодПроверкиБаланса=3600\r\n");
        EXPECT_EQ(ReadBytes(folder.iniPath()), c.encode(expected));

        // And once more, from the file just written.
        TestView again;
        LoadSettings(folder.path(), again, state, store);
        EXPECT_EQ(again.loginText, "Пётр Сидоров");
    }
}

TEST(Settings, StoreThatCannotTakeThePasswordLeavesTheLegacyKeyAndTells)
{
    ProgramFolder folder("legacy-password.ini");
    const QByteArray legacyLine = QString("Пароль=704073732077307264").toUtf8();
    MemoryPasswordStore store;
    store.reachable = false;
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    EXPECT_EQ(view.passwordText, "p@ss w0rd") << "the legacy key fills the field without a store";

    view.passwordText = "n3w secret";
    int told = 0;
    SaveSettings(folder.path(), view, state, store, [&] { ++told; });

    EXPECT_EQ(told, 1);
    const QByteArray saved = ReadBytes(folder.iniPath());
    EXPECT_TRUE(saved.contains(legacyLine)) << "the legacy key stays as it was";
    EXPECT_FALSE(saved.contains("n3w")) << saved.toStdString();
    EXPECT_EQ(IniFile(folder.iniPath()).readString(Section, "Логин"), "ivanov");
}

TEST(Settings, ClearedFieldRemovesTheEntry)
{
    ProgramFolder folder("legacy-password.ini");
    MemoryPasswordStore store;
    store.entry = "old";
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    EXPECT_EQ(view.passwordText, "old") << "the store comes before the file";

    view.passwordText.clear();
    SaveSettings(folder.path(), view, state, store, {});
    EXPECT_FALSE(store.entry.has_value());
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(Section, "Пароль"));

    TestView after;
    LoadSettings(folder.path(), after, state, store);
    EXPECT_EQ(after.passwordText, "");
}

TEST(Settings, ClearedFieldTakesTheLegacyKeyOutEvenWithoutAStore)
{
    struct Case {
        const char* name;
        bool reachable;
        bool removeFails;
        bool told;
    };
    for (const Case& c : {Case{"no store", false, false, false},
                          Case{"store keeps its entry", true, true, true}}) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder("legacy-password.ini");
        MemoryPasswordStore store;
        TestView view;
        RunState state;
        LoadSettings(folder.path(), view, state, store);
        store.entry = "old entry";
        store.reachable = c.reachable;
        store.removeFails = c.removeFails;

        view.passwordText.clear();
        int told = 0;
        SaveSettings(folder.path(), view, state, store, [&] { ++told; });
        EXPECT_EQ(told, c.told ? 1 : 0);
        EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(Section, "Пароль")) << "the user cleared the password";
        EXPECT_FALSE(ReadBytes(folder.iniPath()).contains("7040737320"));
    }
}

TEST(Settings, FailedSaveNamesTheFileAndLeavesItWhole)
{
    // Read-only bind mount of the program folder: root ignores file permissions.
    ProgramFolder folder("other-lines.ini");
    const QByteArray before = ReadBytes(folder.iniPath());
    MemoryPasswordStore store;
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    view.loginText = "changed";
    state.WarnThreshold = 7;

    MAKE_READ_ONLY_OR_SKIP(readOnly, folder.dir.path());
    try {
        SaveSettings(folder.path(), view, state, store, {});
        FAIL() << "the save did not fail";
    } catch (const IniWriteError& error) {
        EXPECT_EQ(QString::fromStdString(error.what()),
                  "Unable to write to " + QDir(folder.dir.path()).filePath("settings.ini"));
    }
    EXPECT_EQ(ReadBytes(folder.iniPath()), before);
}

TEST(Settings, MissingFolderOfANewFileFails)
{
    QTemporaryDir dir;
    const QString programFolder = dir.filePath("gone") + u'/';
    MemoryPasswordStore store;
    TestView view;
    RunState state;
    EXPECT_THROW(SaveSettings(programFolder, view, state, store, {}), IniWriteError);
}

// ---------------------------------------------------------------- legacy password form

TEST(PasswordCodec, DigitTableAndHelpers)
{
    FillHexDigitTable();
    EXPECT_EQ(HexDigitTable[0].first, u'0');
    EXPECT_EQ(HexDigitTable[0].second, "0000");
    EXPECT_EQ(HexDigitTable[10].first, u'A');
    EXPECT_EQ(HexDigitTable[10].second, "1010");
    EXPECT_EQ(HexDigitTable[15].first, u'F');
    EXPECT_EQ(HexDigitTable[15].second, "1111");
    EXPECT_EQ(ReverseText("абв1"), "1вба");
    EXPECT_EQ(ReverseText(""), "");
    EXPECT_EQ(IntPower(2, 0), 1);
    EXPECT_EQ(IntPower(2, 7), 128);
    EXPECT_EQ(IntPower(10, 3), 1000);
}

TEST(PasswordCodec, PairToCode)
{
    FillHexDigitTable();
    const std::pair<const char*, int> cases[] = {
        {"61", 97}, {"FF", 255}, {"00", 0}, {"0A", 10}, {"6a", 6}, {"a6", 6}, {"zz", 0},
        {"6", 6}, {"", 0}, {" 6", 6}, {"A", 10},
    };
    for (const auto& [pair, code] : cases)
        EXPECT_EQ(HexPairToCode(pair), code) << pair;
}

TEST(PasswordCodec, LegacyValues)
{
    FillHexDigitTable();
    const std::pair<const char*, QString> cases[] = {
        {"", ""},
        {"61", "a"},
        {"704073732077307264", "p@ss w0rd"},
        {"6a", QString(QChar(6))},
        {"6A", "j"},
        {"6162633", "abc"},          // an odd last digit is ignored
        {"6", QString(QChar(6))},    // a single digit is decoded alone
        {"61620063", "ab"},          // code 0 ends the password
        {"00", ""},
        {"E9FF", QString(QChar(0xE9)) + QChar(0xFF)},
        {"0430", QString(QChar(0x04)) + QChar(0x30)}, // a four-digit character gives two others
    };
    for (const auto& [value, password] : cases)
        EXPECT_EQ(PasswordHexCodec(value), password) << value;
}

} // namespace
