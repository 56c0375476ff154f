// splitUrl, the version file's reading and fileSizeOf: the pieces of the update check that
// need no server.

#include "TestSupport.h"
#include "update/Updater.h"
#include "update/UrlTools.h"

#include <gtest/gtest.h>

namespace {

// One row of the split table: the URL, the value splitUrl must return and the text each of the
// four outputs must hold afterwards. The table loop passes the url field as the URL, while the
// hundred-segment test leaves it empty and passes its generated URL separately.
struct SplitCase {
    const char* url;
    // Every row that refuses its URL expects -1 here.
    std::int32_t result;
    const char* host;
    const char* path;
    const char* name;
    const char* extension;
};

// Outputs start as these texts, so that "left untouched" shows.
constexpr const char* kHostBefore = "host-before";
constexpr const char* kPathBefore = "path-before";
constexpr const char* kNameBefore = "name-before";
constexpr const char* kExtBefore = "ext-before";

// Fills each output with its "before" text, calls splitUrl once and reads every output back
// through Utf8 for comparison. The URL is streamed into each failure message, so a failing row
// names itself.
void expectSplit(const std::string& url, const SplitCase& c)
{
    std::u16string host = U(kHostBefore);
    std::u16string path = U(kPathBefore);
    std::u16string name = U(kNameBefore);
    std::u16string extension = U(kExtBefore);
    // All four outputs are checked even when -1 comes back, which is how the refused rows prove
    // which outputs were left untouched and which were reset.
    EXPECT_EQ(update::splitUrl(U(url), host, path, name, extension), c.result) << url;
    EXPECT_EQ(Utf8(host), c.host) << url;
    EXPECT_EQ(Utf8(path), c.path) << url;
    EXPECT_EQ(Utf8(name), c.name) << url;
    EXPECT_EQ(Utf8(extension), c.extension) << url;
}

TEST(SplitUrl, Table)
{
    // Worked example for the first row: "." is dropped and ".." removes "b", leaving the path
    // "/a/c/". The last segment, "file.tar.gz", splits at its first dot into "file" and ".tar.gz",
    // while "?q#f" never reaches the segments.
    const SplitCase cases[] = {
        // Dot segments, an upper-case scheme, query and fragment cut off.
        { "HTTP://h/a/./b/../c/file.tar.gz?q#f", 3, "h", "/a/c/", "file", ".tar.gz" },
        // A trailing "/" makes no difference.
        { "http://h/dir/", 2, "h", "/", "dir", "" },
        { "http://h/dir", 2, "h", "/", "dir", "" },
        // ".." takes the host away, too.
        { "http://h/../x", 1, "x", "/", "", "" },
        { "http://h/a/../../x", 1, "x", "/", "", "" },
        // The update server's two files.
        { "http://127.0.0.1:8080/files/soft/my/Saldomon/version.txt", 5, "127.0.0.1:8080",
          "/files/soft/my/Saldomon/", "version", ".txt" },
        { "http://update.tivanet.ru/files/soft/my/Saldomon/Saldomon", 6, "update.tivanet.ru",
          "/files/soft/my/Saldomon/", "Saldomon", "" },
        { "http://h/files/soft/my/Saldomon/Saldomon.exe", 5, "h", "/files/soft/my/Saldomon/", "Saldomon", ".exe" },
        // Host alone.
        { "http://h", 1, "h", "/", "", "" },
        { "http://h/", 1, "h", "/", "", "" },
        { "http://h?x=1/y", 1, "h", "/", "", "" },
        // Doubled slashes add nothing.
        { "http://h//a///b.c", 2, "h", "/a/", "b", ".c" },
        // Any case of the scheme; the rest keeps its case.
        { "hTtP://H/A.B", 1, "H", "/", "A", ".B" },
        { "http://h/a#frag/b", 2, "h", "/", "a", "" },
        { "http://h/a?b/c.d", 2, "h", "/", "a", "" },
        // The last segment is taken as it stands, "." and ".." included.
        { "http://h/a/..", 2, "h", "/a/", "", ".." },
        { "http://h/a/.", 2, "h", "/a/", "", "." },
        { "http://h/a/../", 1, "h", "/", "", "" },
        { "http://h/a/./", 2, "h", "/", "a", "" },
        // Only the last segment gives name and extension; the first "." splits it.
        { "http://h/a.b/c", 3, "h", "/a.b/", "c", "" },
        { "http://h/.hidden", 1, "h", "/", "", ".hidden" },
        { "http://h/x/y/z/name.", 4, "h", "/x/y/z/", "name", "." },
        { "http://хост/папка/файл.тхт", 2, "хост", "/папка/", "файл", ".тхт" },
        // Not http: everything stays as it was.
        { "ftp://h/a.txt", -1, kHostBefore, kPathBefore, kNameBefore, kExtBefore },
        { "https://h/a.txt", -1, kHostBefore, kPathBefore, kNameBefore, kExtBefore },
        { "http:/h/a.txt", -1, kHostBefore, kPathBefore, kNameBefore, kExtBefore },
        { " http://h/a.txt", -1, kHostBefore, kPathBefore, kNameBefore, kExtBefore },
        { "http:", -1, kHostBefore, kPathBefore, kNameBefore, kExtBefore },
        { "", -1, kHostBefore, kPathBefore, kNameBefore, kExtBefore },
        // http, but no segment: path, name and extension are reset, the host is not.
        { "http://", -1, kHostBefore, "/", "", "" },
        { "http:///", -1, kHostBefore, "/", "", "" },
        { "http://?q", -1, kHostBefore, "/", "", "" },
        { "http://h/..", 1, "h", "/", "", ".." },
        { "http://h/../", -1, kHostBefore, "/", "", "" },
    };
    // EXPECT_EQ does not stop the test, so every row is checked and reported even after an earlier
    // one fails.
    for (const auto& c : cases)
        expectSplit(c.url, c);
}

TEST(SplitUrl, HoldsAHundredSegments)
{
    std::string url = "http://h";
    std::string middle = "/";
    // i runs from 2 to 99, adding 98 segments "s2" to "s99". With the host and "last" that makes
    // the 100 that the full case expects, and middle builds the expected path "/s2/…/s99/"
    // alongside.
    for (int i = 2; i < 100; ++i) {
        url += "/s" + std::to_string(i);
        middle += "s" + std::to_string(i) + "/";
    }
    const std::string hundred = url + "/last";
    // middle.c_str() stays valid because middle lives until the end of the test and is not changed
    // after this line.
    const SplitCase full { "", 100, "h", middle.c_str(), "last", "" };
    expectSplit(hundred, full);
    // A "." segment does not count against the limit: it is gone at once.
    expectSplit(url + "/./last", full);
    // One more is beyond what it holds: refused like a URL without segments.
    const SplitCase over { "", -1, kHostBefore, "/", "", "" };
    // "/more" makes 101. As with the segment-less table rows, the host keeps its before text while
    // path, name and extension are reset. The trailing-slash variant shows that an empty final
    // segment does not get around the limit.
    expectSplit(hundred + "/more", over);
    expectSplit(hundred + "/more/", over);
}

// bytes is held in a std::string so that rows can embed raw bytes, such as the byte order mark or
// 0x80. name only labels a failure. version, size and sizeValid are the three fields
// parseVersionFile is expected to produce.
struct VersionCase {
    const char* name;
    std::string bytes;
    const char* version;
    std::int32_t size;
    bool sizeValid;
};

TEST(ParseVersionFile, Table)
{
    // Escapes like "\x7f" "99" are split into two literals because a hex escape would otherwise
    // swallow the following hex digits. Worked examples: "12abc" keeps 12 but is not valid,
    // because the word does not end at a blank or control character, and "2147483648", one past
    // the largest 32-bit value, yields 0 and not valid.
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
    for (const auto& c : cases) {
        // The raw bytes go in unchanged; the expected version is converted with U before comparing
        // against the content's version.
        const update::VersionFileContent content = update::parseVersionFile(c.bytes);
        EXPECT_EQ(content.version, U(c.version)) << c.name;
        EXPECT_EQ(content.size, c.size) << c.name;
        EXPECT_EQ(content.sizeValid, c.sizeValid) << c.name;
    }
}

// The size must come back as -1 for both a missing path and a folder, and as 0 for an empty file.
// 70000 is above 65535, so a size kept in 16 bits would not pass, and "файл" checks a name outside
// ASCII.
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
