// File facts of the Linux build: the executable's fixed name, the 8-bit code page name
// and making an installed file executable.

#include "TestSupport.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(Paths, FixedNames)
{
    EXPECT_EQ(platform::executableName(), u"Saldomon");
    EXPECT_STREQ(platform::ansiCodePageName(), "UTF-8");
}

TEST(Paths, MakeExecutableAddsOwnerExecuteAndKeepsTheRest)
{
    TempDir dir;
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = { { 0644, 0744 }, { 0600, 0700 }, { 0755, 0755 }, { 0640, 0740 }, { 0000, 0100 } };
    for (const auto& c : cases) {
        // A name outside ASCII as well: paths travel as UTF-16 texts.
        const std::string file = dir.file("файл-" + std::to_string(c.before));
        WriteFile(file, "");
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        EXPECT_TRUE(platform::makeExecutable(U(file)));
        EXPECT_EQ(modeOf(file), c.after) << std::oct << c.before;
    }
}

TEST(Paths, MakeExecutableOfAMissingFileFails)
{
    TempDir dir;
    EXPECT_FALSE(platform::makeExecutable(dir.fileText("missing")));
}

} // namespace
