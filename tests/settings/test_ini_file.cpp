// The INI layer: lookups, whole numbers, edits that keep every other line, the three
// encodings, line ends, atomic writes and files that cannot be written.

#include "SettingsTestSupport.h"
#include "platform/Log.h"
#include "settings/ConnectionSettings.h"
#include "settings/IniFile.h"
#include "text/Windows1251.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- encodings

enum class Encoding { Utf8, Windows1251, Utf16Le };

std::string Encode(Encoding encoding, std::u16string_view text)
{
    switch (encoding) {
    case Encoding::Windows1251: return ToWindows1251(text);
    case Encoding::Utf16Le: return ToUtf16Le(text);
    case Encoding::Utf8: break;
    }
    return Utf8(text);
}

std::string EncodingName(const testing::TestParamInfo<Encoding>& info)
{
    switch (info.param) {
    case Encoding::Windows1251: return "Windows1251";
    case Encoding::Utf16Le: return "Utf16Le";
    case Encoding::Utf8: break;
    }
    return "Utf8";
}

class IniEncodingTest : public testing::TestWithParam<Encoding> {};

const std::u16string kCyrillicFile =
    u"; Настройки программы\r\n"
    u"[Подключение]\r\n"
    u"АдресПортала=https://127.0.0.1:8443/\r\n"
    u"\r\n"
    u"[НАСТРОЙКИ]\r\n"
    u"  логин =  Иван Петров  \r\n"
    u"; ПорогПредупреждения=5\r\n"
    u"ПорогПредупреждения=$1F\r\n"
    u"Пароль=70617373\r\n"
    u"\r\n"
    u"[Другое]\r\n"
    u"Ключ=значение\r\n";

TEST_P(IniEncodingTest, ReadsCyrillicNamesCaseInsensitively)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, Encode(GetParam(), kCyrillicFile));
    const IniFile ini(U(path));

    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u"Иван Петров");
    EXPECT_EQ(ini.readString(u"настройки", u"ЛОГИН"), u"Иван Петров");
    EXPECT_EQ(ini.readInteger(u"Настройки", u"ПорогПредупреждения", 2), 31);
    EXPECT_EQ(ini.readString(u"подключение", u"адреспортала"), u"https://127.0.0.1:8443/");
    EXPECT_EQ(ini.readString(u"Другое", u"Ключ"), u"значение");
    // A key of another section is not found in this one.
    EXPECT_EQ(ini.readString(u"Настройки", u"Ключ", u"нет"), u"нет");
    EXPECT_TRUE(ini.hasKey(u"Настройки", u"Пароль"));
    EXPECT_FALSE(ini.hasKey(u"Настройки", u"АвтоОбновление"));
}

TEST_P(IniEncodingTest, EditsKeepEveryOtherLineAndTheEncoding)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, Encode(GetParam(), kCyrillicFile));
    IniFile ini(U(path));

    ini.writeString(u"Настройки", u"Логин", u"Мария");            // in place
    ini.writeInteger(u"Настройки", u"АвтоОбновление", 0);        // new key after the last one
    ini.deleteKey(u"настройки", u"пароль");                       // removed
    ini.writeString(u"Новая секция", u"Ключ", u"ещё");             // new section at the end

    const std::u16string expected =
        u"; Настройки программы\r\n"
        u"[Подключение]\r\n"
        u"АдресПортала=https://127.0.0.1:8443/\r\n"
        u"\r\n"
        u"[НАСТРОЙКИ]\r\n"
        u"логин=Мария\r\n"
        u"; ПорогПредупреждения=5\r\n"
        u"ПорогПредупреждения=$1F\r\n"
        u"АвтоОбновление=0\r\n"
        u"\r\n"
        u"[Другое]\r\n"
        u"Ключ=значение\r\n"
        u"\r\n"
        u"[Новая секция]\r\n"
        u"Ключ=ещё\r\n";
    EXPECT_EQ(ReadBytes(path), Encode(GetParam(), expected));
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u"Мария");
    EXPECT_EQ(ini.readString(u"Новая секция", u"Ключ"), u"ещё");
}

INSTANTIATE_TEST_SUITE_P(Encodings, IniEncodingTest,
                         testing::Values(Encoding::Utf8, Encoding::Windows1251, Encoding::Utf16Le),
                         EncodingName);

TEST(IniFile, Windows1251FileTakesACharacterItLacksAsUtf16)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, ToWindows1251(u"[Настройки]\r\nЛогин=Иван\r\n"));
    IniFile ini(U(path));
    ini.writeString(u"Настройки", u"Логин", u"Иван ✓");
    EXPECT_EQ(ReadBytes(path), ToUtf16Le(u"[Настройки]\r\nЛогин=Иван ✓\r\n"));
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u"Иван ✓");
}

TEST(IniFile, Utf8ByteOrderMarkIsKept)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "\xEF\xBB\xBF" + Utf8(u"[Настройки]\nЛогин=Иван\n"));
    IniFile ini(U(path));
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u"Иван");
    ini.writeString(u"Настройки", u"Логин", u"Пётр");
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF" + Utf8(u"[Настройки]\nЛогин=Пётр\n"));
}

TEST(IniFile, FileThatIsNotWholeUtf8IsWindows1251)
{
    // Plain ASCII but for a few bytes that are not whole UTF-8.
    const std::pair<std::string, std::u16string> cases[] = {
        {"[S]\r\nK=\xC4", u"Д"},                      // cut off after a lead byte
        {"[S]\r\nK=\xE2\x82", u"в\u201A"},             // cut off inside a three-byte sequence
        {"[S]\r\nK=\xC0\xAF", u"А\u0407"},             // overlong form of "/"
        {"[S]\r\nK=\xED\xA0\x80", u"н\u00A0\u0402"},   // an encoded surrogate
        {"\xEF\xBB\xBF; c\r\n[S]\r\nK=\xFF", u"я"},     // a UTF-8 byte-order mark before a 1251 letter
    };
    for (const auto& [bytes, value] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        TempDir temp;
        const std::string path = temp.file("settings.ini");
        WriteBytes(path, bytes);
        IniFile ini(U(path));
        EXPECT_EQ(ini.readString(u"S", u"K"), value);
        ini.writeString(u"S", u"New", u"ж");
        EXPECT_EQ(ReadBytes(path), bytes + "\r\nNew=\xE6\r\n") << "written back in Windows-1251";
    }
}

TEST(Windows1251, EveryByteIsACharacterAndBack)
{
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte)
        allBytes += static_cast<char>(byte);
    const std::u16string decoded = text::fromWindows1251(allBytes);
    ASSERT_EQ(decoded.size(), 256u);
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // 0x98 is unused by the code page and stands for U+0098, as in the window system's
        // converter; the C library has no character for it.
        const std::u16string expected = byte == 0x98 ? std::u16string(1, u'\u0098')
                                                     : FromWindows1251(std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(decoded.substr(byte, 1), expected);
    }
    EXPECT_EQ(text::toWindows1251(decoded), allBytes);

    for (const std::u16string& lacking : {std::u16string(u"✓"), std::u16string(u"\u0099"), std::u16string(u"ÿ"),
                                         std::u16string(u"a\U0001F600"), std::u16string(1, char16_t(0xD800))}) {
        EXPECT_EQ(text::toWindows1251(u"Иван" + lacking), std::nullopt) << Utf8(lacking);
    }
}

// ---------------------------------------------------------------- line ends and new files

TEST(IniFile, NewFileHasCrLfLineEnds)
{
    TempDir temp;
    const std::string path = temp.file("new.ini");
    IniFile ini(U(path));
    ini.writeString(u"Настройки", u"Логин", u"Иван");
    ini.writeInteger(u"Настройки", u"ПериодПроверкиБаланса", 3600);
    EXPECT_EQ(ReadBytes(path), Utf8(u"[Настройки]\r\nЛогин=Иван\r\nПериодПроверкиБаланса=3600\r\n"));
}

TEST(IniFile, ExistingLineEndsAreKept)
{
    TempDir temp;
    const std::string path = temp.file("unix.ini");
    // LF line ends, and a last line without one.
    WriteBytes(path, Utf8(u"# комментарий\n[Настройки]\nЛогин=Иван"));
    IniFile ini(U(path));
    ini.writeString(u"Настройки", u"Пароль", u"x");
    ini.writeString(u"Другое", u"А", u"1");
    EXPECT_EQ(ReadBytes(path), Utf8(u"# комментарий\n[Настройки]\nЛогин=Иван\nПароль=x\n\n[Другое]\nА=1\n"));
}

TEST(IniFile, ValueWithLineBreaksStaysOnOneLine)
{
    TempDir temp;
    IniFile ini(temp.fileText("settings.ini"));
    ini.writeString(u"S", u"K", u"a\r\nb\nc");
    ini.writeString(u"S", u"Next", u"1");
    EXPECT_EQ(ini.readString(u"S", u"K"), u"a b c");
    EXPECT_EQ(ini.readString(u"S", u"Next"), u"1");
}

// A line ending in a lone CR before an empty line ending in LF would read back as one CR
// LF: whatever the edit, every line of the file stays a line of its own.
TEST(IniFile, LoneCarriageReturnsKeepEveryLine)
{
    struct Case {
        const char* what;
        std::string before;
        std::function<void(IniFile&)> edit;
        std::string after;
    };
    const Case cases[] = {
        {"first line ends in a lone CR: a new key before an empty LF line",
         "[S]\rA=1\n\n[T]\nB=2\n", [](IniFile& ini) { ini.writeString(u"S", u"New", u"x"); },
         "[S]\rA=1\nNew=x\r\n\n[T]\nB=2\n"},
        {"first line ends in LF: the empty line before a new section after a lone CR",
         "[S]\nA=1\r", [](IniFile& ini) { ini.writeString(u"T", u"B", u"2"); },
         "[S]\nA=1\r\r\n[T]\nB=2\n"},
        {"a deleted key between a lone CR and an empty LF line",
         "[S]\rA=1\rB=2\n\n[T]\rC=3\r", [](IniFile& ini) { ini.deleteKey(u"S", u"B"); },
         "[S]\rA=1\r\n\n[T]\rC=3\r"},
        {"lone CRs throughout: nothing to keep apart",
         "[S]\rA=1\r\r[T]\r", [](IniFile& ini) { ini.writeString(u"S", u"New", u"x"); },
         "[S]\rA=1\rNew=x\r\r[T]\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string path = temp.file("settings.ini");
        WriteBytes(path, c.before);
        IniFile ini(U(path));
        c.edit(ini);
        EXPECT_EQ(ReadBytes(path), c.after);
    }
}

// ---------------------------------------------------------------- lookups

TEST(IniFile, ValueIsTrimmedAndCutTo2047Characters)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    const std::u16string longValue(3000, u'ж');
    WriteBytes(path, Utf8(u"[S]\r\nA= \t значение с пробелами \t \r\nLong=" + longValue + u"\r\nEmpty=\r\n"));
    const IniFile ini(U(path));
    EXPECT_EQ(ini.readString(u"S", u"A"), u"значение с пробелами");
    EXPECT_EQ(ini.readString(u"S", u"Long"), longValue.substr(0, 2047));
    EXPECT_EQ(ini.readString(u"S", u"Empty", u"default"), u"");
    EXPECT_EQ(ini.readString(u"S", u"Missing", u"default"), u"default");
    EXPECT_EQ(ini.readString(u"Missing", u"A", u"default"), u"default");
    EXPECT_EQ(IniFile(temp.fileText("absent.ini")).readString(u"S", u"A", u"default"), u"default");
}

TEST(IniFile, FirstSectionOfTheNameIsTheOneRead)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=first\r\nA=second\r\n[T]\r\nB=t\r\n[s]\r\nA=third\r\nB=later\r\n");
    IniFile ini(U(path));
    EXPECT_EQ(ini.readString(u"S", u"A"), u"first");
    EXPECT_EQ(ini.readString(u"S", u"B", u"none"), u"none");
    ini.writeString(u"S", u"A", u"new");
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=new\r\nA=second\r\n[T]\r\nB=t\r\n[s]\r\nA=third\r\nB=later\r\n");
}

TEST(IniFile, DeleteRemovesEveryCopyOfTheKey)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=1\r\nB=2\r\nA=3\r\n[T]\r\nA=t\r\n[S]\r\nA=4\r\n");
    IniFile ini(U(path));
    ini.deleteKey(u"S", u"A");
    EXPECT_EQ(ReadBytes(path), "[S]\r\nB=2\r\n[T]\r\nA=t\r\n[S]\r\n");
}

TEST(IniFile, DeletingWhatIsNotThereWritesNothing)
{
    TempDir temp;
    const std::string missing = temp.file("missing.ini");
    IniFile(U(missing)).deleteKey(u"S", u"A");
    EXPECT_FALSE(Exists(missing));

    // Not even on a read-only folder, where a write would fail.
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\nB=1\n");
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());
    EXPECT_NO_THROW(IniFile(U(path)).deleteKey(u"S", u"A"));
    EXPECT_NO_THROW(IniFile(U(path)).deleteKey(u"Other", u"B"));
    EXPECT_EQ(ReadBytes(path), "[S]\nB=1\n");
}

// ---------------------------------------------------------------- whole numbers

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;
};

class IniIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTest, ReadsAsThePrivateProfileRoutinesDo)
{
    TempDir temp;
    const std::string path = temp.file("numbers.ini");
    WriteBytes(path, std::string("[N]\r\nValue=") + GetParam().text + "\r\n");
    const std::int32_t fallback = -777;
    EXPECT_EQ(IniFile(U(path)).readInteger(u"N", u"Value", fallback), GetParam().value.value_or(fallback))
        << "value text: '" << GetParam().text << "'";
    const std::u16string trimmed = IniFile(U(path)).readString(u"N", u"Value");
    EXPECT_EQ(parseIniInteger(trimmed), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, IniIntegerTest, testing::Values(
    IntegerCase{"60", 60}, IntegerCase{"  60  ", 60}, IntegerCase{"007", 7},
    IntegerCase{"+7", 7}, IntegerCase{"-5", -5}, IntegerCase{"0", 0},
    IntegerCase{"0x3C", 60}, IntegerCase{"0X3c", 60}, IntegerCase{"$3C", 60}, IntegerCase{"$ff", 255},
    IntegerCase{"-$10", -16}, IntegerCase{"-0x10", -16},
    IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", INT32_MIN},
    IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483649", std::nullopt},
    IntegerCase{"$7FFFFFFF", 2147483647}, IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"0x100000000", std::nullopt},
    IntegerCase{"", std::nullopt}, IntegerCase{"$", std::nullopt}, IntegerCase{"0x", std::nullopt},
    IntegerCase{"-", std::nullopt}, IntegerCase{"True", std::nullopt}, IntegerCase{"abc", std::nullopt},
    IntegerCase{"12abc", std::nullopt}, IntegerCase{"1 2", std::nullopt}, IntegerCase{"3.5", std::nullopt},
    IntegerCase{"0x3G", std::nullopt}, IntegerCase{"x3C", std::nullopt}, IntegerCase{"--1", std::nullopt},
    IntegerCase{"\xD9\xA3", std::nullopt} /* Arabic-Indic digit three */));

TEST(IniFile, MissingNumberGivesTheFallback)
{
    TempDir temp;
    EXPECT_EQ(IniFile(temp.fileText("absent.ini")).readInteger(u"N", u"Value", 3600), 3600);
}

// ---------------------------------------------------------------- writing safely

// Log lines captured for the lifetime of the object.
struct CapturedLog {
    std::vector<std::string> lines;
    CapturedLog()
    {
        platform::SetLogSink([this](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
    }
    ~CapturedLog() { platform::SetLogSink({}); }
    bool holds(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST(IniFile, ReadOnlyFileIsRefusedWithAnErrorNamingIt)
{
    // Read-only bind mount of the folder: root ignores file permissions.
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    const std::string before = ToWindows1251(u"[Настройки]\r\nЛогин=Иван\r\n");
    WriteBytes(path, before);
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());

    CapturedLog log;
    IniFile ini(U(path));
    try {
        ini.writeString(u"Настройки", u"Логин", u"Мария");
        FAIL() << "the write did not fail";
    } catch (const IniWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"settings.ini"});
    EXPECT_TRUE(log.holds("Unable to write to " + path + ": ")) << "the reason is logged";
    EXPECT_FALSE(log.holds("Мария")) << "values are not logged";
}

TEST(IniFile, MissingFileInReadOnlyFolderIsRefused)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());
    EXPECT_THROW(IniFile(U(path)).writeString(u"S", u"K", u"v"), IniWriteError);
    EXPECT_FALSE(Exists(path));
}

// A folder under /tmp that the user nobody can pass through, with a copy of the write
// probe in it: the build folder may lie where nobody cannot enter (root's home, a private
// temporary folder), and so may $TMPDIR.
struct FolderForNobody {
    std::string root;
    std::string probe;
    uid_t uid = 0;
    gid_t gid = 0;

    FolderForNobody()
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            ADD_FAILURE() << "there is no user nobody";
            return;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        std::string pattern = "/tmp/saldomon-nobody-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot create a folder in /tmp: " << std::strerror(errno);
            return;
        }
        root = pattern;
        // Others may pass through, not look inside.
        ::chmod(root.c_str(), 0711);
        probe = root + "/ini_write_probe";
        std::error_code error;
        fs::copy_file(INI_WRITE_PROBE, probe, error);
        if (error)
            ADD_FAILURE() << "cannot copy the probe: " << error.message();
        ::chmod(probe.c_str(), 0755);
    }
    ~FolderForNobody()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    FolderForNobody(const FolderForNobody&) = delete;
    FolderForNobody& operator=(const FolderForNobody&) = delete;
};

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Run as the unprivileged user "nobody" through runuser, for whom permissions count:
// a read-only file in a writable folder, a writable file in a folder it cannot write,
// and a file it cannot read.
TEST(IniFile, UserWithoutWriteRightIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the write as the user nobody";
    struct Case {
        const char* name;
        fs::perms folderMode;
        fs::perms fileMode;
    };
    using P = fs::perms;
    const P rwx = P::owner_all;
    const P rw = P::owner_read | P::owner_write;
    for (const Case& c : {Case{"read-only file", rwx, P::owner_read},
                          Case{"read-only folder", P::owner_read | P::owner_exec, rw},
                          Case{"unreadable file", rwx, P::owner_write}}) {
        SCOPED_TRACE(c.name);
        FolderForNobody shared;
        ASSERT_FALSE(shared.root.empty());
        ASSERT_EQ(RunCommand("runuser -u nobody -- test -x " + Quoted(shared.probe)), 0)
            << "the user nobody cannot run " << shared.probe;

        const std::string folder = shared.root + "/program";
        const std::string path = folder + "/settings.ini";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string before = ToWindows1251(u"[Настройки]\r\nЛогин=Иван\r\n");
        WriteBytes(path, before);
        ASSERT_EQ(::chown(folder.c_str(), shared.uid, shared.gid), 0);
        ASSERT_EQ(::chown(path.c_str(), shared.uid, shared.gid), 0);
        SetPermissions(path, c.fileMode);
        SetPermissions(folder, c.folderMode);

        const std::string output = shared.root + "/output";
        const int status = RunCommand("cd " + Quoted(shared.root) + " && runuser -u nobody -- " + Quoted(shared.probe)
                                      + " " + Quoted(path) + " Настройки Логин Мария >" + Quoted(output)
                                      + " 2>" + Quoted(output + ".err"));
        EXPECT_EQ(status, 3) << ReadBytes(output + ".err");
        EXPECT_EQ(ReadBytes(output), "Unable to write to " + path + "\n");
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(Permissions(path) & rw, c.fileMode & rw) << "the file keeps its permissions";
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.ini"});
        SetPermissions(folder, rwx);
    }
}

TEST(IniFile, ReplacingKeepsPermissionsAndOwner)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nK=1\r\n");
    using P = fs::perms;
    const P permissions = P::owner_read | P::owner_write | P::group_read;
    SetPermissions(path, permissions);
    const passwd* nobody = ::getpwnam("nobody");
    const bool changeOwner = ::geteuid() == 0 && nobody;
    if (changeOwner) {
        ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    IniFile(U(path)).writeString(u"S", u"K", u"2");

    EXPECT_EQ(Permissions(path), permissions);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nK=2\r\n");
    if (changeOwner) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, nobody->pw_uid) << "a run as root does not take the file from its user";
        EXPECT_EQ(info.st_gid, nobody->pw_gid);
    }
}

// settings.ini as a symbolic link to a file elsewhere: the write replaces the link with a
// file of the program's own, for the user alone (its lines came from the link's target),
// and the target keeps its bytes, even where the target could not be written at all.
TEST(IniFile, PlantedLinkIsReplacedAndItsTargetKept)
{
    TempDir outside;
    const std::string target = outside.file("target.ini");
    const std::string targetBytes = "[S]\r\nA=1\r\n; theirs\r\n";
    WriteBytes(target, targetBytes);
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const std::string missingTarget = outside.file("missing.ini");

    for (const std::string& linkTo : {target, missingTarget}) {
        SCOPED_TRACE(linkTo);
        TempDir temp;
        const std::string path = temp.file("settings.ini");
        ASSERT_EQ(::symlink(linkTo.c_str(), path.c_str()), 0);
        CapturedLog log;

        IniFile(U(path)).writeString(u"S", u"A", u"2");

        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by a file";
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadBytes(path), linkTo == target ? "[S]\r\nA=2\r\n; theirs\r\n" : "[S]\r\nA=2\r\n");
        EXPECT_TRUE(log.holds("is a symbolic link")) << "the replacement is logged";
        EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"settings.ini"});
    }
    EXPECT_EQ(ReadBytes(target), targetBytes);
    EXPECT_EQ(Permissions(target), fs::perms(0644));
    EXPECT_FALSE(fs::exists(fs::symlink_status(missingTarget))) << "a missing target is not created";

    // The target on a read-only mount: it is never opened for writing, so nothing refuses
    // the write of the program's own file.
    MAKE_READ_ONLY_OR_SKIP(readOnly, outside.path());
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    IniFile(U(path)).writeString(u"S", u"A", u"3");
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=3\r\n; theirs\r\n");
    EXPECT_EQ(ReadBytes(target), targetBytes);
}

TEST(IniFile, RelativePathIsNamedInFull)
{
    TempDir temp;
    const fs::path previous = fs::current_path();
    ASSERT_EQ(::chdir(temp.path().c_str()), 0);
    {
        MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());
        try {
            IniFile(u"settings.ini").writeString(u"S", u"K", u"v");
            ADD_FAILURE() << "the write did not fail";
        } catch (const IniWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + temp.file("settings.ini"));
        }
    }
    fs::current_path(previous);
}

TEST(IniFile, PathThatIsNotAFileIsRefused)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_THROW(IniFile(U(path)).writeString(u"S", u"K", u"v"), IniWriteError);
}

TEST(IniFile, BatchWritesAllEditsInOneGo)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=1\r\nB=2\r\n");
    IniFile ini(U(path));
    ini.apply({{u"S", u"A", u"10"}, {u"S", u"B", std::nullopt}, {u"T", u"C", u"3"}});
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=10\r\n\r\n[T]\r\nC=3\r\n");

    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());
    EXPECT_THROW(ini.apply({{u"S", u"A", u"11"}, {u"T", u"C", std::nullopt}}), IniWriteError);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=10\r\n\r\n[T]\r\nC=3\r\n");
}

// ---------------------------------------------------------------- connection settings

std::u16string WithoutTrailingSlashes(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return U(text);
}

TEST(ConnectionSettings, BuiltInValuesComeFromTheBuild)
{
    const ConnectionSettings builtIn = ConnectionSettings::builtIn();
    EXPECT_EQ(builtIn.portalBase, WithoutTrailingSlashes(BUILT_IN_PORTAL_BASE));
    EXPECT_EQ(builtIn.updateBase, WithoutTrailingSlashes(BUILT_IN_UPDATE_BASE));
    EXPECT_EQ(builtIn.accountDomain, U(BUILT_IN_ACCOUNT_DOMAIN));
    EXPECT_EQ(builtIn.publisherCertPath, U(BUILT_IN_PUBLISHER_CERT));
    EXPECT_EQ(builtIn.trustedCertsPath, U(BUILT_IN_TRUSTED_CERTS));

    TempDir temp;
    const ConnectionSettings fromMissingFile = ConnectionSettings::load(temp.fileText("settings.ini"));
    EXPECT_EQ(fromMissingFile.portalBase, builtIn.portalBase);
    EXPECT_EQ(fromMissingFile.trustedCertsPath, builtIn.trustedCertsPath);
}

TEST(ConnectionSettings, FileOverridesWhatItNames)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, ToWindows1251(
        u"[Настройки]\r\nЛогин=Иван\r\n"
        u"[Подключение]\r\n"
        u"АдресПортала = https://127.0.0.1:8443// \r\n"
        u"АдресОбновлений=\r\n"
        u"СертификатИздателя=certs/../certs/publisher.pem\r\n"
        u"ДоменАккаунта=example.test\r\n"
        u"ДоверенныеСертификаты=/etc/ssl/demo-ca.pem\r\n"));
    const ConnectionSettings loaded = ConnectionSettings::load(U(path));
    const ConnectionSettings builtIn = ConnectionSettings::builtIn();
    EXPECT_EQ(loaded.portalBase, u"https://127.0.0.1:8443");
    EXPECT_EQ(loaded.updateBase, builtIn.updateBase); // empty keeps the built-in
    EXPECT_EQ(loaded.publisherCertPath, U(temp.file("certs/publisher.pem")));
    EXPECT_EQ(loaded.accountDomain, u"example.test");
    EXPECT_EQ(loaded.trustedCertsPath, u"/etc/ssl/demo-ca.pem");
}

TEST(ConnectionSettings, RelativeFilePathIsTakenFromTheCurrentFolder)
{
    TempDir temp;
    WriteBytes(temp.file("settings.ini"), Utf8(u"[Подключение]\r\nСертификатИздателя=./publisher.pem\r\n"));
    const fs::path previous = fs::current_path();
    ASSERT_EQ(::chdir(temp.path().c_str()), 0);
    const ConnectionSettings loaded = ConnectionSettings::load(u"settings.ini");
    fs::current_path(previous);
    EXPECT_EQ(loaded.publisherCertPath, U(temp.file("publisher.pem")));
}

} // namespace
