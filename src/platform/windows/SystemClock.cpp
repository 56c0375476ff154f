// The system's clock on Windows.

#include "platform/Clock.h"

#include <windows.h>

#include <cstdint>

namespace {

// 100-nanosecond steps since 1601-01-01; 11644473600 s lie between 1601 and 1970.
constexpr std::int64_t kStepsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600LL;

std::int64_t secondsOf(const FILETIME& time)
{
    const std::int64_t steps = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return steps / kStepsPerSecond - kSecondsFrom1601To1970;
}

FILETIME fileTimeOf(std::int64_t seconds)
{
    const std::uint64_t steps = static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kStepsPerSecond;
    return FILETIME{static_cast<DWORD>(steps & 0xFFFFFFFFu), static_cast<DWORD>(steps >> 32)};
}

} // namespace

std::int64_t SystemClock::localSeconds() const
{
    // The local reading counted as if it were UTC, so that the login schedule follows the
    // wall clock the user sees, jumps included.
    SYSTEMTIME local {};
    ::GetLocalTime(&local);
    FILETIME asIfUtc {};
    if (!::SystemTimeToFileTime(&local, &asIfUtc))
        return 0;
    return secondsOf(asIfUtc);
}

Date SystemClock::today() const
{
    SYSTEMTIME local {};
    ::GetLocalTime(&local);
    return Date{local.wYear, local.wMonth, local.wDay};
}

std::int64_t SystemUtcClock::utcSeconds() const
{
    FILETIME now {};
    ::GetSystemTimeAsFileTime(&now);
    return secondsOf(now);
}

std::int32_t SystemTimeZone::utcOffsetAt(std::int64_t utcSeconds) const
{
    // The zone's rules for the year of that moment (daylight saving as it was then).
    const FILETIME utcFile = fileTimeOf(utcSeconds);
    SYSTEMTIME utc {};
    SYSTEMTIME local {};
    if (!::FileTimeToSystemTime(&utcFile, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return 0;
    FILETIME localFile {};
    if (!::SystemTimeToFileTime(&local, &localFile))
        return 0;
    return static_cast<std::int32_t>(secondsOf(localFile) - utcSeconds);
}
