#pragma once
// The wall clock and the user's regional settings, injected so that tests can set them.

#include <cstdint>
#include <string>

// A calendar date of the local time.
struct Date {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    bool operator==(const Date&) const = default;
};

// The date days later (earlier for a negative count), by the proleptic Gregorian calendar.
Date AddDays(const Date& date, int days);

// Days since 1970-01-01 of a date, and the date of such a count.
std::int64_t DaysSinceEpoch(const Date& date);
Date DateOfDays(std::int64_t days);

// A moment of the local time, with the zone's offset from UTC that it was read at.
struct LocalTime {
    Date date;
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59
    std::int32_t utcOffset = 0; // seconds east of UTC
    bool operator==(const LocalTime&) const = default;
};

// The local reading of a UTC moment in a zone that is utcOffset seconds east of UTC.
LocalTime LocalTimeAt(std::int64_t utcSeconds, std::int32_t utcOffset);

// A reading of Clock::localSeconds as "YYYY-MM-DD HH:MM:SS" (the log's time stamps).
std::string LocalTimeText(std::int64_t localSeconds);

class Clock {
public:
    virtual ~Clock() = default;
    // The local wall-clock reading as whole seconds since 1970-01-01 00:00 (local time
    // taken as if it were UTC: no time-zone conversion).
    virtual std::int64_t localSeconds() const = 0;
    virtual Date today() const = 0;
};

// The system's clock (one implementation per system).
class SystemClock : public Clock {
public:
    std::int64_t localSeconds() const override;
    Date today() const override;
};

// Seconds since 1970-01-01 00:00 UTC: the time of records that must mean the same moment
// after the user's time zone or clock setting changed (the balance history).
class UtcClock {
public:
    virtual ~UtcClock() = default;
    virtual std::int64_t utcSeconds() const = 0;
};

// The user's time zone: how far local time is from UTC at a given moment (daylight saving
// included), so that a moment is shown as the local clock read it then.
class TimeZone {
public:
    virtual ~TimeZone() = default;
    // Seconds east of UTC at that moment (+10800 in Moscow).
    virtual std::int32_t utcOffsetAt(std::int64_t utcSeconds) const = 0;
    LocalTime localTime(std::int64_t utcSeconds) const { return LocalTimeAt(utcSeconds, utcOffsetAt(utcSeconds)); }
};

// The system's UTC clock and time zone (one implementation per system).
class SystemUtcClock : public UtcClock {
public:
    std::int64_t utcSeconds() const override;
};
class SystemTimeZone : public TimeZone {
public:
    std::int32_t utcOffsetAt(std::int64_t utcSeconds) const override;
};

// The user's regional settings: what money texts and dates look like.
class Locale {
public:
    virtual ~Locale() = default;
    // The decimal separator of money texts ("," in Russia).
    virtual char16_t decimalSeparator() const = 0;
    // A date in the short date form ("20.12.2026" in Russia).
    virtual std::u16string shortDate(const Date& date) const = 0;
};
