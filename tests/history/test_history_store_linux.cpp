// history.db on Linux: private to its owner, and a file on a read-only file system.

#include "HistoryStoreTest.h"

#include <sys/stat.h>

namespace {

unsigned ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(HistoryStoreTest, FileIsPrivateToItsOwner)
{
    const mode_t umask = ::umask(022);
    EXPECT_TRUE(record("ivanov", 100));
    ::umask(umask);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(path + "-wal"), 0600u) << "the write-ahead log holds the same records";

    // A file made wider by hand is narrowed again at the next open.
    store.reset();
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    store = makeStore();
    EXPECT_TRUE(record("ivanov", 90));
    EXPECT_EQ(ModeOf(path), 0600u);
}

// A file system mounted read-only (a tmpfs remounted so; needs root): the history is
// read, every write fails with its reason in the log, and nothing is moved or made.
TEST_F(HistoryStoreTest, ReadOnlyFileNeverStopsAWriteFromReturning)
{
    const std::string folder = dir.file("ro");
    TmpfsMount mount;
    if (!mount.mount(folder, false))
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";

    path = folder + "/history.db";
    store = makeStore();
    ASSERT_TRUE(record("ivanov", 100));
    store.reset();
    ASSERT_TRUE(mount.remount(true));

    store = makeStore();
    LogCapture log;
    clock.now += 60;
    EXPECT_FALSE(record("ivanov", 90));
    EXPECT_FALSE(store->recordFailure(u"ivanov"));
    EXPECT_TRUE(log.contains("cannot record the balance")) << log.all();
    EXPECT_EQ(records("ivanov"), (std::vector<history::BalanceRecord>{{clock.now - 60, clock.now - 60, 100}})) << log.all();
    EXPECT_FALSE(store->takeRestartNotice());
    EXPECT_EQ(RunCommand("ls '" + folder + "' | grep -q broken"), 1) << "nothing moved aside";
}

} // namespace
