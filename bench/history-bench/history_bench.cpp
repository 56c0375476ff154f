// Ten simulated years of the balance history: a check every minute, a daily charge at
// local midnight and top-ups at random moments (before the money runs out, and now and
// then besides). Prints the file's size, the median cost of one recording check (with
// every check flushed to the disk, as the program does) and the time to read the records
// and build the chart for "Всё". Not a test: figures against their aims.
//
//   history_bench FOLDER [YEARS]

#include "history/HistoryChart.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "text/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Watch = std::chrono::steady_clock;

class SimulatedClock : public UtcClock {
public:
    std::int64_t utcSeconds() const override { return now; }
    std::int64_t now = 0;
};

class MoscowZone : public TimeZone {
public:
    std::int32_t utcOffsetAt(std::int64_t) const override { return 3 * 3600; }
};

// The balance at each minute: falls by the daily charge at local midnight, rises by a
// top-up when it would not last another three days, and by a random one about monthly.
class Account {
public:
    explicit Account(unsigned seed) : m_random(seed) {}
    std::int64_t balanceAt(std::int64_t utc)
    {
        const std::int64_t localDay = (utc + 3 * 3600) / 86400;
        if (localDay != m_day) {
            m_day = localDay;
            m_balance -= kDailyCharge;
        }
        if (m_balance < 3 * kDailyCharge || m_chance(m_random) < 1.0 / (30 * 1440))
            m_balance += 50000 + std::uniform_int_distribution<std::int64_t>(0, 150000)(m_random);
        return m_balance;
    }

private:
    static constexpr std::int64_t kDailyCharge = 1500;
    std::mt19937_64 m_random;
    std::uniform_real_distribution<double> m_chance{0.0, 1.0};
    std::int64_t m_balance = 100000;
    std::int64_t m_day = -1;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(Watch::time_point start)
{
    return std::chrono::duration<double, std::milli>(Watch::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_bench FOLDER [YEARS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int years = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::u16string path = text::fromUtf8(folder + "/history.db");
    for (const char* suffix : {"", "-wal", "-shm"})
        platform::RemoveFile(path + text::fromUtf8(suffix));

    SimulatedClock clock;
    const MoscowZone zone;
    Account account(20261217);
    clock.now = 1483228800; // 2017-01-01 00:00 UTC
    const std::int64_t minutes = std::int64_t(years) * 36525 * 1440 / 100;

    // The years are filled without flushing every check: the figures below do flush.
    const Watch::time_point fillStart = Watch::now();
    {
        history::HistoryStore store(path, clock, zone, {.syncEveryCheck = false});
        for (std::int64_t minute = 0; minute < minutes; ++minute, clock.now += 60) {
            if (!store.recordBalance(u"ivanov", account.balanceAt(clock.now))) {
                std::fprintf(stderr, "history_bench: a check could not be recorded\n");
                return 1;
            }
        }
    }
    std::printf("filled %d years of checks every minute (%lld checks) in %.0f s\n", years,
                static_cast<long long>(minutes), millisecondsSince(fillStart) / 1000);

    const std::int64_t size = platform::FileSize(path);
    std::printf("history.db: %lld bytes (%.2f MB; aim: under 2 MB)\n", static_cast<long long>(size),
                double(size) / (1024 * 1024));

    history::HistoryStore store(path, clock, zone);
    std::vector<double> costs;
    for (int check = 0; check < 2001; ++check, clock.now += 60) {
        const std::int64_t balance = account.balanceAt(clock.now);
        const Watch::time_point start = Watch::now();
        store.recordBalance(u"ivanov", balance);
        costs.push_back(millisecondsSince(start));
    }
    std::printf("one recording check (flushed to the disk): median %.3f ms (aim: under 1 ms)\n", median(costs));

    std::vector<double> reads, models;
    std::size_t records = 0;
    const history::ChartContext context{zone, u',', history::gapSecondsFor(60)};
    for (int round = 0; round < 21; ++round) {
        const Watch::time_point start = Watch::now();
        const std::vector<history::BalanceRecord> all = store.records(u"ivanov");
        reads.push_back(millisecondsSince(start));
        const Watch::time_point built = Watch::now();
        const history::ChartModel model = history::buildChart(all, history::ChartRange::All, clock.now, context);
        const history::ChartPicture picture = history::drawChart(model, {1200, 600, 14, 28}, context);
        models.push_back(millisecondsSince(built));
        records = all.size();
        if (picture.lines.empty())
            return 1;
    }
    std::printf("chart for \"Всё\" (%zu records): reading %.2f ms, model and picture %.2f ms, together %.2f ms "
                "(aim: under 30 ms)\n",
                records, median(reads), median(models), median(reads) + median(models));
    return 0;
}
