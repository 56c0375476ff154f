#pragma once
// What the history tests share beside the fakes of tests/support (ClockFakes.h,
// LogCapture.h): moments written as text and the Moscow zone.

#include "history/HistoryStore.h"
#include "platform/Clock.h"

#include "ClockFakes.h"
#include "LogCapture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// UTC seconds of a moment written as "2026-12-17 10:15:00" (UTC).
inline std::int64_t Utc(std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(std::string(text).c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    return DaysSinceEpoch(Date{year, month, day}) * 86400 + hour * 3600 + minute * 60 + second;
}

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

inline const FixedZone kMoscow{3 * 3600};
