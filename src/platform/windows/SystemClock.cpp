// The system's clock on Windows.

#include "platform/Clock.h"

#include <windows.h>

std::int64_t SystemClock::localSeconds() const
{
    // The local reading counted as if it were UTC, so that the login schedule follows the
    // wall clock the user sees, jumps included.
    SYSTEMTIME local {};
    ::GetLocalTime(&local);
    FILETIME asIfUtc {};
    if (!::SystemTimeToFileTime(&local, &asIfUtc))
        return 0;
    // 100-nanosecond steps since 1601-01-01; 11644473600 s lie between 1601 and 1970.
    const std::int64_t steps = (static_cast<std::int64_t>(asIfUtc.dwHighDateTime) << 32) | asIfUtc.dwLowDateTime;
    return steps / 10'000'000 - 11'644'473'600LL;
}

Date SystemClock::today() const
{
    SYSTEMTIME local {};
    ::GetLocalTime(&local);
    return Date{local.wYear, local.wMonth, local.wDay};
}
