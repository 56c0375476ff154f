// history.db on Windows: a file with the read-only attribute.

#include "HistoryStoreTest.h"

#include <windows.h>

namespace {

// The read-only attribute: the history is read, every write fails with its reason in the
// log, and nothing is moved aside.
TEST_F(HistoryStoreTest, ReadOnlyFileNeverStopsAWriteFromReturning)
{
    ASSERT_TRUE(record("ivanov", 100));
    store.reset();
    const std::u16string name = U(path);
    const std::wstring wide(name.begin(), name.end());
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));

    store = makeStore();
    HistoryLog log;
    clock.now += 60;
    EXPECT_FALSE(record("ivanov", 90));
    EXPECT_TRUE(log.mentions("cannot record the balance")) << log.all();
    EXPECT_EQ(records("ivanov"), (std::vector<history::BalanceRecord>{{clock.now - 60, clock.now - 60, 100}}));
    EXPECT_FALSE(store->takeRestartNotice());
    EXPECT_FALSE(Exists(dir.file("history.db.broken-20261217-131500")));
    store.reset();
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
