/*
 * Converts between calendar dates and day counts since 1970-01-01, and splits a second count into
 * local date and time fields. AddDays and DaysSinceEpoch go through the same day count.
 * LocalTimeText reuses LocalTimeAt with a zero offset. Nothing here keeps state.
 */
#include "platform/Clock.h"

#include <cstdio>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(int year, int month, int day)
{
    // January and February count as the last months of the year before, so the leap day ends a
    // counted year.
    year -= month <= 2;
    // An era is a 400-year block of 146097 days; the subtraction makes the division round down for
    // negative years.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Day of the year from 1 March: (153 × month index + 2) / 5 is the start of each month. For
    // example, April (index 1) gives 31 and May gives 61.
    const unsigned dayOfYear = (153 * static_cast<unsigned>(month + (month > 2 ? -3 : 9)) + 2) / 5
                               + static_cast<unsigned>(day) - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

Date civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Month indices 0..9 are March..December, and 10 and 11 are January and February, whose year
    // is one later.
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return Date{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

} // namespace

std::int64_t DaysSinceEpoch(const Date& date)
{
    return daysFromCivil(date.year, date.month, date.day);
}

Date DateOfDays(std::int64_t days)
{
    return civilFromDays(days);
}

Date AddDays(const Date& date, int days)
{
    return civilFromDays(daysFromCivil(date.year, date.month, date.day) + days);
}

LocalTime LocalTimeAt(std::int64_t utcSeconds, std::int32_t utcOffset)
{
    constexpr std::int64_t kDay = 86400;
    const std::int64_t local = utcSeconds + utcOffset;
    // Floor division, so that moments before 1970 fall on the right day.
    std::int64_t days = local / kDay;
    std::int64_t secondOfDay = local % kDay;
    // Example: local −1 gives a quotient of 0 and a remainder of −1. That becomes day −1
    // (1969-12-31) at second 86399, which is 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += kDay;
        --days;
    }
    LocalTime time;
    time.date = civilFromDays(days);
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay / 60 % 60);
    time.second = static_cast<int>(secondOfDay % 60);
    time.utcOffset = utcOffset;
    return time;
}

std::string LocalTimeText(std::int64_t localSeconds)
{
    // The reading is local already: no offset to add.
    const LocalTime time = LocalTimeAt(localSeconds, 0);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", time.date.year, time.date.month,
                  time.date.day, time.hour, time.minute, time.second);
    return buffer;
}
