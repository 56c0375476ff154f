// Records checks into a history file as fast as it can, for the crash-safety test: check
// number i (from FIRST on) is at T0 + 60 i seconds and finds the balance 1000000 - i / 3
// kopecks (a new record every third check, the others extend it). After each check has
// returned, its number goes to standard output, so that whoever kills this program knows
// which checks completed.
//
//   history_writer_probe FILE FIRST

#include "history/HistoryStore.h"
#include "text/Text.h"

#include <cstdio>
#include <cstdlib>

namespace {

class StepClock : public UtcClock {
public:
    std::int64_t utcSeconds() const override { return now; }
    std::int64_t now = 0;
};

class Utc : public TimeZone {
public:
    std::int32_t utcOffsetAt(std::int64_t) const override { return 0; }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    StepClock clock;
    const Utc zone;
    history::HistoryStore store(text::fromUtf8(argv[1]), clock, zone);
    for (long long check = std::atoll(argv[2]);; ++check) {
        clock.now = 1798761600 + check * 60; // from 2027-01-01
        if (!store.recordBalance(u"ivanov", 1000000 - check / 3))
            return 1;
        std::printf("%lld\n", check);
        std::fflush(stdout);
    }
}
