// history.db on Windows: a file that cannot be written.

#include "HistoryStoreTest.h"

#include <windows.h>

namespace {

std::wstring Wide(const std::string& path)
{
    const std::u16string name = U(path);
    return std::wstring(name.begin(), name.end());
}

// The history is read, every write fails with its reason in the log, nothing is moved aside.
void ExpectReadButNotWritten(history::HistoryStore& store, FakeUtcClock& clock, const std::string& folder)
{
    LogCapture log;
    clock.now += 60;
    EXPECT_FALSE(store.recordBalance(u"ivanov", 90));
    EXPECT_TRUE(log.contains("cannot record the balance")) << log.all();
    EXPECT_EQ(store.records(u"ivanov"), (std::vector<history::BalanceRecord>{{clock.now - 60, clock.now - 60, 100}}));
    EXPECT_FALSE(store.takeRestartNotice());
    EXPECT_FALSE(Exists(folder + "\\history.db.broken-20261217-131500"));
    clock.now -= 60;
}

TEST_F(HistoryStoreTest, ReadOnlyFileNeverStopsAWriteFromReturning)
{
    ASSERT_TRUE(record("ivanov", 100));
    store.reset();

    // The read-only attribute, as the user sets it in the file's properties. Wine keeps it
    // as the Unix permissions, which a test run as root passes over: then only the case
    // below runs.
    ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    const HANDLE probe = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        store = makeStore();
        ExpectReadButNotWritten(*store, clock, dir.path());
        store.reset();
    } else {
        ::CloseHandle(probe);
        std::printf("the read-only attribute is not enforced here (Wine as root): that case is skipped\n");
    }
    ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);

    // Another program that holds the file open and lets others only read it.
    const HANDLE holder = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                        nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    store = makeStore();
    ExpectReadButNotWritten(*store, clock, dir.path());
    store.reset();
    ::CloseHandle(holder);
}

} // namespace
