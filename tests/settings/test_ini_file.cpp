// The INI layer: lookups, whole numbers, edits that keep every other line, the three
// encodings, line ends, atomic writes and files that cannot be written. What needs
// Linux (other users, permissions, links, POSIX paths) is in test_ini_file_linux.cpp.

#include "SettingsTestSupport.h"
#include "platform/Log.h"
#include "settings/ConnectionSettings.h"
#include "settings/IniFile.h"
#include "text/Windows1251.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- encodings

enum class Encoding { Utf8, Windows1251, Utf16Le };

// Turns the UTF-16 test text into the file bytes of the chosen encoding through the support
// helpers, so one fixture text serves all three parameter values; UTF-8 is the fall-through case.
std::string Encode(Encoding encoding, std::u16string_view text)
{
    switch (encoding) {
    case Encoding::Windows1251: return ToWindows1251(text);
    case Encoding::Utf16Le: return ToUtf16Le(text);
    case Encoding::Utf8: break;
    }
    return Utf8(text);
}

// Gives each parameter a readable suffix for the generated test names, so a failure names the
// encoding, as in Encodings/IniEncodingTest.EditsKeepEveryOtherLineAndTheEncoding/Windows1251.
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

// Holds cases a reader must tell apart: a comment before any section, a header whose letter case
// differs from the lookups, a key padded with spaces, a commented-out copy of a key, a hex value
// with a dollar prefix, and a key found only in a later section; every line ends in CR LF so the
// edit test can show those ends survive.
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
    // The lookups below use other letter case than the file, [НАСТРОЙКИ] against "Настройки" and
    // "логин" against "Логин", so matching must ignore case for Cyrillic letters in every
    // encoding, not only for ASCII.
    WriteBytes(path, Encode(GetParam(), kCyrillicFile));
    const settings::IniFile ini(U(path));

    // Spaces around the value and around the equals sign go, but the space between the two words
    // stays.
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u"Иван Петров");
    EXPECT_EQ(ini.readString(u"настройки", u"ЛОГИН"), u"Иван Петров");
    // $1F is read as hexadecimal, giving 31; the commented line holding 5 above it is skipped, and
    // the fallback 2 is not used.
    EXPECT_EQ(ini.readInteger(u"Настройки", u"ПорогПредупреждения", 2), 31);
    EXPECT_EQ(ini.readString(u"подключение", u"адреспортала"), u"https://127.0.0.1:8443/");
    EXPECT_EQ(ini.readString(u"Другое", u"Ключ"), u"значение");
    // A key of another section is not found in this one.
    EXPECT_EQ(ini.readString(u"Настройки", u"Ключ", u"нет"), u"нет");
    // hasKey only asks whether the key is present in that section, whatever its value.
    EXPECT_TRUE(ini.hasKey(u"Настройки", u"Пароль"));
    EXPECT_FALSE(ini.hasKey(u"Настройки", u"АвтоОбновление"));
}

TEST_P(IniEncodingTest, EditsKeepEveryOtherLineAndTheEncoding)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, Encode(GetParam(), kCyrillicFile));
    settings::IniFile ini(U(path));

    // In the expected text the changed line loses its padding and is written as key=value, but it
    // keeps the key's spelling from the file, "логин".
    ini.writeString(u"Настройки", u"Логин", u"Мария");            // in place
    // The new key goes right after ПорогПредупреждения, the last key line of the section, ahead of
    // the blank line that separates it from [Другое].
    ini.writeInteger(u"Настройки", u"АвтоОбновление", 0);        // new key after the last one
    // Section and key given in lower case still find [НАСТРОЙКИ] and its Пароль line.
    ini.deleteKey(u"настройки", u"пароль");                       // removed
    // An absent section is appended after a blank line, with its header in the caller's spelling.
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
    // Raw bytes must equal the expected text in the parameter's encoding, so the file is written
    // back in the encoding it was read in, with its CR LF line ends.
    EXPECT_EQ(ReadBytes(path), Encode(GetParam(), expected));
    // Reads through the same object after the edits see the new values.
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
    settings::IniFile ini(U(path));
    // ✓ has no Windows-1251 byte (toWindows1251 returns nullopt for it below), so rather than lose
    // the character, the whole file is rewritten as UTF-16 LE.
    ini.writeString(u"Настройки", u"Логин", u"Иван ✓");
    EXPECT_EQ(ReadBytes(path), ToUtf16Le(u"[Настройки]\r\nЛогин=Иван ✓\r\n"));
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u"Иван ✓");
}

TEST(IniFile, Utf8ByteOrderMarkIsKept)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    // The three leading bytes are the UTF-8 byte-order mark; the LF-only line ends are part of the
    // check too.
    WriteBytes(path, "\xEF\xBB\xBF" + Utf8(u"[Настройки]\nЛогин=Иван\n"));
    settings::IniFile ini(U(path));
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u"Иван");
    ini.writeString(u"Настройки", u"Логин", u"Пётр");
    // The mark is written back in front of the edited text, and the LF line ends stay.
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
    // Each case gets a fresh folder, so the file of one case cannot affect the next.
    for (const auto& [bytes, value] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        TempDir temp;
        const std::string path = temp.file("settings.ini");
        WriteBytes(path, bytes);
        settings::IniFile ini(U(path));
        // A file that fails UTF-8 validation anywhere is decoded whole as Windows-1251, even when
        // it starts with the UTF-8 mark.
        EXPECT_EQ(ini.readString(u"S", u"K"), value);
        ini.writeString(u"S", u"New", u"ж");
        // The last line had no line end, so one is added, CR LF as in the file, before the new
        // key; its value comes out as a single byte, so the file stays Windows-1251.
        EXPECT_EQ(ReadBytes(path), bytes + "\r\nNew=\xE6\r\n") << "written back in Windows-1251";
    }
}

// Checks the converter on all 256 byte values: each decodes to exactly one UTF-16 unit, and
// encoding the result gives the same bytes back.
TEST(Windows1251, EveryByteIsACharacterAndBack)
{
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte)
        allBytes += static_cast<char>(byte);
    // A size of 256 shows that no byte is dropped or turned into more than one unit.
    const std::u16string decoded = text::fromWindows1251(allBytes);
    ASSERT_EQ(decoded.size(), 256u);
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // 0x98 is unused by the code page and stands for U+0098, as in the window system's
        // converter; the C library has no character for it.
        const std::u16string expected = byte == 0x98 ? std::u16string(1, u'\u0098')
                                                     : FromWindows1251(std::string(1, static_cast<char>(byte)));
        // Every other position must match what the support helper FromWindows1251 gives for that
        // single byte.
        EXPECT_EQ(decoded.substr(byte, 1), expected);
    }
    // Round trip: the 256 decoded characters encode back to the original bytes.
    EXPECT_EQ(text::toWindows1251(decoded), allBytes);

    // Characters with no byte in the code page make the whole conversion fail with nullopt rather
    // than be skipped or replaced: U+0099 (although 0x98 maps to U+0098), a letter outside the
    // page, a surrogate pair and a lone surrogate.
    for (const std::u16string& lacking : {std::u16string(u"✓"), std::u16string(u"\u0099"), std::u16string(u"ÿ"),
                                         std::u16string(u"a\U0001F600"), std::u16string(1, char16_t(0xD800))}) {
        // The mapped Cyrillic prefix shows that one unmapped character fails the whole string.
        EXPECT_EQ(text::toWindows1251(u"Иван" + lacking), std::nullopt) << Utf8(lacking);
    }
}

// ---------------------------------------------------------------- line ends and new files

TEST(IniFile, NewFileHasCrLfLineEnds)
{
    TempDir temp;
    const std::string path = temp.file("new.ini");
    settings::IniFile ini(U(path));
    // With no file on disk, the first write creates it.
    ini.writeString(u"Настройки", u"Логин", u"Иван");
    ini.writeInteger(u"Настройки", u"ПериодПроверкиБаланса", 3600);
    // A new file is expected in the system code page with CR LF line ends.
    EXPECT_EQ(ReadBytes(path), ToSystemCodePage(u"[Настройки]\r\nЛогин=Иван\r\nПериодПроверкиБаланса=3600\r\n"));
}

TEST(IniFile, ExistingLineEndsAreKept)
{
    TempDir temp;
    const std::string path = temp.file("unix.ini");
    // LF line ends, and a last line without one.
    WriteBytes(path, Utf8(u"# комментарий\n[Настройки]\nЛогин=Иван"));
    settings::IniFile ini(U(path));
    // The new key follows Логин=Иван, which first gets the LF line end it lacked; the file's LF is
    // used for every added line.
    ini.writeString(u"Настройки", u"Пароль", u"x");
    // The new section is set off by a blank line, also ending in LF.
    ini.writeString(u"Другое", u"А", u"1");
    EXPECT_EQ(ReadBytes(path), Utf8(u"# комментарий\n[Настройки]\nЛогин=Иван\nПароль=x\n\n[Другое]\nА=1\n"));
}

TEST(IniFile, ValueWithLineBreaksStaysOnOneLine)
{
    TempDir temp;
    settings::IniFile ini(temp.fileText("settings.ini"));
    // Both CR LF and a lone LF become one space each, so "a\r\nb\nc" reads back as "a b c" and
    // cannot start a line of its own.
    ini.writeString(u"S", u"K", u"a\r\nb\nc");
    ini.writeString(u"S", u"Next", u"1");
    EXPECT_EQ(ini.readString(u"S", u"K"), u"a b c");
    // Next is still its own key, so the value did not break into extra lines.
    EXPECT_EQ(ini.readString(u"S", u"Next"), u"1");
}

// A line ending in a lone CR before an empty line ending in LF would read back as one CR
// LF: whatever the edit, every line of the file stays a line of its own.
TEST(IniFile, LoneCarriageReturnsKeepEveryLine)
{
    // Each case pairs the starting bytes with one edit and the exact bytes expected after it.
    struct Case {
        const char* what;
        std::string before;
        std::function<void(settings::IniFile&)> edit;
        std::string after;
    };
    // In the first case the file's first line ends in a lone CR, yet New=x gets CR LF: a bare CR
    // followed by the empty line's LF would read back as one CR LF and swallow that empty line.
    // Likewise the blank line before [T] in the second case is written as CR LF after "A=1\r".
    // Only in the last case, with no LF at all, is a plain CR used.
    const Case cases[] = {
        {"first line ends in a lone CR: a new key before an empty LF line",
         "[S]\rA=1\n\n[T]\nB=2\n", [](settings::IniFile& ini) { ini.writeString(u"S", u"New", u"x"); },
         "[S]\rA=1\nNew=x\r\n\n[T]\nB=2\n"},
        {"first line ends in LF: the empty line before a new section after a lone CR",
         "[S]\nA=1\r", [](settings::IniFile& ini) { ini.writeString(u"T", u"B", u"2"); },
         "[S]\nA=1\r\r\n[T]\nB=2\n"},
        {"a deleted key between a lone CR and an empty LF line",
         "[S]\rA=1\rB=2\n\n[T]\rC=3\r", [](settings::IniFile& ini) { ini.deleteKey(u"S", u"B"); },
         "[S]\rA=1\r\n\n[T]\rC=3\r"},
        {"lone CRs throughout: nothing to keep apart",
         "[S]\rA=1\r\r[T]\r", [](settings::IniFile& ini) { ini.writeString(u"S", u"New", u"x"); },
         "[S]\rA=1\rNew=x\r\r[T]\r"},
    };
    // Raw bytes are compared, because a merged line end would not show through readString.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string path = temp.file("settings.ini");
        WriteBytes(path, c.before);
        settings::IniFile ini(U(path));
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
    // A is padded with spaces and tabs on both sides, Long holds 3000 characters, and Empty has
    // nothing after the equals sign.
    WriteBytes(path, Utf8(u"[S]\r\nA= \t значение с пробелами \t \r\nLong=" + longValue + u"\r\nEmpty=\r\n"));
    const settings::IniFile ini(U(path));
    EXPECT_EQ(ini.readString(u"S", u"A"), u"значение с пробелами");
    // Only the first 2047 of the 3000 characters come back.
    EXPECT_EQ(ini.readString(u"S", u"Long"), longValue.substr(0, 2047));
    // A key present with an empty value gives the empty string, not the default.
    EXPECT_EQ(ini.readString(u"S", u"Empty", u"default"), u"");
    EXPECT_EQ(ini.readString(u"S", u"Missing", u"default"), u"default");
    EXPECT_EQ(ini.readString(u"Missing", u"A", u"default"), u"default");
    // A file that does not exist behaves like one with no sections.
    EXPECT_EQ(settings::IniFile(temp.fileText("absent.ini")).readString(u"S", u"A", u"default"), u"default");
}

TEST(IniFile, FirstSectionOfTheNameIsTheOneRead)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=first\r\nA=second\r\n[T]\r\nB=t\r\n[s]\r\nA=third\r\nB=later\r\n");
    settings::IniFile ini(U(path));
    EXPECT_EQ(ini.readString(u"S", u"A"), u"first");
    // B is only in the later [s], so it is not found: only the first section of the name is
    // searched, and within it the first A wins.
    EXPECT_EQ(ini.readString(u"S", u"B", u"none"), u"none");
    ini.writeString(u"S", u"A", u"new");
    // The write changes only the first A of the first [S]; the second A and the later [s] keep
    // their values.
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=new\r\nA=second\r\n[T]\r\nB=t\r\n[s]\r\nA=third\r\nB=later\r\n");
}

TEST(IniFile, DeleteRemovesEveryCopyOfTheKey)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=1\r\nB=2\r\nA=3\r\n[T]\r\nA=t\r\n[S]\r\nA=4\r\n");
    settings::IniFile ini(U(path));
    ini.deleteKey(u"S", u"A");
    // Unlike a write, deletion goes through every section named S, removing A=1, A=3 and A=4; it
    // keeps A=t in [T] and the now empty second [S] header.
    EXPECT_EQ(ReadBytes(path), "[S]\r\nB=2\r\n[T]\r\nA=t\r\n[S]\r\n");
}

TEST(IniFile, DeletingWhatIsNotThereWritesNothing)
{
    TempDir temp;
    const std::string missing = temp.file("missing.ini");
    // Deleting from a missing file creates no file.
    settings::IniFile(U(missing)).deleteKey(u"S", u"A");
    EXPECT_FALSE(Exists(missing));

    // Not even on a read-only folder, where a write would fail.
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\nB=1\n");
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());
    // Neither an absent key nor an absent section leads to a write, so the read-only folder raises
    // no IniWriteError.
    EXPECT_NO_THROW(settings::IniFile(U(path)).deleteKey(u"S", u"A"));
    EXPECT_NO_THROW(settings::IniFile(U(path)).deleteKey(u"Other", u"B"));
    EXPECT_EQ(ReadBytes(path), "[S]\nB=1\n");
}

// ---------------------------------------------------------------- whole numbers

struct IntegerCase {
    // Text placed after "Value=" in the file.
    const char* text;
    // The expected number, or nullopt where readInteger must give the fallback.
    std::optional<std::int32_t> value;
};

class IniIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTest, ReadsAsThePrivateProfileRoutinesDo)
{
    TempDir temp;
    const std::string path = temp.file("numbers.ini");
    WriteBytes(path, std::string("[N]\r\nValue=") + GetParam().text + "\r\n");
    // None of the cases expects -777, so a failed parse cannot pass as a match.
    const std::int32_t fallback = -777;
    EXPECT_EQ(settings::IniFile(U(path)).readInteger(u"N", u"Value", fallback), GetParam().value.value_or(fallback))
        << "value text: '" << GetParam().text << "'";
    // parseIniInteger is also checked on its own, on the trimmed text from readString, so the two
    // paths must agree.
    const std::u16string trimmed = settings::IniFile(U(path)).readString(u"N", u"Value");
    EXPECT_EQ(settings::parseIniInteger(trimmed), GetParam().value);
}

// Decimal with an optional sign and leading zeros; hex after 0x, 0X or $, also after a minus; the
// limits of a signed 32-bit value. Eight hex digits wrap to a negative number ($FFFFFFFF is -1),
// while decimal out of range and hex beyond 32 bits fail. Empty text, a lone prefix, trailing
// letters, inner spaces, decimals, double signs and non-ASCII digits fail too.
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
    // A missing file gives the fallback 3600 unchanged.
    EXPECT_EQ(settings::IniFile(temp.fileText("absent.ini")).readInteger(u"N", u"Value", 3600), 3600);
}

// ---------------------------------------------------------------- writing safely

TEST(IniFile, ReadOnlyFileIsRefusedWithAnErrorNamingIt)
{
    // Read-only bind mount of the folder: root ignores file permissions.
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    const std::string before = ToWindows1251(u"[Настройки]\r\nЛогин=Иван\r\n");
    WriteBytes(path, before);
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());

    // Collects the log written during the failed write.
    LogCapture log;
    settings::IniFile ini(U(path));
    try {
        // The write must throw IniWriteError; reaching the next line fails the test.
        ini.writeString(u"Настройки", u"Логин", u"Мария");
        FAIL() << "the write did not fail";
    } catch (const settings::IniWriteError& error) {
        // The message names the path exactly as it was given.
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadBytes(path), before);
    // Only settings.ini remains, so the failed attempt leaves no other file in the folder.
    EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"settings.ini"});
    // The logged line adds a reason after the colon.
    EXPECT_TRUE(log.contains("Unable to write to " + path + ": ")) << "the reason is logged";
    // The value being written must never reach the log.
    EXPECT_FALSE(log.contains("Мария")) << "values are not logged";
}

TEST(IniFile, MissingFileInReadOnlyFolderIsRefused)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());
    // Creating a file in a read-only folder fails with IniWriteError and leaves no file behind.
    EXPECT_THROW(settings::IniFile(U(path)).writeString(u"S", u"K", u"v"), settings::IniWriteError);
    EXPECT_FALSE(Exists(path));
}

TEST(IniFile, BatchWritesAllEditsInOneGo)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=1\r\nB=2\r\n");
    settings::IniFile ini(U(path));
    // A nullopt value deletes its key; all three edits land in one write: A changed, B removed,
    // and section T appended after a blank line.
    ini.apply({{u"S", u"A", u"10"}, {u"S", u"B", std::nullopt}, {u"T", u"C", u"3"}});
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=10\r\n\r\n[T]\r\nC=3\r\n");

    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());
    // With the folder read-only the whole batch throws, and the file keeps the bytes of the
    // previous write, with neither edit applied.
    EXPECT_THROW(ini.apply({{u"S", u"A", u"11"}, {u"T", u"C", std::nullopt}}), settings::IniWriteError);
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
    // The result must match the BUILT_IN_ macros of the build: the two URL bases with trailing
    // slashes removed, the other fields as given.
    const settings::ConnectionSettings builtIn = settings::ConnectionSettings::builtIn();
    EXPECT_EQ(builtIn.portalBase, WithoutTrailingSlashes(BUILT_IN_PORTAL_BASE));
    EXPECT_EQ(builtIn.updateBase, WithoutTrailingSlashes(BUILT_IN_UPDATE_BASE));
    EXPECT_EQ(builtIn.accountDomain, U(BUILT_IN_ACCOUNT_DOMAIN));
    EXPECT_EQ(builtIn.publisherCertPath, U(BUILT_IN_PUBLISHER_CERT));
    EXPECT_EQ(builtIn.trustedCertsPath, U(BUILT_IN_TRUSTED_CERTS));

    TempDir temp;
    // A missing settings file leaves load at the built-in values.
    const settings::ConnectionSettings fromMissingFile = settings::ConnectionSettings::load(temp.fileText("settings.ini"));
    EXPECT_EQ(fromMissingFile.portalBase, builtIn.portalBase);
    EXPECT_EQ(fromMissingFile.trustedCertsPath, builtIn.trustedCertsPath);
}

} // namespace
