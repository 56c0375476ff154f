/*
 * Turns balance records into a spending forecast and days left, counting only balance drops inside
 * a window back from the latest record.
 */
#include "history/Forecast.h"

#include <algorithm>
#include <cmath>

namespace history {

std::int64_t Forecast::perDayRounded() const
{
    return std::llround(perDay());
}

std::int64_t Forecast::daysLeft() const
{
    // An empty or negative balance gives 0 days.
    if (balance <= 0)
        return 0;
    // balance / (spent / covered days), rounded down: exact in integers while it fits.
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;
    // For example, balance 1000 and spent 500 over ten days' worth of seconds: 1000 × covered /
    // (500 × day) = 20.
    if (!__builtin_mul_overflow(balance, coveredSeconds, &numerator)
        && !__builtin_mul_overflow(spent, kSecondsPerDay, &denominator))
        return numerator / denominator;
    return static_cast<std::int64_t>(
        std::floor(static_cast<long double>(balance) * coveredSeconds / (static_cast<long double>(spent) * kSecondsPerDay)));
}

std::optional<Forecast> forecastOf(const std::vector<BalanceRecord>& records)
{
    if (records.empty())
        return std::nullopt;
    const std::int64_t latest = records.back().lastSeen;
    const std::int64_t windowStart = latest - kForecastWindowSeconds;
    const auto earliest = std::find_if(records.begin(), records.end(),
                                       [&](const BalanceRecord& record) { return record.lastSeen >= windowStart; });

    Forecast forecast;
    forecast.balance = records.back().kopecks;
    // Counted from the earliest windowed record's first sighting, or from the window start if that
    // record began before it.
    forecast.coveredSeconds = latest - std::max(earliest->firstSeen, windowStart);
    for (auto record = earliest + 1; record != records.end(); ++record) {
        const std::int64_t change = record->kopecks - (record - 1)->kopecks;
        // Only drops add to spent; top-ups are ignored. For example, 1000, 800, 1500, 1200 gives
        // 200 + 300 = 500.
        if (change < 0)
            forecast.spent -= change;
    }
    if (forecast.coveredSeconds < kShortestForecastCover || forecast.spent <= 0)
        return std::nullopt;
    return forecast;
}

} // namespace history
