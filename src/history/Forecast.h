#pragma once
// How long the balance lasts: spending per day and the days left, from the history.
//
// Spending per day is the sum of the balance's falls within the 30 days before the latest
// successful check, divided by the time from the earliest record in that window to that
// check, in days with their fraction. Rises (top-ups, cards, promised payments) do not
// count. A record that began before the window and was still seen inside it counts from
// the window's start; a fall counts when the balances before and after it were both seen
// inside the window. With less than 3 days covered, or no fall at all, there is no
// forecast: never an invented number.

#include "history/HistoryStore.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace history {

inline constexpr std::int64_t kSecondsPerDay = 86400;
inline constexpr std::int64_t kForecastWindowSeconds = 30 * kSecondsPerDay;
inline constexpr std::int64_t kShortestForecastCover = 3 * kSecondsPerDay;

struct Forecast {
    std::int64_t balance = 0;        // kopecks at the latest check
    std::int64_t spent = 0;          // kopecks, the falls counted
    std::int64_t coveredSeconds = 0; // from the earliest record in the window to the latest check
    // Kopecks a day, unrounded.
    double perDay() const { return double(spent) * kSecondsPerDay / double(coveredSeconds); }
    // Kopecks a day to the nearest kopeck, as shown.
    std::int64_t perDayRounded() const;
    // Whole days the balance lasts (rounded down); 0 for a balance at or below zero.
    std::int64_t daysLeft() const;
    bool operator==(const Forecast&) const = default;
};

// The forecast from a login's records (oldest first) at their latest check.
std::optional<Forecast> forecastOf(const std::vector<BalanceRecord>& records);

} // namespace history
