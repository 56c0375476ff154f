#pragma once
// The balance history: history.db, an SQLite database in the program's state folder
// (ProgramFiles::historyPath: beside settings.ini, or $XDG_STATE_HOME/saldomon installed).
//
// Every successful check records the login, the time (UTC) and the balance in kopecks; a
// check that finds the login's last balance again only moves that record's "last seen"
// time, so the file grows with changes, not with checks. A failed check leaves no record,
// only the time of the login's last failed attempt.
//
// Each check is one transaction. The database runs in write-ahead-log mode: the command
// line reads while the program writes, neither waits for the other, and a program killed
// in the middle of a write loses at most that check (the log's unfinished frames are
// ignored at the next open). Between two uses the store keeps none of the file's pages in
// memory (the program holds the file open for days). A file that is damaged, or is not a
// history database, is moved aside as "history.db.broken-<YYYYMMDD-HHMMSS>" (local time)
// and a new one is started. A file that cannot be written (read-only, locked for longer
// than the busy time-out) fails the write with the reason in the log and stops nothing:
// no member throws.

#include "platform/Clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace history {

// One balance as long as it stayed the same: first and last seen by a successful check.
struct BalanceRecord {
    std::int64_t firstSeen = 0; // UTC seconds
    std::int64_t lastSeen = 0;  // UTC seconds
    std::int64_t kopecks = 0;
    bool operator==(const BalanceRecord&) const = default;
};

// The status line's text after a damaged file was moved aside and a new one started.
inline constexpr std::u16string_view kHistoryRestartedText = u"История баланса начата заново: старый файл повреждён.";

struct StoreOptions {
    // How long a write waits for another program that holds the file.
    int busyTimeoutMs = 5000;
    // Every check reaches the disk before the write returns. Off only where losing the
    // last checks to a power cut does not matter (a benchmark filling years of history).
    bool syncEveryCheck = true;
    // A missing file is made at the first use; without it a missing file reads as an
    // empty history and nothing is written (a reader such as the command line).
    bool createFile = true;
};

class HistoryStore {
public:
    // path: the history file (ProgramFiles::historyPath); clock gives the time of every record,
    // zone the local time of the name a damaged file is moved to. Both must outlive the
    // store. Nothing is opened before the first use.
    HistoryStore(std::u16string path, const UtcClock& clock, const TimeZone& zone, StoreOptions options = {});
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // A successful check of login's balance, now. False when it could not be recorded.
    bool recordBalance(const std::u16string& login, std::int64_t kopecks);
    // A failed check of login's balance, now. False when it could not be recorded.
    bool recordFailure(const std::u16string& login);

    // The login's records, oldest first; empty when there are none or the file cannot be read.
    std::vector<BalanceRecord> records(const std::u16string& login);
    // The end of records(): those last seen at most `seconds` before the login's latest
    // check, oldest first, read from the newest back (a record's times never come before
    // those of the record before it). What a look back over that time needs of a long history.
    std::vector<BalanceRecord> recentRecords(const std::u16string& login, std::int64_t seconds);
    // When the login's last failed check was.
    std::optional<std::int64_t> lastFailure(const std::u16string& login);
    // The local date of the login's last days-left notice, and its change.
    std::optional<Date> daysNoticeDate(const std::u16string& login);
    bool setDaysNoticeDate(const std::u16string& login, const Date& date);

    // True once after a damaged or foreign file was moved aside and a new one started.
    bool takeRestartNotice();

    const std::u16string& path() const { return m_path; }

private:
    class Database;
    // The open database, opened (and moved aside and started anew when damaged) when
    // needed; null when it cannot be opened now.
    Database* database();
    // Runs a step against the database; a damaged file found on the way is moved aside
    // and the step tried once more on the new file. False (the reason logged) on failure.
    template <typename Step>
    bool run(const char* what, Step&& step);
    void moveDamagedFileAside(const std::string& reason);

    std::u16string m_path;
    const UtcClock& m_clock;
    const TimeZone& m_zone;
    StoreOptions m_options;
    std::unique_ptr<Database> m_database;
    bool m_restartNotice = false;
};

} // namespace history
