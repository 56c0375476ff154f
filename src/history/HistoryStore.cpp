/*
 * Keeps each login's balance history and check status in one SQLite file. database() opens the
 * file on first use, and every public operation goes through run(). run() turns errors into a
 * logged false or empty result and, once per call, moves a damaged file aside and retries.
 * Balances are stored run-length: a check finding the same balance as the login's newest row only
 * moves that row's last_seen; any other balance appends a row. The account table holds, per login,
 * the last failed check and the date of the last days-left notice.
 */
#include "history/HistoryStore.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "text/Text.h"

#include "history/Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace history {

namespace {

// PRAGMA application_id of a history file ("Sald"), and the version of its tables.
constexpr std::int32_t kApplicationId = 0x53616C64;
// An existing file whose user_version is above this is refused.
constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE balance (
    login TEXT NOT NULL,
    first_seen INTEGER NOT NULL, -- UTC seconds of the first check that found this balance
    last_seen INTEGER NOT NULL,  -- UTC seconds of the last one
    kopecks INTEGER NOT NULL
);
CREATE INDEX balance_by_login ON balance (login);
CREATE TABLE account (
    login TEXT PRIMARY KEY,
    last_failure INTEGER,     -- UTC seconds of the last failed check
    days_notice_date TEXT     -- local date (YYYY-MM-DD) of the last days-left notice
) WITHOUT ROWID;
)sql";

std::string dateText(const Date& date)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

std::optional<Date> dateOf(const std::string& text)
{
    Date date;
    char tail = 0;
    // The trailing %c makes sscanf return 4 when anything follows the day, and fewer than 3 when a
    // field is missing; only exactly 3 is accepted.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &date.year, &date.month, &date.day, &tail) != 3)
        return std::nullopt;
    return date;
}

// "20261217-101500": the stamp in the name of a file moved aside.
std::u16string stampOf(const LocalTime& time)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", time.date.year, time.date.month, time.date.day,
                  time.hour, time.minute, time.second);
    return text::fromUtf8(buffer);
}

// The file as an SQLite URI that opens it read-only as it stands ("immutable"): no lock,
// no log, no shared index, for a file on a medium nothing can write.
std::string immutableUri(const std::u16string& path)
{
    std::string uri = "file:";
    std::string name = text::toUtf8(path);
    // A path that does not start with a slash, such as a drive-letter path, gets one: C:\a b.db
    // becomes file:/C:/a%20b.db?immutable=1.
    if (name.empty() || (name[0] != '/' && name[0] != '\\'))
        uri += '/'; // "file:/C:/..." on Windows
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\')
            uri += '/';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
                 || c == '_' || c == '~' || c == '/' || c == ':')
            uri += c;
        else {
            char escaped[4];
            // Every other byte, including each byte of a multi-byte UTF-8 character, is written as
            // % and two hex digits.
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri + "?immutable=1";
}

} // namespace

// Owns one SQLite connection and the three statements recordBalance reuses. Built in Normal or
// Snapshot mode, it either opens with all its statements ready or throws with nothing left open.
class HistoryStore::Database {
public:
    // Normal: read and written (made when missing). Snapshot: read as it stands, for a file
    // that can only be read and whose log's shared index cannot be made.
    enum class Mode { Normal, Snapshot };

    Database(const std::u16string& path, const StoreOptions& options, Mode mode) : m_snapshot(mode == Mode::Snapshot)
    {
        const std::string name = m_snapshot ? immutableUri(path) : text::toUtf8(path);
        const int flags = m_snapshot ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        const int code = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
        // sqlite3_open_v2 can leave a handle even on failure; the message is taken from that
        // handle before it is closed, otherwise from the result code.
        if (code != SQLITE_OK) {
            std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw SqliteError(code, "cannot open the file: " + message);
        }
        try {
            // Only a file this program writes is narrowed to its owner; a snapshot is never
            // written.
            if (!m_snapshot && !platform::makeOwnerOnly(path))
                platform::LogWarning("history: cannot make the file private to its owner: " + name);
            sqlite3_busy_timeout(m_db, options.busyTimeoutMs);
            sqlite3_extended_result_codes(m_db, 1);
            takeOrMakeTables();
            // A file opened read-only, as a snapshot or because it cannot be written, keeps
            // whatever log mode it has.
            if (sqlite3_db_readonly(m_db, "main") == 0) {
                // The log mode stays with the file; setting it again changes nothing. It
                // needs the file to itself: while another program reads, the next open
                // sets it.
                if (sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
                    platform::LogWarning(std::string("history: write-ahead log not set: ") + sqlite3_errmsg(m_db));
            }
            // FULL syncs at each commit; OFF leaves syncing to the system and is faster.
            exec(m_db, options.syncEveryCheck ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
            // Prepared once and reset on each use. A login's newest row is the one with the
            // highest rowid, since rows are only appended.
            m_lastRecord = std::make_unique<Statement>(
                m_db, "SELECT rowid, kopecks, last_seen FROM balance WHERE login = ?1 ORDER BY rowid DESC LIMIT 1");
            m_extend = std::make_unique<Statement>(m_db, "UPDATE balance SET last_seen = ?2 WHERE rowid = ?1");
            // ?2 fills both first_seen and last_seen, so a new row starts as a single check.
            m_append = std::make_unique<Statement>(
                m_db, "INSERT INTO balance (login, first_seen, last_seen, kopecks) VALUES (?1, ?2, ?2, ?3)");
        } catch (...) {
            close();
            throw;
        }
    }
    ~Database() { close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return m_db; }
    bool snapshot() const { return m_snapshot; }
    Statement& lastRecord() { return *m_lastRecord; }
    Statement& extend() { return *m_extend; }
    Statement& append() { return *m_append; }

private:
    // A new file gets the tables; an existing one must be a sound history database.
    void takeOrMakeTables()
    {
        // The first read of the file: "file is not a database" for anything but SQLite.
        const std::int64_t applicationId = integerOf(m_db, "PRAGMA application_id");
        const std::int64_t version = integerOf(m_db, "PRAGMA user_version");
        const std::int64_t objects = integerOf(m_db, "SELECT count(*) FROM sqlite_schema");
        // No application id and no schema objects means an empty or new file. It gets the tables,
        // id and version in one write transaction, so a failure leaves it empty.
        if (applicationId == 0 && objects == 0) {
            exec(m_db, "BEGIN IMMEDIATE");
            try {
                exec(m_db, kSchema);
                exec(m_db, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
                exec(m_db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
                exec(m_db, "COMMIT");
            } catch (...) {
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            return;
        }
        // A file that is not empty must carry this program's id, have a version it knows, pass the
        // quick check and have both tables, checked in that order.
        if (applicationId != kApplicationId)
            notOurs("another program's database (application id " + std::to_string(applicationId) + ")");
        if (version > kSchemaVersion)
            throw SqliteError(SQLITE_READONLY, "the file was made by a newer version of the program (version "
                                                   + std::to_string(version) + ")");
        Statement check(m_db, "PRAGMA quick_check");
        // quick_check reports "ok" as its first row when it finds nothing wrong; otherwise its
        // first complaint becomes the message.
        if (check.step() && check.textAt(0) != "ok")
            throw SqliteError(SQLITE_CORRUPT, "damaged: " + check.textAt(0));
        if (integerOf(m_db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('balance', 'account')") != 2)
            notOurs("its tables are missing");
    }

    // Statements are released before the connection so none is left open on it; a second call does
    // nothing more, since m_db is null after the first.
    void close()
    {
        m_lastRecord.reset();
        m_extend.reset();
        m_append.reset();
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    bool m_snapshot;
    sqlite3* m_db = nullptr;
    std::unique_ptr<Statement> m_lastRecord;
    std::unique_ptr<Statement> m_extend;
    std::unique_ptr<Statement> m_append;
};

namespace {

// One transaction: committed by commit(), rolled back when left without it.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so another writer cannot come between the read
    // and the write that follow.
    explicit Transaction(sqlite3* db) : m_db(db) { exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        // Reached without a commit when the step threw; a failure of the rollback itself is
        // ignored.
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        exec(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

} // namespace

HistoryStore::HistoryStore(std::u16string path, const UtcClock& clock, const TimeZone& zone, StoreOptions options)
    : m_path(std::move(path)), m_clock(clock), m_zone(zone), m_options(options)
{
}

HistoryStore::~HistoryStore() = default;

// Opens the file on first use and keeps it open. The Snapshot fallback is tried only when the
// normal open failed with a cannot-open error and the file exists; if the fallback fails too, the
// first error is thrown.
HistoryStore::Database* HistoryStore::database()
{
    if (m_database)
        return m_database.get();
    try {
        m_database = std::make_unique<Database>(m_path, m_options, Database::Mode::Normal);
    } catch (const SqliteError& error) {
        // A file in write-ahead-log mode on a medium that cannot be written: its shared
        // index cannot be made, so it is read as it stands (nothing can change it there).
        if (!error.cannotOpen() || !platform::FileExists(m_path))
            throw;
        try {
            m_database = std::make_unique<Database>(m_path, m_options, Database::Mode::Snapshot);
        } catch (const SqliteError&) {
            throw error;
        }
    }
    return m_database.get();
}

template <typename Step>
bool HistoryStore::run(const char* what, Step&& step)
{
    // With file creation off, a missing file is left missing: the call does nothing, logs nothing
    // and reports false.
    if (!m_database && !m_options.createFile && !platform::FileExists(m_path))
        return false;
    // At most two passes are made; the second comes only after a damaged file was moved aside on
    // the first, and runs the step again.
    for (int attempt = 0;; ++attempt) {
        try {
            step(*database());
            // The pages read stay in the page cache otherwise, the whole file after the
            // check at opening: in a program that keeps the file open for days between its
            // checks, that is memory for nothing. The next use reads the few it needs again.
            sqlite3_db_release_memory(m_database->handle());
            return true;
        } catch (const SqliteError& error) {
            // A snapshot is never moved aside: what it read may be an unfinished write.
            if (error.damaged() && attempt == 0 && !(m_database && m_database->snapshot())) {
                moveDamagedFileAside(error.what());
                continue;
            }
            platform::LogWarning(std::string("history: ") + what + ": " + error.what() + " (" + text::toUtf8(m_path)
                                 + ")");
        } catch (const std::exception& error) {
            platform::LogWarning(std::string("history: ") + what + ": " + error.what());
        }
        return false;
    }
}

void HistoryStore::moveDamagedFileAside(const std::string& reason)
{
    // The connection is closed first so the file can be renamed.
    m_database.reset();
    const std::u16string broken = m_path + u".broken-" + stampOf(m_zone.localTime(m_clock.utcSeconds()));
    std::u16string target = broken;
    // A file already moved aside under the same stamp is kept; the new name gets -2, -3 and so on
    // until it is free.
    for (int count = 2; platform::FileExists(target); ++count)
        target = broken + u"-" + text::number(count);
    if (!platform::RenameFile(m_path, target)) {
        platform::LogWarning("history: the file cannot be used (" + reason + ") nor moved aside: "
                             + text::toUtf8(m_path));
        return;
    }
    // The damaged file's log and journal go with it: the new file must not take them up.
    for (const std::u16string suffix : {u"-wal", u"-journal"}) {
        if (platform::FileExists(m_path + suffix) && !platform::RenameFile(m_path + suffix, target + suffix))
            platform::LogWarning("history: cannot move aside " + text::toUtf8(m_path + suffix));
    }
    platform::RemoveFile(m_path + u"-shm");
    platform::LogWarning("history: the file cannot be used (" + reason + "); moved to " + text::toUtf8(target)
                         + " and a new one started");
    // Read and cleared by takeRestartNotice, so the caller learns of the new file once.
    m_restartNotice = true;
}

bool HistoryStore::recordBalance(const std::u16string& login, std::int64_t kopecks)
{
    const std::string loginUtf8 = text::toUtf8(login);
    return run("cannot record the balance", [&](Database& db) {
        // The newest row is read, then extended or appended, inside one transaction, so two checks
        // cannot both append the same balance.
        Transaction transaction(db.handle());
        std::int64_t now = m_clock.utcSeconds();
        std::optional<std::int64_t> sameBalanceRecord;
        {
            Use last(db.lastRecord());
            last->bind(1, loginUtf8);
            if (last->step()) {
                // A clock set back never makes the history run backwards.
                now = std::max(now, last->integer(2));
                // Example: the newest row holds 12345 kopecks, last seen at T. A check at T+600
                // that finds 12345 moves last_seen to T+600; one that finds 12000 appends a row
                // with both times at T+600.
                if (last->integer(1) == kopecks)
                    sameBalanceRecord = last->integer(0);
            }
        }
        if (sameBalanceRecord) {
            Use extend(db.extend());
            extend->bind(1, *sameBalanceRecord).bind(2, now).run();
        } else {
            Use append(db.append());
            append->bind(1, loginUtf8).bind(2, now).bind(3, kopecks).run();
        }
        transaction.commit();
    });
}

bool HistoryStore::recordFailure(const std::u16string& login)
{
    return run("cannot record the failed check", [&](Database& db) {
        // The upsert sets only last_failure, so the login's notice date is kept.
        Statement statement(db.handle(), "INSERT INTO account (login, last_failure) VALUES (?1, ?2) "
                                         "ON CONFLICT (login) DO UPDATE SET last_failure = ?2");
        statement.bind(1, text::toUtf8(login)).bind(2, m_clock.utcSeconds()).run();
    });
}

std::vector<BalanceRecord> HistoryStore::records(const std::u16string& login)
{
    std::vector<BalanceRecord> result;
    run("cannot read the history", [&](Database& db) {
        // Cleared because run may call this step twice, after moving a damaged file aside.
        result.clear();
        Statement statement(db.handle(),
                            "SELECT first_seen, last_seen, kopecks FROM balance WHERE login = ?1 ORDER BY rowid");
        statement.bind(1, text::toUtf8(login));
        while (statement.step())
            result.push_back({statement.integer(0), statement.integer(1), statement.integer(2)});
    });
    return result;
}

std::vector<BalanceRecord> HistoryStore::recentRecords(const std::u16string& login, std::int64_t seconds)
{
    std::vector<BalanceRecord> result;
    run("cannot read the history", [&](Database& db) {
        result.clear();
        Statement statement(db.handle(),
                            "SELECT first_seen, last_seen, kopecks FROM balance WHERE login = ?1 ORDER BY rowid DESC");
        statement.bind(1, text::toUtf8(login));
        while (statement.step()) {
            const BalanceRecord record{statement.integer(0), statement.integer(1), statement.integer(2)};
            // Rows come newest first, so result.front() is the newest row; reading stops at the
            // first row last seen more than seconds before that row's last_seen. With 30 days, a
            // row that began 40 days earlier but was last seen 20 days before the newest one is
            // kept.
            if (!result.empty() && record.lastSeen < result.front().lastSeen - seconds)
                break;
            result.push_back(record);
        }
        std::reverse(result.begin(), result.end());
    });
    return result;
}

std::optional<std::int64_t> HistoryStore::lastFailure(const std::u16string& login)
{
    std::optional<std::int64_t> result;
    run("cannot read the last failed check", [&](Database& db) {
        Statement statement(db.handle(), "SELECT last_failure FROM account WHERE login = ?1");
        statement.bind(1, text::toUtf8(login));
        // A NULL last_failure, as in a row made only by setDaysNoticeDate, reads as none.
        if (statement.step() && !statement.isNull(0))
            result = statement.integer(0);
    });
    return result;
}

std::optional<Date> HistoryStore::daysNoticeDate(const std::u16string& login)
{
    std::optional<Date> result;
    run("cannot read the date of the last notice", [&](Database& db) {
        Statement statement(db.handle(), "SELECT days_notice_date FROM account WHERE login = ?1");
        statement.bind(1, text::toUtf8(login));
        if (statement.step() && !statement.isNull(0))
            result = dateOf(statement.textAt(0));
    });
    return result;
}

bool HistoryStore::setDaysNoticeDate(const std::u16string& login, const Date& date)
{
    return run("cannot record the date of the notice", [&](Database& db) {
        Statement statement(db.handle(), "INSERT INTO account (login, days_notice_date) VALUES (?1, ?2) "
                                         "ON CONFLICT (login) DO UPDATE SET days_notice_date = ?2");
        statement.bind(1, text::toUtf8(login)).bind(2, dateText(date)).run();
    });
}

bool HistoryStore::takeRestartNotice()
{
    // Reports a move aside only once: the flag is cleared as it is read.
    return std::exchange(m_restartNotice, false);
}

} // namespace history
