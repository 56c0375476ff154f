// The version file's reading and fileSizeOf: the pieces of the update check that need no
// server.

#include "TestSupport.h"
#include "update/Updater.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs raw file bytes, kept in a std::string so the byte order mark and bytes like 0x80
// or DEL can appear, with the version, size and sizeValid that parseVersionFile must return. name
// only labels a failing row.
struct VersionCase {
    const char* name;
    std::string bytes;
    const char* version;
    std::int32_t size;
    bool sizeValid;
};

TEST(ParseVersionFile, Table)
{
    // Hex escapes are closed by splitting the literal, as in "\x7f" "99", since "\x7f99" would
    // read as a single escape. Worked examples: "5.0" gives 5 but not valid, because the word runs
    // on past the digits, and "-5" gives 0 and not valid.
    const VersionCase cases[] = {
        { "CR LF", "1.0.1.24\r\n123456\r\n", "1.0.1.24", 123456, true },
        { "LF", "1.0.1.24\n123456\n", "1.0.1.24", 123456, true },
        { "no end after the size", "1.0.1.24\n123456", "1.0.1.24", 123456, true },
        { "line 1 is not trimmed", " 1.0.1.24 \n7\n", " 1.0.1.24 ", 7, true },
        { "tab kept in line 1", "1.0.1.24\t\n7\n", "1.0.1.24\t", 7, true },
        { "blank lines and blanks before the size", "1.0.1.24\r\n\r\n \t\n  42  \r\n", "1.0.1.24", 42, true },
        { "size word ends at a blank", "1.0.1.24\n42 is the size\n", "1.0.1.24", 42, true },
        { "size word ends at a control character", "1.0.1.24\n42\x01x\n", "1.0.1.24", 42, true },
        { "size word ends at DEL", "1.0.1.24\n42\x7f" "99\n", "1.0.1.24", 42, true },
        { "DEL before the size word is skipped", "1.0.1.24\n\x7f" "42\n", "1.0.1.24", 42, true },
        { "size word ends at the last control character", "1.0.1.24\n42\x1f" "9\n", "1.0.1.24", 42, true },
        { "a byte above DEL is part of the word", "1.0.1.24\n42\x80\n", "1.0.1.24", 42, false },
        { "anything after the number is ignored", "1.0.1.24\n5\ngarbage here\n", "1.0.1.24", 5, true },
        { "one line", "1.0.1.24\n", "1.0.1.24", 0, true },
        { "one line without its end", "1.0.1.24", "1.0.1.24", 0, true },
        { "one line and blank lines", "1.0.1.24\r\n\r\n  \r\n", "1.0.1.24", 0, true },
        { "empty file", "", "", 0, true },
        { "empty line 1", "\n99\n", "", 99, true },
        { "12abc keeps its leading digits", "1.0.1.24\n12abc\n", "1.0.1.24", 12, false },
        { "no digits", "1.0.1.24\nabc\n", "1.0.1.24", 0, false },
        { "sign is not part of a whole number", "1.0.1.24\n-5\n", "1.0.1.24", 0, false },
        { "plus sign", "1.0.1.24\n+5\n", "1.0.1.24", 0, false },
        { "decimal point", "1.0.1.24\n5.0\n", "1.0.1.24", 5, false },
        { "zero", "1.0.1.24\n0\n", "1.0.1.24", 0, true },
        { "largest 32-bit", "1.0.1.24\n2147483647\n", "1.0.1.24", 2147483647, true },
        { "beyond 32 bits", "1.0.1.24\n2147483648\n", "1.0.1.24", 0, false },
        { "leading zeros", "1.0.1.24\n000123\n", "1.0.1.24", 123, true },
        { "lone CR ends line 1", "1.0.1.24\r77\r", "1.0.1.24", 77, true },
        { "UTF-8 text", "1.0.1.24-бета\n1\n", "1.0.1.24-бета", 1, true },
        { "UTF-8 byte order mark is not text", "\xEF\xBB\xBF" "1.0.1.24\r\n5\r\n", "1.0.1.24", 5, true },
        { "byte order mark alone", "\xEF\xBB\xBF\r\n5\r\n", "", 5, true },
    };
    // Every row is checked; EXPECT_EQ keeps going after a failure and the row's name is streamed
    // into its message.
    for (const auto& c : cases) {
        const update::VersionFileContent content = update::parseVersionFile(c.bytes);
        EXPECT_EQ(content.version, U(c.version)) << c.name;
        EXPECT_EQ(content.size, c.size) << c.name;
        EXPECT_EQ(content.sizeValid, c.sizeValid) << c.name;
    }
}

// fileSizeOf must return -1 for a path that does not exist and for a folder. A real empty file
// returns 0, which tells it apart from a missing one. 70000 bytes exceeds 65535, so a 16-bit size
// could not pass, and "файл" checks a name outside ASCII.
TEST(FileSizeOf, SizesAndMissingFiles)
{
    TempDir dir;
    WriteFile(dir.file("empty"), "");
    WriteFile(dir.file("some"), std::string(70000, 'x'));
    WriteFile(dir.file("файл"), "abc");
    EXPECT_EQ(update::Updater::fileSizeOf(dir.fileText("missing")), -1);
    EXPECT_EQ(update::Updater::fileSizeOf(dir.fileText("empty")), 0);
    EXPECT_EQ(update::Updater::fileSizeOf(dir.fileText("some")), 70000);
    EXPECT_EQ(update::Updater::fileSizeOf(dir.fileText("файл")), 3);
    EXPECT_EQ(update::Updater::fileSizeOf(U(dir.path())), -1); // a folder is not a file
}

} // namespace
