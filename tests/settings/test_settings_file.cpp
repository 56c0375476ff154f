// settings.ini: what loadSettings makes of each fixture file and what saveSettings writes
// back, with the password store kept in memory; what every password store must do, run
// against the one in memory (PasswordStoreContract). Planted links and POSIX path spellings are
// in test_settings_file_linux.cpp.

#include "PasswordStoreContract.h"
#include "SettingsTestSupport.h"
#include "SettingsProgramFolder.h"
#include "SettingsTestViews.h"
#include "settings/IniFile.h"
#include "settings/PasswordCodec.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace {

// The store in memory keeps its entry for every store opened on it, as a secret store does.
MemoryStore& MemoryEntry()
{
    // A function-local static made on first call and shared by every MemoryStoreOnTheEntry, so an
    // entry written through one store is read through the next, across tests in the same run.
    static MemoryStore entry;
    return entry;
}

// Forwards every call to the shared entry, so separate instances act as views of one stored
// password.
class MemoryStoreOnTheEntry : public PasswordStore {
public:
    std::optional<std::u16string> read() override { return MemoryEntry().read(); }
    bool write(const std::u16string& password) override { return MemoryEntry().write(password); }
    bool remove() override { return MemoryEntry().remove(); }
};

// Runs each PasswordStoreContract test against the memory store; the factory makes a new store on
// every call, and StoreName gives the instance its name in the test output.
INSTANTIATE_TEST_SUITE_P(Memory, PasswordStoreContract,
                         testing::Values(StoreUnderTest{"Memory", [] {
                             return std::unique_ptr<PasswordStore>(std::make_unique<MemoryStoreOnTheEntry>());
                         }}),
                         StoreName);

struct SettingsCase {
    const char* fixture; // "" for no file
    // The login and password expected in the view after the load, then the expected settings
    // values.
    std::u16string login;
    std::u16string password;
    bool autoUpdate;
    std::int32_t threshold;
    std::int32_t period;
    // What the save writes back.
    std::u16string savedAutoUpdate;
    std::u16string savedThreshold;
    std::u16string savedPeriod;
};

// googletest uses PrintTo to show a failing case; it names the fixture, or "no file" for the empty
// one.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << (*c.fixture ? c.fixture : "no file"); }

class SettingsTable : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTable, LoadsAndSavesBack)
{
    const SettingsCase& c = GetParam();
    ProgramFolder folder(c.fixture);
    MemoryStore store;
    TestView view;
    settings::MonitorSettings settings;
    // Preset to values no row expects, so a load that left them untouched would fail; the no-file
    // row expects 2 and 3600, so the load sets defaults even without a file.
    settings.warnThreshold = 77;
    settings.checkPeriod = 88;
    settings::loadSettings(folder.path(), view, settings, store);

    EXPECT_EQ(view.loginText, c.login);
    EXPECT_EQ(view.passwordText, c.password);
    EXPECT_EQ(view.autoUpdateChecked, c.autoUpdate);
    EXPECT_EQ(settings.warnThreshold, c.threshold);
    EXPECT_EQ(settings.checkPeriod, c.period);
    if (!*c.fixture) {
        EXPECT_FALSE(Exists(folder.iniFile())) << "loading must not create the file";
    }

    bool toldNotSaved = false;
    // The callback only reports a password that could not be stored; no row should trigger it.
    settings::saveSettings(folder.path(), view, settings, store, [&] { toldNotSaved = true; });

    EXPECT_FALSE(toldNotSaved);
    const settings::IniFile ini(folder.iniPath());
    // "<missing>" as the default makes an absent login key differ from an empty one.
    EXPECT_EQ(ini.readString(kSection, u"Логин", u"<missing>"), c.login);
    EXPECT_EQ(ini.readString(kSection, u"АвтоОбновление"), c.savedAutoUpdate);
    EXPECT_EQ(ini.readString(kSection, u"ПорогПредупреждения"), c.savedThreshold);
    EXPECT_EQ(ini.readString(kSection, u"ПериодПроверкиБаланса"), c.savedPeriod);
    EXPECT_FALSE(ini.hasKey(kSection, u"Пароль")) << "the legacy key leaves once the store holds the password";
    // An empty password leaves the store without an entry; otherwise the loaded password, legacy
    // or not, ends up in the store.
    if (c.password.empty()) {
        EXPECT_FALSE(store.stored.has_value());
    } else {
        EXPECT_EQ(store.stored, c.password);
    }
}

// The rows show the load's rules: "threshold-1000" falls back to 2 while 999 and -5 are kept;
// every auto-update value but 0 reads as on and is written back as "1"; "period-hex" yields 60
// while letters give 3600; each legacy password is decoded into the field and moved to the store.
INSTANTIATE_TEST_SUITE_P(Fixtures, SettingsTable, testing::Values(
    //            fixture                     login      password        auto   thr   period   saved: auto  thr     period
    SettingsCase{"",                          u"",       u"",            true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"threshold-1000.ini",        u"",       u"",            true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"threshold-999.ini",         u"",       u"",            true,  999,  3600,    u"1", u"999", u"3600"},
    SettingsCase{"threshold-minus-5.ini",     u"",       u"",            true,  -5,   3600,    u"1", u"-5",  u"3600"},
    SettingsCase{"autoupdate-true.ini",       u"",       u"",            true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"autoupdate-0.ini",          u"",       u"",            false, 2,    3600,    u"0", u"2",   u"3600"},
    SettingsCase{"autoupdate-2.ini",          u"",       u"",            true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"period-hex.ini",            u"",       u"",            true,  2,    60,      u"1", u"2",   u"60"},
    SettingsCase{"period-letters.ini",        u"",       u"",            true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"legacy-password.ini",       u"ivanov", u"p@ss w0rd",   true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"legacy-lower-case.ini",     u"",       u"\u0006j",     true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"legacy-odd-length.ini",     u"",       u"abc",         true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"legacy-one-character.ini",  u"",       u"\u0006",      true,  2,    3600,    u"1", u"2",   u"3600"},
    SettingsCase{"legacy-code-zero.ini",      u"",       u"ab",          true,  2,    3600,    u"1", u"2",   u"3600"}));

TEST(Settings, NewFileHoldsTheFiveKeysInOrder)
{
    ProgramFolder folder;
    MemoryStore store;
    TestView view;
    view.loginText = u"Иванов";
    view.passwordText = u"секрет";
    view.autoUpdateChecked = false;
    settings::MonitorSettings settings;
    settings.warnThreshold = 15;
    settings.checkPeriod = 900;
    settings.daysThreshold = 5;

    // The empty function argument passes no callback.
    settings::saveSettings(folder.path(), view, settings, store, {});

    // A new file is written in the system code page with CRLF line ends, in one section with the
    // keys in this order; the password appears only in the store.
    EXPECT_EQ(ReadBytes(folder.iniFile()),
              ToSystemCodePage(u"[Настройки]\r\nЛогин=Иванов\r\nАвтоОбновление=0\r\nПорогПредупреждения=15\r\n"
                   u"ПериодПроверкиБаланса=900\r\nПорогДней=5\r\n"));
    EXPECT_EQ(store.stored, u"секрет");
}

// "ПорогДней": the days left at which the forecast warns; 3 when missing or not a number,
// 0 (or less) turns the notice off; written back as read.
TEST(Settings, DaysThresholdIsReadAndWrittenBack)
{
    struct Case {
        const char* line; // nullptr: no such key
        std::int32_t read;
        const char16_t* written;
    };
    // A missing or non-numeric value gives 3; zero and negative values are kept; each is written
    // back as it was read.
    for (const Case& c : {Case{nullptr, 3, u"3"}, Case{"ПорогДней=0", 0, u"0"}, Case{"ПорогДней=7", 7, u"7"},
                          Case{"ПорогДней=-2", -2, u"-2"}, Case{"ПорогДней=много", 3, u"3"}}) {
        SCOPED_TRACE(c.line ? c.line : "no key");
        ProgramFolder folder;
        // A section with a login line followed by the line under test; in the null case that line
        // is empty.
        WriteBytes(folder.iniFile(), std::string("[Настройки]\r\nЛогин=ivanov\r\n") + (c.line ? c.line : "") + "\r\n");
        MemoryStore store;
        TestView view;
        settings::MonitorSettings settings;
        settings::loadSettings(folder.path(), view, settings, store);
        EXPECT_EQ(settings.daysThreshold, c.read);

        settings::saveSettings(folder.path(), view, settings, store, {});
        EXPECT_EQ(settings::IniFile(folder.iniPath()).readString(kSection, u"ПорогДней"), c.written);
    }
}

TEST(Settings, EveryOtherLineIsKept)
{
    ProgramFolder folder("other-lines.ini");
    MemoryStore store;
    TestView view;
    settings::MonitorSettings settings;
    settings::loadSettings(folder.path(), view, settings, store);
    // The password read from the fixture fills the field.
    EXPECT_EQ(view.passwordText, u"pass");
    EXPECT_EQ(settings.checkPeriod, 600);

    view.loginText = u"petrov";
    settings::saveSettings(folder.path(), view, settings, store, {});

    // The saved bytes show what a save keeps: comment lines, blank lines, other sections and
    // unknown keys all stay in place and in order, known keys keep their positions, ПорогДней
    // stands last in its section, no password key remains, and the file stays UTF-8 rather than
    // the system code page of a new file.
    EXPECT_EQ(ReadBytes(folder.iniFile()),
              Utf8(u"; Файл настроек Saldomon\r\n[Подключение]\r\nАдресПортала=https://127.0.0.1:8443\r\n"
                   u"ДоменАккаунта=example.test\r\n\r\n[Настройки]\r\n; логин абонента\r\nЛогин=petrov\r\n"
                   u"Цвет=синий\r\nПериодПроверкиБаланса=600\r\nАвтоОбновление=1\r\nПорогПредупреждения=2\r\n"
                   u"ПорогДней=3\r\n\r\n[Прочее]\r\nКлюч=значение\r\n"));
}

TEST(Settings, EncodingOfTheFileIsKeptAcrossASave)
{
    struct Case {
        const char* fixture;
        // A decode and encode pair for the fixture's encoding, used to check the saved bytes both
        // ways.
        std::u16string (*decode)(const std::string&);
        std::string (*encode)(std::u16string_view);
    };
    // A single-byte Cyrillic file and a UTF-16LE file; each must come back in its own encoding.
    for (const Case& c : {Case{"windows-1251.ini", FromWindows1251, ToWindows1251},
                          Case{"utf-16le.ini", FromUtf16Le, ToUtf16Le}}) {
        SCOPED_TRACE(c.fixture);
        ProgramFolder folder(c.fixture);
        MemoryStore store;
        TestView view;
        settings::MonitorSettings settings;
        settings::loadSettings(folder.path(), view, settings, store);
        EXPECT_EQ(view.loginText, u"Иван");
        EXPECT_FALSE(view.autoUpdateChecked);
        EXPECT_EQ(settings.warnThreshold, 50);

        // A new login with Cyrillic letters and a space, so the rewrite has to use the file's own
        // encoding.
        view.loginText = u"Пётр Сидоров";
        settings::saveSettings(folder.path(), view, settings, store, {});
        const std::u16string expected =
            u"[Подключение]\r\nАдресПортала=https://127.0.0.1:8443\r\n\r\n[Настройки]\r\n"
            u"Логин=Пётр Сидоров\r\nАвтоОбновление=0\r\nПорогПредупреждения=50\r\nПериодПроверкиБаланса=3600\r\n"
            u"ПорогДней=3\r\n";
        // The bytes must match exactly, and decoding them must give the same text back.
        EXPECT_EQ(ReadBytes(folder.iniFile()), c.encode(expected));
        EXPECT_EQ(c.decode(ReadBytes(folder.iniFile())), expected);

        // And once more, from the file just written.
        TestView again;
        // Reloading the rewritten file into a fresh view reads the new login back.
        settings::loadSettings(folder.path(), again, settings, store);
        EXPECT_EQ(again.loginText, u"Пётр Сидоров");
    }
}

TEST(Settings, StoreThatCannotTakeThePasswordLeavesTheLegacyKeyAndTells)
{
    ProgramFolder folder("legacy-password.ini");
    // The legacy password line in the fixture's UTF-8 form, searched for in the saved bytes.
    const std::string legacyLine = Utf8(u"Пароль=704073732077307264");
    MemoryStore store;
    // With the store unreachable, the password can come only from the legacy key.
    store.reachable = false;
    TestView view;
    settings::MonitorSettings settings;
    settings::loadSettings(folder.path(), view, settings, store);
    EXPECT_EQ(view.passwordText, u"p@ss w0rd") << "the legacy key fills the field without a store";

    view.passwordText = u"n3w secret";
    int told = 0;
    settings::saveSettings(folder.path(), view, settings, store, [&] { ++told; });

    // One notice for the one password that could not be stored.
    EXPECT_EQ(told, 1);
    const std::string saved = ReadBytes(folder.iniFile());
    EXPECT_NE(saved.find(legacyLine), std::string::npos) << "the legacy key stays as it was";
    // The new password's text does not appear in the file, and the legacy line is not rewritten to
    // hold it.
    EXPECT_EQ(saved.find("n3w"), std::string::npos) << saved;
    // The rest of the save still happens: the login is written.
    EXPECT_EQ(settings::IniFile(folder.iniPath()).readString(kSection, u"Логин"), u"ivanov");
}

TEST(Settings, ClearedFieldTakesTheLegacyKeyOutEvenWithoutAStore)
{
    struct Case {
        const char* name;
        bool reachable;
        bool removeFails;
        bool told;
    };
    // An unreachable store with an emptied field gives no notice; a reachable store whose remove
    // fails gives one.
    for (const Case& c : {Case{"no store", false, false, false},
                          Case{"store keeps its entry", true, true, true}}) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder("legacy-password.ini");
        MemoryStore store;
        TestView view;
        settings::MonitorSettings settings;
        settings::loadSettings(folder.path(), view, settings, store);
        // Set after the load, so the store holds an entry for the save to remove.
        store.stored = u"old entry";
        store.reachable = c.reachable;
        store.removeFails = c.removeFails;

        view.passwordText.clear();
        int told = 0;
        settings::saveSettings(folder.path(), view, settings, store, [&] { ++told; });
        EXPECT_EQ(told, c.told ? 1 : 0);
        EXPECT_FALSE(settings::IniFile(folder.iniPath()).hasKey(kSection, u"Пароль")) << "the user cleared the password";
        // The start of the legacy value must be gone from the bytes as well, not just the key from
        // its section.
        EXPECT_EQ(ReadBytes(folder.iniFile()).find("7040737320"), std::string::npos);
    }
}

TEST(Settings, FailedSaveNamesTheFileAndLeavesItWhole)
{
    // Read-only bind mount of the program folder: root ignores file permissions.
    ProgramFolder folder("other-lines.ini");
    // The file's bytes before the save, compared after the failed save.
    const std::string before = ReadBytes(folder.iniFile());
    MemoryStore store;
    TestView view;
    settings::MonitorSettings settings;
    settings::loadSettings(folder.path(), view, settings, store);
    view.loginText = u"changed";
    settings.warnThreshold = 7;

    // From here the folder is read-only, so the save's write must fail.
    MAKE_READ_ONLY_OR_SKIP(readOnly, folder.dir.path());
    try {
        settings::saveSettings(folder.path(), view, settings, store, {});
        // Reached only if saveSettings returned normally.
        FAIL() << "the save did not fail";
    } catch (const settings::IniWriteError& error) {
        // The error names the full path of the ini file.
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + folder.iniFile());
    }
    // The failed save leaves the old file unchanged, byte for byte.
    EXPECT_EQ(ReadBytes(folder.iniFile()), before);
}

TEST(Settings, MissingFolderOfANewFileFails)
{
    TempDir dir;
    // A folder that was never made; saveSettings must throw rather than create it.
    const std::u16string programFolder = U(dir.file("gone") + "/");
    MemoryStore store;
    TestView view;
    settings::MonitorSettings settings;
    EXPECT_THROW(settings::saveSettings(programFolder, view, settings, store, {}), settings::IniWriteError);
}

// ---------------------------------------------------------------- legacy password form

TEST(PasswordCodec, DigitTableAndHelpers)
{
    // Each entry pairs a hex digit with its four bits, indexed by the digit's value: index 10 is
    // 'A'.
    EXPECT_EQ(settings::kHexDigitTable[0].digit, u'0');
    EXPECT_EQ(settings::kHexDigitTable[0].bits, u"0000");
    EXPECT_EQ(settings::kHexDigitTable[10].digit, u'A');
    EXPECT_EQ(settings::kHexDigitTable[10].bits, u"1010");
    EXPECT_EQ(settings::kHexDigitTable[15].digit, u'F');
    EXPECT_EQ(settings::kHexDigitTable[15].bits, u"1111");
    // Cyrillic letters reverse like ASCII ones, and an empty string stays empty.
    EXPECT_EQ(settings::reverseText(u"абв1"), u"1вба");
    EXPECT_EQ(settings::reverseText(u""), u"");
    // intPower(b, e) gives b to the power e, with e = 0 giving 1.
    EXPECT_EQ(settings::intPower(2, 0), 1);
    EXPECT_EQ(settings::intPower(2, 7), 128);
    EXPECT_EQ(settings::intPower(10, 3), 1000);
}

TEST(PasswordCodec, PairToCode)
{
    // The expected codes take only upper-case hex digits: "6a" and "a6" both give 6, "zz" gives 0
    // and " 6" gives 6, so other characters add nothing and the remaining digits are read as hex.
    const std::pair<std::u16string_view, int> cases[] = {
        {u"61", 97}, {u"FF", 255}, {u"00", 0}, {u"0A", 10}, {u"6a", 6}, {u"a6", 6}, {u"zz", 0},
        {u"6", 6}, {u"", 0}, {u" 6", 6}, {u"A", 10},
    };
    for (const auto& [pair, code] : cases)
        EXPECT_EQ(settings::hexPairToCode(pair), code) << Utf8(pair);
}

TEST(PasswordCodec, LegacyValues)
{
    const std::pair<std::u16string_view, std::u16string> cases[] = {
        {u"", u""},
        {u"61", u"a"},
        {u"704073732077307264", u"p@ss w0rd"},
        {u"6a", u"\u0006"},
        {u"6A", u"j"},
        {u"6162633", u"abc"},          // an odd last digit is ignored
        {u"6", u"\u0006"},             // a single digit is decoded alone
        {u"61620063", u"ab"},          // code 0 ends the password
        {u"00", u""},
        {u"E9FF", u"\u00E9\u00FF"},
        {u"0430", u"\u0004\u0030"},    // a four-digit character gives two others
    };
    for (const auto& [value, password] : cases)
        EXPECT_EQ(settings::decodeLegacyPassword(value), password) << Utf8(value);
}

} // namespace
