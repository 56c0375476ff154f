// history.db: run-length records per login, the failed attempts, damaged and foreign files
// moved aside, a file held by another program, and a reader beside the writer. The cases
// that need one system are in test_history_store_linux.cpp and _windows.cpp.

#include "HistoryStoreTest.h"

#include <cstdint>
#include <filesystem>

using history::BalanceRecord;

namespace {

TEST_F(HistoryStoreTest, SameBalanceOnlyExtendsItsRecord)
{
    const std::int64_t t = clock.now;
    for (std::int64_t step = 0; step < 3; ++step) {
        clock.now = t + step * 60;
        // Three checks a minute apart with one balance must merge into a single record.
        ASSERT_TRUE(record("ivanov", 12345));
    }
    EXPECT_EQ(records("ivanov"), (std::vector<BalanceRecord>{{t, t + 120, 12345}}));

    clock.now = t + 180;
    ASSERT_TRUE(record("ivanov", 11345));
    clock.now = t + 240;
    // Run-length merging compares only with the latest record of the login, not with any earlier
    // one.
    ASSERT_TRUE(record("ivanov", 12345)); // the old balance again is a new record
    clock.now = t + 300;
    ASSERT_TRUE(record("ivanov", 12345));
    EXPECT_EQ(records("ivanov"), (std::vector<BalanceRecord>{
                                     {t, t + 120, 12345}, {t + 180, t + 180, 11345}, {t + 240, t + 300, 12345}}));

    // Kept in the file: another store (another run of the program) reads the same.
    auto again = makeStore();
    // Equality with the live store's records shows the runs were written to the file, not just
    // held in memory.
    EXPECT_EQ(again->records(u"ivanov"), records("ivanov"));
    RawDatabase raw(path);
    // Six checks left three rows in the balance table.
    EXPECT_EQ(raw.value("SELECT count(*) FROM balance"), "3");
}

TEST_F(HistoryStoreTest, EveryLoginHasItsOwnHistory)
{
    const std::int64_t t = clock.now;
    ASSERT_TRUE(record("ivanov", 10000));
    ASSERT_TRUE(record("петров", 10000));
    clock.now = t + 60;
    ASSERT_TRUE(record("петров", 5000));
    ASSERT_TRUE(record("ivanov", 10000)); // a check of another login between does not split the run
    EXPECT_EQ(records("ivanov"), (std::vector<BalanceRecord>{{t, t + 60, 10000}}));
    EXPECT_EQ(records("петров"), (std::vector<BalanceRecord>{{t, t, 10000}, {t + 60, t + 60, 5000}}));
    // Logins match exactly: a different letter case or an empty login finds nothing.
    EXPECT_TRUE(records("Ivanov").empty());
    EXPECT_TRUE(records("").empty());
}

TEST_F(HistoryStoreTest, FailedChecksKeepOnlyTheirLastTime)
{
    const std::int64_t t = clock.now;
    EXPECT_EQ(store->lastFailure(u"ivanov"), std::nullopt);
    ASSERT_TRUE(record("ivanov", 100));
    clock.now = t + 60;
    ASSERT_TRUE(store->recordFailure(u"ivanov"));
    clock.now = t + 120;
    // The second failure replaces the first; only the latest time is kept.
    ASSERT_TRUE(store->recordFailure(u"ivanov"));
    EXPECT_EQ(store->lastFailure(u"ivanov"), t + 120);
    // Failures are kept per login.
    EXPECT_EQ(store->lastFailure(u"petrov"), std::nullopt);
    EXPECT_EQ(records("ivanov"), (std::vector<BalanceRecord>{{t, t, 100}})) << "a failure is no record";
    // The failure time outlives the store that wrote it.
    EXPECT_EQ(makeStore()->lastFailure(u"ivanov"), t + 120);
}

TEST_F(HistoryStoreTest, ClockSetBackNeverMakesTheHistoryRunBackwards)
{
    const std::int64_t t = clock.now;
    ASSERT_TRUE(record("ivanov", 100));
    clock.now = t - kHour;
    // A check timed an hour earlier is stamped at t, the latest moment already seen, so no
    // record's times go back.
    ASSERT_TRUE(record("ivanov", 100));
    // The new balance starts its record at t as well, not at the earlier clock time.
    ASSERT_TRUE(record("ivanov", 90));
    EXPECT_EQ(records("ivanov"), (std::vector<BalanceRecord>{{t, t, 100}, {t, t, 90}}));
}

TEST_F(HistoryStoreTest, RecentRecordsAreTheEndLastSeenWithinTheTime)
{
    const std::int64_t t = clock.now;
    const std::vector<std::pair<std::int64_t, std::int64_t>> checks{
        {t, 100}, {t + kDay, 100}, {t + 2 * kDay, 90}, {t + 5 * kDay, 80}, {t + 9 * kDay, 80}, {t + 9 * kDay + 60, 70}};
    for (const auto& [at, kopecks] : checks) {
        clock.now = at;
        ASSERT_TRUE(record("ivanov", kopecks));
    }
    ASSERT_TRUE(record("petrov", 5));
    const std::vector<BalanceRecord> all{{t, t + kDay, 100},
                                         {t + 2 * kDay, t + 2 * kDay, 90},
                                         {t + 5 * kDay, t + 9 * kDay, 80},
                                         {t + 9 * kDay + 60, t + 9 * kDay + 60, 70}};
    ASSERT_EQ(records("ivanov"), all);

    // Back from the latest check (day 9 and a minute): a record counts by when it was last seen.
    EXPECT_EQ(store->recentRecords(u"ivanov", 0), std::vector<BalanceRecord>(all.end() - 1, all.end()));
    EXPECT_EQ(store->recentRecords(u"ivanov", 4 * kDay), std::vector<BalanceRecord>(all.end() - 2, all.end()));
    // The latest check is at t+9d+60, so a span of 7d+59 gives a cut-off of t+2d+1. The balance
    // 90, last seen at t+2d, falls just outside.
    EXPECT_EQ(store->recentRecords(u"ivanov", 7 * kDay + 59), std::vector<BalanceRecord>(all.end() - 2, all.end()));
    // One second more puts the cut-off exactly at t+2d, and the record is included: the bound is
    // inclusive.
    EXPECT_EQ(store->recentRecords(u"ivanov", 7 * kDay + 60), std::vector<BalanceRecord>(all.end() - 3, all.end()));
    EXPECT_EQ(store->recentRecords(u"ivanov", 100 * kDay), all);
    // A login checked once returns its single record for any span that reaches it.
    EXPECT_EQ(store->recentRecords(u"petrov", 100 * kDay), (std::vector<BalanceRecord>{{clock.now, clock.now, 5}}));
    EXPECT_TRUE(store->recentRecords(u"sidorov", 100 * kDay).empty());
    // A store that never creates the file reads the same recent records.
    EXPECT_EQ(makeStore({.createFile = false})->recentRecords(u"ivanov", 4 * kDay),
              std::vector<BalanceRecord>(all.end() - 2, all.end()));
}

TEST_F(HistoryStoreTest, MissingFileReadsAsEmptyWithoutBeingMade)
{
    LogCapture log;
    // With createFile off the store only reads. A missing file gives empty records, a refused
    // write, no file made and nothing logged.
    auto reader = makeStore({.createFile = false});
    EXPECT_TRUE(reader->records(u"ivanov").empty());
    EXPECT_FALSE(reader->recordBalance(u"ivanov", 1));
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(log.all(), "");
}

// ---------------------------------------------------------------------------------------
// Files that are not a sound history: moved aside under a dated name, never deleted, and
// a new history started; the status line is told once.

// Bytes that look like nothing in particular (the same every run).
std::string NoiseBytes(std::size_t size)
{
    // Fixed seed, so every run writes the same bytes.
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The cast keeps bits 16 to 23 of the state as the byte.
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// A history of many records made by the store, closed, then cut to a part of its length.
std::string TruncatedHistory(const std::string& folder, double share)
{
    const std::string path = folder + PathSeparator() + "whole.db";
    {
        FakeUtcClock clock(Utc("2026-01-01 00:00:00"));
        history::HistoryStore store(U(path), clock, kMoscow, {.syncEveryCheck = false});
        // The balance drops each hour, so each of the 1500 checks makes its own record, giving a
        // file of many pages.
        for (int i = 0; i < 1500; ++i) {
            clock.now += kHour;
            store.recordBalance(u"ivanov", 100000 - i);
        }
    }
    // The file is read only after the block has destroyed the store.
    const std::string bytes = ReadFile(path);
    // A share of 0.5 cuts mid-file; 0.01 cuts inside the first page, as the case names say.
    return bytes.substr(0, static_cast<std::size_t>(bytes.size() * share));
}

// Another program's SQLite database.
std::string ForeignDatabase(const std::string& folder, const std::string& sql)
{
    const std::string path = folder + PathSeparator() + "foreign.db";
    {
        RawDatabase raw(path);
        // The database is closed at the block's end, before its bytes are read.
        EXPECT_EQ(raw.exec(sql), SQLITE_OK);
    }
    return ReadFile(path);
}

TEST_F(HistoryStoreTest, DamagedOrForeignFileIsMovedAsideAndANewOneStarted)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason; // in the log
    };
    const std::string header = "SQLite format 3";
    // Each reason is text the log must hold for that case.
    const Case cases[] = {
        {"random bytes", NoiseBytes(4096), "not a database"},
        {"a truncated history", TruncatedHistory(dir.path(), 0.5), "malformed"},
        {"a history cut inside its first page", TruncatedHistory(dir.path(), 0.01), "malformed"},
        {"another program's database",
         ForeignDatabase(dir.path(), "CREATE TABLE people (name TEXT); INSERT INTO people VALUES ('Иван')"),
         "another program's database"},
        {"a database of another application id",
         ForeignDatabase(dir.path(), "PRAGMA application_id=1; CREATE TABLE balance (x)"),
         "application id 1"},
        {"a history without its tables",
         ForeignDatabase(dir.path(), "PRAGMA application_id=1398893668; CREATE TABLE notes (x)"),
         "its tables are missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The moved-aside name carries the local time of the check, the same for every case.
        const std::string broken = dir.file("history.db.broken-20261217-131500");
        // The previous case's moved file is removed first; otherwise a second move in that second
        // would take a "-2" name and this case's check would fail.
        std::filesystem::remove(std::filesystem::u8path(broken));
        WriteFile(path, c.bytes);
        store = makeStore();
        LogCapture log;

        // A sound new file is started, so the first record of the new history succeeds.
        EXPECT_TRUE(record("ivanov", 4200)) << log.all();

        EXPECT_EQ(records("ivanov"), (std::vector<BalanceRecord>{{clock.now, clock.now, 4200}}));
        ASSERT_TRUE(Exists(broken)) << "moved aside under the local time of the check";
        EXPECT_EQ(ReadFile(broken), c.bytes) << "kept as it was";
        EXPECT_TRUE(log.contains(c.reason)) << log.all();
        EXPECT_TRUE(log.contains("history.db.broken-20261217-131500")) << log.all();
        // The restart notice is given once per moved-aside file.
        EXPECT_TRUE(store->takeRestartNotice());
        EXPECT_FALSE(store->takeRestartNotice()) << "told once";
        store.reset();
        // The new file carries the same application id that the "without its tables" case sets,
        // which is why that case fails on tables rather than on id.
        EXPECT_EQ(RawDatabase(path).value("PRAGMA application_id"), "1398893668");
    }
}

TEST_F(HistoryStoreTest, SecondDamageInTheSameSecondKeepsTheFirstFile)
{
    WriteFile(path, NoiseBytes(2048));
    // The first damaged file is moved aside here, under the name checked below.
    ASSERT_TRUE(record("ivanov", 1));
    store.reset();
    WriteFile(path, NoiseBytes(1024));
    store = makeStore();
    // A second damaged file in the same second gets a "-2" suffix rather than overwriting the
    // first. The different sizes tell the two apart.
    ASSERT_TRUE(record("ivanov", 2));
    EXPECT_EQ(ReadFile(dir.file("history.db.broken-20261217-131500")).size(), 2048u);
    EXPECT_EQ(ReadFile(dir.file("history.db.broken-20261217-131500-2")).size(), 1024u);
}

TEST_F(HistoryStoreTest, FileOfANewerVersionIsLeftAlone)
{
    ASSERT_TRUE(record("ivanov", 100));
    store.reset();
    ASSERT_EQ(RawDatabase(path).exec("PRAGMA user_version=2"), SQLITE_OK);
    LogCapture log;
    store = makeStore();
    // A file of a newer user_version refuses writes and is neither moved nor restarted, so its one
    // row stays.
    EXPECT_FALSE(record("ivanov", 200));
    EXPECT_TRUE(log.contains("newer version")) << log.all();
    EXPECT_FALSE(store->takeRestartNotice());
    EXPECT_EQ(RawDatabase(path).value("SELECT count(*) FROM balance"), "1");
}

// ---------------------------------------------------------------------------------------
// Other programs at the same file: the command line reads while the program writes; a
// program that holds the file longer than the busy time-out fails the write, which stops
// nothing and loses nothing recorded before.

TEST_F(HistoryStoreTest, ReaderInTheMiddleOfItsReadDoesNotStopARecord)
{
    ASSERT_TRUE(record("ivanov", 100));
    store = makeStore({.busyTimeoutMs = 200});
    RawDatabase reader(path);
    // The reader's open transaction keeps a snapshot while the store writes beside it within its
    // 200 ms busy time-out.
    ASSERT_EQ(reader.exec("BEGIN"), SQLITE_OK);
    ASSERT_EQ(reader.value("SELECT count(*) FROM balance"), "1"); // holds its read
    clock.now += 60;
    LogCapture log;
    EXPECT_TRUE(record("ivanov", 90)) << log.all();
    EXPECT_EQ(reader.value("SELECT count(*) FROM balance"), "1") << "the reader sees the file as its read began";
    ASSERT_EQ(reader.exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(reader.value("SELECT count(*) FROM balance"), "2");
}

TEST_F(HistoryStoreTest, FileHeldByAnotherWriterFailsTheWriteOnly)
{
    ASSERT_TRUE(record("ivanov", 100));
    store = makeStore({.busyTimeoutMs = 200});
    {
        RawDatabase holder(path);
        // BEGIN IMMEDIATE takes the write lock for the whole block, longer than the store's busy
        // time-out.
        ASSERT_EQ(holder.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        LogCapture log;
        clock.now += 60;
        // The write fails after the time-out, and the balance 90 is lost.
        EXPECT_FALSE(record("ivanov", 90));
        EXPECT_TRUE(log.contains("cannot record the balance")) << log.all();
        EXPECT_TRUE(log.contains("locked")) << log.all();
        EXPECT_FALSE(store->takeRestartNotice()) << "a held file is not a damaged one";
        ASSERT_EQ(holder.exec("COMMIT"), SQLITE_OK);
    }
    clock.now += 60;
    // Once the lock is released the store writes again. That leaves the records 100 and 80, and
    // nothing was moved aside.
    EXPECT_TRUE(record("ivanov", 80));
    EXPECT_EQ(records("ivanov").size(), 2u);
    EXPECT_FALSE(Exists(dir.file("history.db.broken-20261217-131500")));
}

} // namespace
