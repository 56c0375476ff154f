// The system's clock on POSIX systems.

#include "platform/Clock.h"

#include <ctime>

std::int64_t SystemClock::localSeconds() const
{
    // The local reading counted as if it were UTC, so that the login schedule follows the
    // wall clock the user sees, jumps included.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

Date SystemClock::today() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::int64_t SystemUtcClock::utcSeconds() const
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int32_t SystemTimeZone::utcOffsetAt(std::int64_t utcSeconds) const
{
    const std::time_t moment = static_cast<std::time_t>(utcSeconds);
    std::tm local {};
    if (!::localtime_r(&moment, &local))
        return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}
