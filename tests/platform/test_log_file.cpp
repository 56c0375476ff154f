// The log file a user can send, on real files of a test folder: its lines, and its cap of
// 1 MiB with one previous file kept. Portable: it runs on Linux and, cross-built, under Wine.

#include "TestSupport.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/LogFile.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h> // dup, dup2, close
#else
#include <unistd.h>
#endif

namespace {

// 2026-12-20 10:00:00 local time, moving one second each reading.
class SteppingClock : public Clock {
public:
    std::int64_t localSeconds() const override { return m_seconds++; }
    Date today() const override { return Date{2026, 12, 20}; }

private:
    mutable std::int64_t m_seconds = 1797760800;
};

std::vector<std::string> Lines(const std::string& content)
{
    std::vector<std::string> lines;
    const std::string end = platform::lineEnd();
    std::size_t start = 0;
    for (std::size_t found; (found = content.find(end, start)) != std::string::npos; start = found + end.size())
        lines.push_back(content.substr(start, found - start));
    EXPECT_EQ(start, content.size()) << "the file ends with a whole line";
    return lines;
}

TEST(LogFileTest, OneLinePerEventWithLocalTimeAndLevel)
{
    TempDir dir;
    SteppingClock clock;
    platform::LogFile log(dir.fileText("Saldomon.log"), dir.fileText("Saldomon.old.log"), clock);
    EXPECT_TRUE(log.write(platform::LogLevel::Info, "start"));
    EXPECT_TRUE(log.write(platform::LogLevel::Warning, "balance check: HTTP 500\r\nInternal\nError"));
    EXPECT_TRUE(log.write(platform::LogLevel::Error, "settings: Unable to write to /x/settings.ini"));
    EXPECT_TRUE(log.write(platform::LogLevel::Info, std::string(5000, 'x')));

    const std::vector<std::string> lines = Lines(ReadFile(dir.file("Saldomon.log")));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "2026-12-20 10:00:00 info: start");
    EXPECT_EQ(lines[1], "2026-12-20 10:00:01 warning: balance check: HTTP 500  Internal Error")
        << "a message's own line breaks never start a line of their own";
    EXPECT_EQ(lines[2], "2026-12-20 10:00:02 error: settings: Unable to write to /x/settings.ini");
    EXPECT_EQ(lines[3], "2026-12-20 10:00:03 info: " + std::string(platform::LogFile::kLongestMessage, 'x') + " [...]");
    EXPECT_FALSE(Exists(dir.file("Saldomon.old.log")));
}

TEST(LogFileTest, LocalTimeTextsAcrossTheCalendar)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01 00:00:00"},          {86399, "1970-01-01 23:59:59"},
        {951782400, "2000-02-29 00:00:00"},  {1798761599, "2026-12-31 23:59:59"},
        {-1, "1969-12-31 23:59:59"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(LocalTimeText(seconds), text) << seconds;
}

// The cap: no file ever passes 1 MiB, the older lines go to the previous file, which the
// next cap replaces, and no line is lost or cut at the change.
TEST(LogFileTest, CappedAtOneMebibyteWithOnePreviousFile)
{
    TempDir dir;
    SteppingClock clock;
    platform::LogFile log(dir.fileText("Saldomon.log"), dir.fileText("Saldomon.old.log"), clock);
    ASSERT_EQ(platform::LogFile::kCapBytes, 1024u * 1024u);

    const std::string filler(3000, '.');
    const auto lineOf = [&](int number) { return "check " + std::to_string(number) + " " + filler; };
    int written = 0;
    // Past the cap once: the first lines are in the previous file.
    while (!Exists(dir.file("Saldomon.old.log")))
        ASSERT_TRUE(log.write(platform::LogLevel::Info, lineOf(++written)));
    const std::vector<std::string> previous = Lines(ReadFile(dir.file("Saldomon.old.log")));
    const std::vector<std::string> current = Lines(ReadFile(dir.file("Saldomon.log")));
    ASSERT_EQ(current.size(), 1u) << "the line that did not fit starts the new file";
    EXPECT_EQ(previous.size() + current.size(), static_cast<std::size_t>(written));
    EXPECT_TRUE(previous.front().ends_with("info: " + lineOf(1)));
    EXPECT_TRUE(previous.back().ends_with("info: " + lineOf(written - 1)));
    EXPECT_TRUE(current.front().ends_with("info: " + lineOf(written)));
    const std::int64_t previousSize = static_cast<std::int64_t>(ReadFile(dir.file("Saldomon.old.log")).size());
    EXPECT_LE(previousSize, 1024 * 1024);
    EXPECT_GT(previousSize + static_cast<std::int64_t>(ReadFile(dir.file("Saldomon.log")).size()), 1024 * 1024)
        << "moved aside only when the next line would not fit";

    // Past it again: the previous file is replaced, and only two files are ever there.
    const int firstOfSecond = written;
    for (std::uintmax_t size = 0, last = 0; size >= last;) {
        last = size;
        ASSERT_TRUE(log.write(platform::LogLevel::Info, lineOf(++written)));
        size = std::filesystem::file_size(dir.file("Saldomon.log"));
    }
    EXPECT_TRUE(Lines(ReadFile(dir.file("Saldomon.old.log"))).front().ends_with("info: " + lineOf(firstOfSecond)));
    EXPECT_LE(ReadFile(dir.file("Saldomon.log")).size(), 1024u * 1024u);
    EXPECT_LE(ReadFile(dir.file("Saldomon.old.log")).size(), 1024u * 1024u);
    EXPECT_EQ(Lines(ReadFile(dir.file("Saldomon.log"))).size(), 1u);
}

// A user who emptied or removed the log meanwhile: the program goes on writing.
TEST(LogFileTest, AFileRemovedMeanwhileIsMadeAgain)
{
    TempDir dir;
    SteppingClock clock;
    platform::LogFile log(dir.fileText("Saldomon.log"), dir.fileText("Saldomon.old.log"), clock);
    EXPECT_TRUE(log.write(platform::LogLevel::Info, "one"));
    std::remove(dir.file("Saldomon.log").c_str());
    EXPECT_TRUE(log.write(platform::LogLevel::Info, "two"));
    EXPECT_EQ(Lines(ReadFile(dir.file("Saldomon.log"))), std::vector<std::string>{"2026-12-20 10:00:01 info: two"});
}

TEST(LogFileTest, AFileThatCannotBeWrittenSaysWhy)
{
    TempDir dir;
    SteppingClock clock;
    platform::LogFile log(dir.fileText("missing folder/Saldomon.log"), dir.fileText("missing folder/old.log"), clock);
    std::string error;
    EXPECT_FALSE(log.write(platform::LogLevel::Info, "start", &error));
    EXPECT_NE(error.find("Saldomon.log"), std::string::npos) << error;
}

// The program's log goes to the file set at start-up, not to it while a test's sink
// listens, and nowhere once it is closed.
TEST(LogFileTest, TheProgramsLogGoesToTheFile)
{
    TempDir dir;
    SteppingClock clock;
    platform::SetLogFile(
        std::make_shared<platform::LogFile>(dir.fileText("Saldomon.log"), dir.fileText("Saldomon.old.log"), clock));
    platform::LogWarning("balance check: Connect time-out");
    std::vector<std::string> heard;
    platform::SetLogSink([&](platform::LogLevel, std::string_view line) { heard.emplace_back(line); });
    platform::LogWarning("heard by the sink alone");
    platform::SetLogSink({});
    platform::SetLogFile(nullptr);
    platform::LogWarning("after the close");

    EXPECT_EQ(Lines(ReadFile(dir.file("Saldomon.log"))),
              std::vector<std::string>{"2026-12-20 10:00:00 warning: balance check: Connect time-out"});
    EXPECT_EQ(heard, std::vector<std::string>{"heard by the sink alone"});
}

// The command line's output stays its own: with standard error turned off, the program's
// lines go to the log file only (and the system's log), and so does the word that the log
// file cannot be written. Standard error is caught at its descriptor, as a caller sees it.
TEST(LogFileTest, StandardErrorTurnedOffCarriesNoLogLine)
{
    TempDir dir;
    SteppingClock clock;
    std::fflush(stderr);
    const int savedStandardError = dup(2);
    ASSERT_GE(savedStandardError, 0);
    std::FILE* caught = std::fopen(dir.file("stderr.txt").c_str(), "wb");
    ASSERT_NE(caught, nullptr);
    ASSERT_GE(dup2(fileno(caught), 2), 0);

    platform::SetLogToStandardError(false);
    platform::SetLogFile(
        std::make_shared<platform::LogFile>(dir.fileText("Saldomon.log"), dir.fileText("Saldomon.old.log"), clock));
    platform::Log(platform::LogLevel::Info, "start: into the file alone");
    platform::SetLogFile(std::make_shared<platform::LogFile>(dir.fileText("missing folder/Saldomon.log"),
                                                             dir.fileText("missing folder/old.log"), clock));
    platform::LogWarning("balance check: not written anywhere but the system's log");
    platform::SetLogFile(nullptr);
    platform::SetLogToStandardError(true);
    platform::LogWarning("standard error again");

    std::fflush(stderr);
    dup2(savedStandardError, 2);
    close(savedStandardError);
    std::fclose(caught);
    EXPECT_EQ(ReadFile(dir.file("stderr.txt")), "Saldomon warning: standard error again\n");
    EXPECT_EQ(Lines(ReadFile(dir.file("Saldomon.log"))),
              std::vector<std::string>{"2026-12-20 10:00:00 info: start: into the file alone"});
}

} // namespace
