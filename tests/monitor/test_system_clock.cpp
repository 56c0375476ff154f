// The system clock on Linux against the C library's local time. Part of
// monitor_schedule_test with test_check_schedule.cpp.

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

// The local wall-clock reading of the C library: seconds since 1970 plus the local offset.
std::int64_t LocalWallClock(std::time_t now, Date* date)
{
    std::tm local{};
    ::localtime_r(&now, &local);
    *date = Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    return std::int64_t(now) + local.tm_gmtoff;
}

TEST(SystemClock, ReadsTheLocalWallClockAsIfItWereUtc)
{
    const SystemClock clock;
    Date dateBefore, dateAfter;
    const std::int64_t before = LocalWallClock(std::time(nullptr), &dateBefore);
    const std::int64_t local = clock.localSeconds();
    const Date today = clock.today();
    const std::int64_t after = LocalWallClock(std::time(nullptr), &dateAfter);
    // Whole seconds of the local reading, between two readings taken around it.
    EXPECT_GE(local, before);
    EXPECT_LE(local, after);
    EXPECT_TRUE(today == dateBefore || today == dateAfter);
}

} // namespace
