// File facts of the Linux build: the executable's fixed name, the 8-bit code page name
// and making an installed file executable.

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// stat follows links and must succeed; only the permission bits are returned.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

TEST(Paths, FixedNames)
{
    // Both functions return C strings, so STREQ compares their contents rather than their
    // pointers.
    EXPECT_STREQ(platform::ExecutableName(), "Saldomon");
    EXPECT_STREQ(platform::AnsiCodePageName(), "UTF-8");
}

TEST(Paths, MakeExecutableAddsOwnerExecuteAndKeepsTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = { { 0644, 0744 }, { 0600, 0700 }, { 0755, 0755 }, { 0640, 0740 }, { 0000, 0100 } };
    for (const auto& c : cases) {
        // The name carries the starting mode in octal, for example f644 or f0, so each case writes
        // its own file.
        const QString file = QDir(dir.path()).filePath(QStringLiteral("f%1").arg(c.before, 0, 8));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.before), 0);
        EXPECT_TRUE(platform::MakeExecutable(QFile::encodeName(file).toStdString()));
        EXPECT_EQ(modeOf(file), c.after) << std::oct << c.before;
    }
}

TEST(Paths, MakeExecutableOfAMissingFileFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(platform::MakeExecutable(QFile::encodeName(dir.filePath(QStringLiteral("missing"))).toStdString()));
}

} // namespace
