// The system's UTC clock and time zone: they agree with the system's local wall clock,
// and (on Linux, where a test can choose the zone) follow the zone's rules at each moment.

#include "HistoryFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(SystemTime, UtcClockAndZoneMakeTheLocalWallClock)
{
    const SystemClock local;
    const SystemUtcClock utc;
    const SystemTimeZone zone;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::int64_t before = utc.utcSeconds();
        const std::int64_t wall = local.localSeconds();
        const std::int64_t after = utc.utcSeconds();
        if (before != after)
            continue; // a second passed between the readings: read again
        EXPECT_EQ(wall - before, zone.utcOffsetAt(before));
        EXPECT_EQ(zone.localTime(before).date, local.today());
        return;
    }
    FAIL() << "the clock kept moving between readings";
}

#ifndef _WIN32
// Summer and winter time of New York, and Moscow's change from +4 to +3 in October 2014.
TEST(SystemTime, ZoneRulesAtEachMoment)
{
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    struct Case {
        const char* zone;
        const char* moment;
        std::int32_t offset;
    };
    const SystemTimeZone zone;
    for (const Case& c : {Case{"America/New_York", "2026-07-01 12:00:00", -4 * 3600},
                          Case{"America/New_York", "2026-12-01 12:00:00", -5 * 3600},
                          Case{"Europe/Moscow", "2014-10-01 00:00:00", 4 * 3600},
                          Case{"Europe/Moscow", "2026-12-17 07:15:00", 3 * 3600}}) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.moment);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(zone.utcOffsetAt(Utc(c.moment)), c.offset);
    }
    if (saved)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
#endif

} // namespace
