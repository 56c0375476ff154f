// Small system facts on Windows: the executable's name, the ANSI code page's name, the
// local clock and where log lines go.

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/windows/CodePageCharsets.h"

#include "WindowsTestSupport.h"

#include <chrono>
#include <cstring>

using namespace windows_test;

TEST(WindowsSystemTest, ExecutableName)
{
    // The name alone is compared, with its extension and no folder.
    EXPECT_EQ(platform::executableName(), u"Saldomon.exe");
}

TEST(WindowsSystemTest, CreditsNameWhatIsBuiltIntoTheWindowsProgram)
{
    const std::u16string credits = platform::bundledCodeCredits();
    EXPECT_NE(credits.find(u"libcurl"), std::u16string::npos);
    EXPECT_NE(credits.find(u"MinGW-w64"), std::u16string::npos);
    // The Windows program's credits must not list libraries it does not contain.
    for (const std::u16string absent : {u"Qt", u"OpenSSL"})
        EXPECT_EQ(credits.find(absent), std::u16string::npos) << "not in the Windows program";
}

TEST(WindowsSystemTest, AnsiCodePageNameIsKnownToTheCharsetsAndMatchesWindows)
{
    // The tests run with a Russian user locale (scripts/lib/wine-run), as the program's
    // users do.
    EXPECT_EQ(::GetACP(), 1251u);
    // Under another code page the GetACP check above has already failed; the guard keeps a second,
    // dependent failure out of the report.
    if (::GetACP() == 1251) {
        EXPECT_STREQ(platform::ansiCodePageName(), "windows-1251");
    }

    // Whatever the code page, its name decodes bytes as Windows' own ANSI conversion does.
    std::string bytes;
    // Every printable ASCII byte, 0x20 to 0x7E, then four bytes above 0x7F, so the comparison
    // covers the code page's upper half and not only ASCII.
    for (int b = 0x20; b < 0x7F; ++b)
        bytes += static_cast<char>(b);
    bytes += "\xC0\xE0\xA8\xB8";
    wchar_t expected[256] = {};
    // 99 bytes fit the 256-unit buffer; count is the number of UTF-16 units Windows produced.
    const int count = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), expected, 256);
    const auto text = CodePageCharsets().decode(bytes, platform::ansiCodePageName());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u16(std::wstring_view(expected, static_cast<std::size_t>(count))));
}

TEST(WindowsSystemTest, ClockReadsTheLocalWallClock)
{
    // Local wall time counted as seconds since 1970-01-01 without any zone shift: 1970-01-02
    // 00:00:01 gives 86401. localSeconds must count the same way to fall between the two readings.
    const auto seconds = [](const SYSTEMTIME& t) {
        using namespace std::chrono;
        const sys_days day = year{t.wYear} / month{t.wMonth} / t.wDay;
        return static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400 + t.wHour * 3600 + t.wMinute * 60
               + t.wSecond;
    };
    const SystemClock clock;
    // Up to three attempts; each one that straddles midnight is discarded.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SYSTEMTIME before {};
        ::GetLocalTime(&before);
        const std::int64_t reading = clock.localSeconds();
        const Date today = clock.today();
        SYSTEMTIME after {};
        ::GetLocalTime(&after);
        // Across midnight today could be either day, so that attempt proves nothing.
        if (before.wDay != after.wDay)
            continue; // midnight passed in between: read again
        // SYSTEMTIME milliseconds are dropped, so the reading may equal either bound.
        EXPECT_LE(seconds(before), reading);
        EXPECT_LE(reading, seconds(after));
        EXPECT_EQ(today, (Date{before.wYear, before.wMonth, before.wDay}));
        return;
    }
    FAIL() << "the date kept changing";
}

TEST(WindowsSystemTest, LogLinesGoToTheSinkWhenOneIsSet)
{
    std::vector<std::string> lines;
    platform::SetLogSink([&](platform::LogLevel level, std::string_view message) {
        // The level is written as its number; the expected "1" is the warning level.
        lines.push_back(std::to_string(static_cast<int>(level)) + " " + std::string(message));
    });
    platform::LogWarning("settings: cannot read настройки.ini");
    // Once the sink is reset, the error line below goes to standard error and the debugger
    // instead, so lines keeps only the warning.
    platform::SetLogSink({});
    platform::LogError("test: this line goes to standard error and the debugger output");
    EXPECT_EQ(lines, std::vector<std::string>{"1 settings: cannot read настройки.ini"});
}

TEST(WindowsSystemTest, MakeExecutableNeedsOnlyTheFile)
{
    TempFolder folder;
    // A two-byte file is enough: makeExecutable succeeds for any existing file and fails for a
    // missing one.
    writeWithWindows(folder.file(L"Saldomon.exe"), "MZ");
    EXPECT_TRUE(platform::makeExecutable(folder.fileText(L"Saldomon.exe")));
    EXPECT_FALSE(platform::makeExecutable(folder.fileText(L"missing.exe")));
}
