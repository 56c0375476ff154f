// platform::WriteFileStreamed: a file written piece by piece (a download) takes its name
// only once it is whole, is never written through a link, and is the owner's alone from
// its first byte.

#include "TestSupport.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Append = std::function<void(std::string_view)>;

// Collects the plain names in one folder and sorts them, so a snapshot compares equal to a vector
// literal whatever order directory_iterator yields.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// lstat reports a symbolic link itself rather than what it points to, and the 07777 mask keeps
// only permission bits. On failure it returns 0xFFFF, which a masked mode can never equal, so a
// missing file fails every mode check.
unsigned modeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFu;
}

TEST(WriteFileStreamed, PiecesBecomeTheFileOnlyWhenWhole)
{
    TempDir dir;
    const std::string target = dir.file("Saldomon.tmp");
    // The target already exists, so the test can check that the old content stays readable under
    // its name until the new file is whole.
    WriteFile(target, "previous");
    platform::WriteOptions options;
    options.mode = 0600;
    std::vector<unsigned> modesWhileWriting;
    std::vector<std::vector<std::string>> namesWhileWriting;
    std::string error;
    const bool written = platform::WriteFileStreamed(
        U(target),
        [&](const Append& append) {
            // One piece is empty, so an empty append must add nothing and must not end the file;
            // joined, the pieces give "first second third".
            for (const char* piece : { "first ", "second ", "", "third" }) {
                append(piece);
                // One snapshot is taken after each piece; any name other than the target is the
                // file still being written.
                namesWhileWriting.push_back(namesIn(dir.path()));
                // The mode is recorded at every piece, so 0600 must hold from the first byte, not
                // only after the rename.
                for (const std::string& name : namesWhileWriting.back()) {
                    if (name != "Saldomon.tmp")
                        modesWhileWriting.push_back(modeOf(dir.file(name)));
                }
                EXPECT_EQ(ReadFile(target), "previous"); // the old file until the new one is whole
            }
            // Returning true says the content is complete, which lets WriteFileStreamed put the
            // file under the target name.
            return true;
        },
        options, &error);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(ReadFile(target), "first second third");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>({ "Saldomon.tmp" }));
    // There are four snapshots, one per piece, including the empty one.
    ASSERT_EQ(namesWhileWriting.size(), 4u);
    for (const auto& names : namesWhileWriting)
        EXPECT_EQ(names.size(), 2u); // the old file and the one being written
    // Four recorded modes mean exactly one extra file was seen in each snapshot, and each of them
    // had 0600.
    EXPECT_EQ(modesWhileWriting, std::vector<unsigned>(4, 0600u));
}

// A false return from the producer and an exception from it must both remove the partial temporary
// file, leaving the folder empty.
TEST(WriteFileStreamed, IncompleteContentLeavesNothing)
{
    TempDir dir;
    const std::string target = dir.file("Saldomon.tmp");
    std::string error;
    EXPECT_FALSE(platform::WriteFileStreamed(
        U(target), [](const Append& append) { append("half"); return false; }, platform::WriteOptions(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(namesIn(dir.path()).empty());

    // A failure inside goes on to the caller; the temporary file does not stay.
    EXPECT_THROW(platform::WriteFileStreamed(
                     U(target),
                     [](const Append& append) -> bool {
                         append("part");
                         throw std::runtime_error("connection lost");
                     },
                     platform::WriteOptions(), &error),
                 std::runtime_error);
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// The loop runs twice: the link points first at an existing file, then at a path that does not
// exist.
TEST(WriteFileStreamed, PlantedLinkIsReplacedAndItsTargetUntouched)
{
    TempDir dir;
    TempDir outside;
    const std::string precious = outside.file("precious");
    WriteFile(precious, "precious bytes");
    const std::string nowhere = outside.file("never-created");
    for (const std::string& linkTarget : { precious, nowhere }) {
        SCOPED_TRACE(linkTarget);
        const std::string target = dir.file("Saldomon.tmp");
        // This clears the previous round's result so the link can be made; on the first round
        // nothing is there, and remove simply returns false.
        std::filesystem::remove(target);
        ASSERT_EQ(::symlink(linkTarget.c_str(), target.c_str()), 0);
        std::string error;
        ASSERT_TRUE(platform::WriteFileStreamed(
            U(target), [](const Append& append) { append("download"); return true; }, platform::WriteOptions(), &error))
            << error;
        struct stat info {};
        // lstat sees the entry itself: a regular file there means the link was replaced, not
        // followed.
        ASSERT_EQ(::lstat(target.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(ReadFile(target), "download");
    }
    // Neither link target was written through: the existing one keeps its bytes and the missing
    // one was never created.
    EXPECT_EQ(ReadFile(precious), "precious bytes");
    struct stat info {};
    EXPECT_NE(::lstat(nowhere.c_str(), &info), 0);
}

} // namespace
