// Crash safety: a program recording checks is killed with SIGKILL at fifty moments spread
// over its writes (the same moments every run); after each kill the file opens as a sound
// history and holds every check that completed before it.

#include "HistoryStoreTest.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The writer as a child process whose reports are read through a pipe.
class Writer {
public:
    Writer(const std::string& path, long long first)
    {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeFds[1], 1);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            const std::string firstText = std::to_string(first);
            ::execl(HISTORY_WRITER_PROBE, HISTORY_WRITER_PROBE, path.c_str(), firstText.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        m_reports = ::fdopen(pipeFds[0], "r");
    }
    ~Writer()
    {
        if (m_reports)
            std::fclose(m_reports);
    }
    // The next completed check, or -1 when the writer ended.
    long long nextReport()
    {
        long long check = -1;
        return std::fscanf(m_reports, "%lld", &check) == 1 ? check : -1;
    }
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer was still writing";
    }

private:
    pid_t m_pid = -1;
    FILE* m_reports = nullptr;
};

TEST_F(HistoryStoreTest, KilledWriterLosesNoCompletedCheck)
{
    std::uint32_t moment = 2027;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const long long first = round * 100000LL;
        long long lastReported = -1;
        {
            Writer writer(path, first);
            // Let a few checks complete, then kill it a little later: both spread by a
            // fixed sequence, so the kill lands inside different parts of a write.
            moment = moment * 1103515245u + 12345u;
            const int checks = 1 + static_cast<int>((moment >> 8) % 20);
            for (int i = 0; i < checks; ++i)
                lastReported = writer.nextReport();
            ::usleep((moment >> 4) % 900);
            writer.kill();
            for (long long report; (report = writer.nextReport()) >= 0;)
                lastReported = report;
        }
        ASSERT_GE(lastReported, first) << "the writer completed no check";

        // Every completed check is in the records: its balance, first seen no later and
        // last seen no earlier than its time.
        LogCapture log;
        store = makeStore();
        const std::vector<history::BalanceRecord> all = records("ivanov");
        EXPECT_FALSE(store->takeRestartNotice()) << log.all();
        for (long long check = first; check <= lastReported; ++check) {
            const std::int64_t at = 1798761600 + check * 60;
            const std::int64_t balance = 1000000 - check / 3;
            const bool held = std::any_of(all.begin(), all.end(), [&](const history::BalanceRecord& record) {
                return record.kopecks == balance && record.firstSeen <= at && record.lastSeen >= at;
            });
            ASSERT_TRUE(held) << "check " << check << " of " << lastReported << " is lost";
        }
        store.reset();
    }
    RawDatabase raw(path);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".broken"), std::string::npos) << "nothing moved aside";
}

} // namespace
