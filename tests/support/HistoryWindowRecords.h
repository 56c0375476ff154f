#pragma once
// The history the history window's tests show: two months of a daily charge with a top-up
// and a pause of two days, ending at 13:15 in Moscow on 17.12.2026, seen last then.

#include "ClockFakes.h"

#include "history/HistoryStore.h"

#include <cstdint>
#include <vector>

namespace history_window_records {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;
inline const std::int64_t kNow = DaysSinceEpoch(Date{2026, 12, 17}) * kDay + 10 * kHour + 15 * 60;
inline const FixedZone kMoscow{3 * 3600};

// A check a day from 60 days ago, 7 roubles less each day from 500; 300 roubles more 20
// days ago; none 8 and 7 days ago.
inline std::vector<history::BalanceRecord> twoMonths()
{
    std::vector<history::BalanceRecord> records;
    std::int64_t kopecks = 50000;
    for (std::int64_t day = 60; day >= 0; --day) {
        if (day == 20)
            kopecks += 30000;
        if (day == 8 || day == 7)
            continue;
        records.push_back({kNow - day * kDay, kNow - day * kDay + 6 * kHour, kopecks});
        kopecks -= 700;
    }
    records.back().lastSeen = kNow;
    return records;
}

} // namespace history_window_records
