// Writes checks into a history file, as the program records them: for the demo's made-up
// history and for tests that need a history of known times.
//
//   history_fill FILE LOGIN < checks
//
// One check a line: "<UTC seconds> <kopecks>" for a successful one, "<UTC seconds> failed"
// for a failed one, in the order they happened.

#include "history/HistoryStore.h"
#include "text/Text.h"

#include <iostream>
#include <sstream>
#include <string>

namespace {

class SetClock : public UtcClock {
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
    if (argc != 3) {
        std::cerr << "usage: history_fill FILE LOGIN < lines of \"<UTC seconds> <kopecks>|failed\"\n";
        return 2;
    }
    SetClock clock;
    const Utc zone;
    // The flush of every check is the program's promise against power cuts; a fill of
    // thousands of made-up checks does without it.
    history::HistoryStore store(text::fromUtf8(argv[1]), clock, zone, {.syncEveryCheck = false});
    const std::u16string login = text::fromUtf8(argv[2]);
    std::string line;
    int number = 0;
    while (std::getline(std::cin, line)) {
        ++number;
        std::istringstream fields(line);
        std::string outcome;
        long long kopecks = 0;
        if (!(fields >> clock.now >> outcome) || (outcome != "failed" && !(std::istringstream(outcome) >> kopecks))) {
            std::cerr << "history_fill: line " << number << " is not \"<UTC seconds> <kopecks>|failed\"\n";
            return 2;
        }
        const bool written = outcome == "failed" ? store.recordFailure(login)
                                                 : store.recordBalance(login, kopecks);
        if (!written) {
            std::cerr << "history_fill: line " << number << " could not be written (see the log)\n";
            return 1;
        }
    }
    return 0;
}
