// SplitUrl, the version file's reading and FileSizeOf: the pieces of the update check that
// need no server.

#include "update/Updater.h"
#include "update/UrlTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* url;
    qint32 result;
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

void expectSplit(const QString& url, const SplitCase& c)
{
    QString host = QString::fromUtf8(kHostBefore);
    QString path = QString::fromUtf8(kPathBefore);
    QString name = QString::fromUtf8(kNameBefore);
    QString extension = QString::fromUtf8(kExtBefore);
    EXPECT_EQ(SplitUrl(url, host, path, name, extension), c.result) << url.toStdString();
    EXPECT_EQ(host, QString::fromUtf8(c.host)) << url.toStdString();
    EXPECT_EQ(path, QString::fromUtf8(c.path)) << url.toStdString();
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << url.toStdString();
    EXPECT_EQ(extension, QString::fromUtf8(c.extension)) << url.toStdString();
}

TEST(SplitUrl, Table)
{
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
    for (const auto& c : cases)
        expectSplit(QString::fromUtf8(c.url), c);
}

TEST(SplitUrl, HoldsAHundredSegments)
{
    QString url = QStringLiteral("http://h");
    QString middle = QStringLiteral("/");
    for (int i = 2; i < 100; ++i) {
        url += QStringLiteral("/s%1").arg(i);
        middle += QStringLiteral("s%1/").arg(i);
    }
    const QString hundred = url + QStringLiteral("/last");
    const std::string wantedPath = middle.toStdString();
    const SplitCase full { "", 100, "h", wantedPath.c_str(), "last", "" };
    expectSplit(hundred, full);
    // A "." segment does not count against the limit: it is gone at once.
    expectSplit(url + QStringLiteral("/./last"), full);
    // One more is beyond what it holds: refused like a URL without segments.
    const SplitCase over { "", -1, kHostBefore, "/", "", "" };
    expectSplit(hundred + QStringLiteral("/more"), over);
    expectSplit(hundred + QStringLiteral("/more/"), over);
}

struct VersionCase {
    const char* name;
    QByteArray bytes;
    const char* version;
    qint32 size;
    bool sizeValid;
};

TEST(ParseVersionFile, Table)
{
    const VersionCase cases[] = {
        { "CR LF", "1.0.1.24\r\n123456\r\n", "1.0.1.24", 123456, true },
        { "LF", "1.0.1.24\n123456\n", "1.0.1.24", 123456, true },
        { "no end after the size", "1.0.1.24\n123456", "1.0.1.24", 123456, true },
        { "line 1 is not trimmed", " 1.0.1.24 \n7\n", " 1.0.1.24 ", 7, true },
        { "tab kept in line 1", "1.0.1.24\t\n7\n", "1.0.1.24\t", 7, true },
        { "blank lines and blanks before the size", "1.0.1.24\r\n\r\n \t\n  42  \r\n", "1.0.1.24", 42, true },
        { "size word ends at a blank", "1.0.1.24\n42 is the size\n", "1.0.1.24", 42, true },
        { "size word ends at a control character", "1.0.1.24\n42\x01x\n", "1.0.1.24", 42, true },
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
    };
    for (const auto& c : cases) {
        const VersionFileContent content = ParseVersionFile(c.bytes);
        EXPECT_EQ(content.version, QString::fromUtf8(c.version)) << c.name;
        EXPECT_EQ(content.size, c.size) << c.name;
        EXPECT_EQ(content.sizeValid, c.sizeValid) << c.name;
    }
}

TEST(FileSizeOf, SizesAndMissingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString some = dir.filePath(QStringLiteral("some"));
    QFile(empty).open(QIODevice::WriteOnly);
    {
        QFile f(some);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(70000, 'x'));
    }
    EXPECT_EQ(Updater::FileSizeOf(dir.filePath(QStringLiteral("missing"))), -1);
    EXPECT_EQ(Updater::FileSizeOf(empty), 0);
    EXPECT_EQ(Updater::FileSizeOf(some), 70000);
    EXPECT_EQ(Updater::FileSizeOf(dir.path()), -1); // a folder is not a file
}

} // namespace
