#pragma once
// The store's tests on both systems share this fixture: a history file in a fresh folder,
// the test's clock in Moscow time, and a plain SQLite connection to look into files.

#include "HistoryFakes.h"
#include "TestSupport.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

// A connection of the test's own to a file, beside the store's.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
    }
    ~RawDatabase() { sqlite3_close_v2(db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    // The first column of the first row as text ("" for none).
    std::string value(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }
    sqlite3* db = nullptr;
};

class HistoryStoreTest : public testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("history.db");
    FakeUtcClock clock{Utc("2026-12-17 10:15:00")};
    std::unique_ptr<history::HistoryStore> store = makeStore();

    std::unique_ptr<history::HistoryStore> makeStore(history::StoreOptions options = {})
    {
        return std::make_unique<history::HistoryStore>(U(path), clock, kMoscow, options);
    }
    bool record(const char* login, std::int64_t kopecks) { return store->recordBalance(U(login), kopecks); }
    std::vector<history::BalanceRecord> records(const char* login) { return store->records(U(login)); }
};
