// The program's INI layer (src/settings/IniFile) against Windows' own private-profile
// routines, which the program's settings.ini has always been read and written with: what
// the layer writes, GetPrivateProfileStringW reads back, and what WritePrivateProfileStringW
// writes, the layer reads, in the two encodings of such a file (Windows-1251 under a
// Russian code page, UTF-16 LE with its byte-order mark).

#include "settings/IniFile.h"

#include "WindowsTestSupport.h"

#include <optional>

using namespace windows_test;

namespace {

constexpr DWORD kBufferSize = 4096;

// What Windows reads under section/key; nullopt when the key is not there.
std::optional<std::wstring> windowsRead(const std::wstring& file, std::wstring_view section, std::wstring_view key)
{
    static const wchar_t kMissing[] = L"<missing>";
    wchar_t buffer[kBufferSize] = {};
    const DWORD length = ::GetPrivateProfileStringW(std::wstring(section).c_str(), std::wstring(key).c_str(), kMissing,
                                                    buffer, kBufferSize, file.c_str());
    const std::wstring value(buffer, length);
    if (value == kMissing)
        return std::nullopt;
    return value;
}

void windowsWrite(const std::wstring& file, std::wstring_view section, std::wstring_view key,
                  std::optional<std::wstring_view> value)
{
    const std::wstring v = value ? std::wstring(*value) : std::wstring();
    ASSERT_TRUE(::WritePrivateProfileStringW(std::wstring(section).c_str(), std::wstring(key).c_str(),
                                             value ? v.c_str() : nullptr, file.c_str()))
        << ::GetLastError();
}

std::string utf16le(std::wstring_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

// For failure messages.
std::string utf8(std::wstring_view text)
{
    char bytes[kBufferSize * 3] = {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes,
                                             sizeof bytes, nullptr, nullptr);
    return std::string(bytes, static_cast<std::size_t>(length));
}

std::string ansi(std::wstring_view text)
{
    char bytes[kBufferSize] = {};
    const int length = ::WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), bytes, kBufferSize,
                                             nullptr, nullptr);
    return std::string(bytes, static_cast<std::size_t>(length));
}

// Sections, keys and values of the program's file and of others, as users write them.
struct Entry {
    std::wstring section;
    std::wstring key;
    std::wstring value;
};
const Entry kEntries[] = {
    {L"Настройки", L"Логин", L"Иван Петров"},
    {L"Настройки", L"АвтоОбновление", L"1"},
    {L"Настройки", L"ПорогПредупреждения", L"-5"},
    {L"Настройки", L"ПериодПроверкиБаланса", L"0x3C"},
    {L"Настройки", L"Пароль", L"70617373D0"},
    {L"Подключение", L"АдресПортала", L"https://stat.example.ru/cgi-bin/Ёлка?a=1&b=№2"},
    {L"Подключение", L"ДоверенныеСертификаты", L"C:\\Program Files\\Сальдомон\\корни.pem"},
    {L"Other", L"Empty", L""},
    {L"Other", L"Symbols", L"a=b;c#d [e] «ё» —"},
};

// The cases whose files only Windows-1251 or UTF-16 LE can hold.
enum class Encoding { Windows1251, Utf16Le };
std::string encodingName(const testing::TestParamInfo<Encoding>& info)
{
    return info.param == Encoding::Windows1251 ? "Windows1251" : "Utf16Le";
}

// A file Windows' routines will write in the encoding: Windows-1251 when it starts empty
// (the Russian ANSI code page), UTF-16 LE when it starts with the byte-order mark.
void startFile(const std::wstring& path, Encoding encoding)
{
    writeWithWindows(path, encoding == Encoding::Utf16Le ? utf16le(L"; Сальдомон\r\n") : ansi(L"; Сальдомон\r\n"));
}

void expectEncoding(const std::wstring& path, Encoding encoding)
{
    const std::string bytes = readWithWindows(path);
    if (encoding == Encoding::Utf16Le) {
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    } else {
        EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");
        // Cyrillic in the Russian code page: "Настройки" in its 1251 bytes.
        EXPECT_NE(bytes.find(ansi(L"Настройки")), std::string::npos);
    }
}

class IniOracleTest : public testing::TestWithParam<Encoding> {
protected:
    TempFolder folder;
    const std::wstring path = folder.file(L"settings.ini");
};

} // namespace

TEST(IniOracle, TheTestsRunUnderTheRussianCodePage)
{
    EXPECT_EQ(::GetACP(), 1251u);
}

TEST_P(IniOracleTest, WhatWindowsWritesTheLayerReads)
{
    startFile(path, GetParam());
    for (const Entry& entry : kEntries)
        windowsWrite(path, entry.section, entry.key, entry.value);
    expectEncoding(path, GetParam());

    const settings::IniFile ini(u16(path));
    for (const Entry& entry : kEntries) {
        EXPECT_EQ(ini.readString(u16(entry.section), u16(entry.key), u"<fallback>"), u16(entry.value))
            << "key " << utf8(entry.key);
        EXPECT_TRUE(ini.hasKey(u16(entry.section), u16(entry.key)));
    }
    // Names match whatever their case, Cyrillic included, as Windows matches them.
    EXPECT_EQ(ini.readString(u"НАСТРОЙКИ", u"логин"), u"Иван Петров");
    // Wine compares Cyrillic names case by case (Windows does not); ASCII ones it matches
    // in any case, as the layer does.
    EXPECT_EQ(ini.readString(u"OTHER", u"symbols"), u"a=b;c#d [e] «ё» —");
    EXPECT_EQ(windowsRead(path, L"OTHER", L"symbols"), L"a=b;c#d [e] «ё» —");
    EXPECT_FALSE(ini.hasKey(u"Настройки", u"Нет такого"));
    EXPECT_EQ(windowsRead(path, L"Настройки", L"Нет такого"), std::nullopt);
}

TEST_P(IniOracleTest, WhatTheLayerWritesWindowsReads)
{
    startFile(path, GetParam());
    settings::IniFile ini(u16(path));
    for (const Entry& entry : kEntries)
        ini.writeString(u16(entry.section), u16(entry.key), u16(entry.value));
    expectEncoding(path, GetParam());

    for (const Entry& entry : kEntries)
        EXPECT_EQ(windowsRead(path, entry.section, entry.key), entry.value) << "key " << utf8(entry.key);
}

TEST_P(IniOracleTest, EachEditsTheOthersFile)
{
    startFile(path, GetParam());
    windowsWrite(path, L"Настройки", L"Логин", L"первый");
    windowsWrite(path, L"Настройки", L"Пароль", L"6162");
    windowsWrite(path, L"Подключение", L"АдресПортала", L"https://a.example/");

    // The layer replaces in place (whatever the case of the name), adds and deletes...
    settings::IniFile ini(u16(path));
    ini.apply({{u"настройки", u"ЛОГИН", u"второй"},
               {u"Настройки", u"Пароль", std::nullopt},
               {u"Настройки", u"ПорогПредупреждения", u"7"}});
    expectEncoding(path, GetParam());
    EXPECT_EQ(windowsRead(path, L"Настройки", L"Логин"), L"второй");
    EXPECT_EQ(windowsRead(path, L"Настройки", L"Пароль"), std::nullopt);
    EXPECT_EQ(windowsRead(path, L"Настройки", L"ПорогПредупреждения"), L"7");
    EXPECT_EQ(windowsRead(path, L"Подключение", L"АдресПортала"), L"https://a.example/");

    // ... and Windows does the same to the layer's file. (Wine's writing routine, unlike
    // its reading one and unlike Windows, takes a Cyrillic section name in another case
    // for another section: the names are written here as they stand in the file.)
    windowsWrite(path, L"Настройки", L"Логин", L"третий");
    windowsWrite(path, L"Настройки", L"ПорогПредупреждения", std::nullopt);
    windowsWrite(path, L"Новая", L"Ключ", L"значение");
    expectEncoding(path, GetParam());
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u"третий");
    EXPECT_FALSE(ini.hasKey(u"Настройки", u"ПорогПредупреждения"));
    EXPECT_EQ(ini.readString(u"Новая", u"Ключ"), u"значение");
    EXPECT_EQ(ini.readString(u"Подключение", u"АдресПортала"), u"https://a.example/");
}

TEST_P(IniOracleTest, SpacesAroundNamesAndValuesAndTheFirstSectionOfAName)
{
    // A second section of the same name (in another case) is never looked into.
    const std::wstring text = L"[Настройки]\r\n"
                              L"  Логин  =   Иван   \r\n"
                              L"Порог=\t2\t\r\n"
                              L"[Other]\r\n"
                              L"x=1\r\n"
                              L"[OTHER]\r\n"
                              L"y=2\r\n";
    writeWithWindows(path, GetParam() == Encoding::Utf16Le ? utf16le(text) : ansi(text));
    const settings::IniFile ini(u16(path));
    EXPECT_EQ(windowsRead(path, L"Настройки", L"Логин"), L"Иван");
    EXPECT_EQ(windowsRead(path, L"Other", L"y"), std::nullopt);
    for (const auto& [section, key] : {std::pair{L"Настройки", L"Логин"}, std::pair{L"Настройки", L"Порог"},
                                       std::pair{L"Other", L"x"}, std::pair{L"Other", L"y"}}) {
        const auto windows = windowsRead(path, section, key);
        EXPECT_EQ(ini.hasKey(u16(section), u16(key)), windows.has_value()) << "key " << utf8(key);
        if (windows) {
            EXPECT_EQ(ini.readString(u16(section), u16(key)), u16(*windows)) << "key " << utf8(key);
        }
    }
}

TEST_P(IniOracleTest, LongValuesAreCutAlike)
{
    startFile(path, GetParam());
    const std::wstring longValue = std::wstring(1500, L'ж') + std::wstring(1500, L'z');
    windowsWrite(path, L"Настройки", L"Логин", longValue);
    const settings::IniFile ini(u16(path));
    // Windows gives what fits a buffer of 2048 characters: 2047 and the terminator.
    wchar_t buffer[2048] = {};
    const DWORD length = ::GetPrivateProfileStringW(L"Настройки", L"Логин", L"", buffer, 2048, path.c_str());
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин"), u16(std::wstring_view(buffer, length)));
    EXPECT_EQ(ini.readString(u"Настройки", u"Логин").size(), 2047u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, IniOracleTest, testing::Values(Encoding::Windows1251, Encoding::Utf16Le),
                         encodingName);

TEST(IniOracle, ANewFileIsInTheAnsiCodePageWithCrLf)
{
    TempFolder folder;
    const std::wstring path = folder.file(L"settings.ini");
    settings::IniFile(u16(path)).apply({{u"Настройки", u"Логин", u"Иван"}, {u"Настройки", u"АвтоОбновление", u"1"}});
    EXPECT_EQ(readWithWindows(path), ansi(L"[Настройки]\r\nЛогин=Иван\r\nАвтоОбновление=1\r\n"));
    EXPECT_EQ(windowsRead(path, L"Настройки", L"Логин"), L"Иван");

    // Windows' own new file, for comparison: the same bytes.
    const std::wstring windowsPath = folder.file(L"windows.ini");
    windowsWrite(windowsPath, L"Настройки", L"Логин", L"Иван");
    windowsWrite(windowsPath, L"Настройки", L"АвтоОбновление", L"1");
    EXPECT_EQ(readWithWindows(windowsPath), readWithWindows(path));
}

TEST(IniOracle, AnAsciiFileTakesCyrillicInTheAnsiCodePage)
{
    TempFolder folder;
    const std::wstring path = folder.file(L"settings.ini");
    writeWithWindows(path, "; settings\r\n[Other]\r\nx=1\r\n");
    settings::IniFile(u16(path)).writeString(u"Настройки", u"Логин", u"Иван");
    EXPECT_EQ(windowsRead(path, L"Настройки", L"Логин"), L"Иван");
    EXPECT_EQ(windowsRead(path, L"Other", L"x"), L"1");
}

TEST(IniOracle, ACharacterTheCodePageLacksTurnsTheFileToUtf16)
{
    TempFolder folder;
    const std::wstring path = folder.file(L"settings.ini");
    writeWithWindows(path, ansi(L"[Настройки]\r\nЛогин=Иван\r\n"));
    settings::IniFile(u16(path)).writeString(u"Настройки", u"Логин", u"Иван 中 🦔");
    EXPECT_EQ(readWithWindows(path).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(windowsRead(path, L"Настройки", L"Логин"), L"Иван 中 🦔");
}
