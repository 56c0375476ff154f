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

// The user's regional settings: what money texts and dates look like.
class Locale {
public:
    virtual ~Locale() = default;
    // The decimal separator of money texts ("," in Russia).
    virtual char16_t decimalSeparator() const = 0;
    // A date in the short date form ("20.12.2026" in Russia).
    virtual std::u16string shortDate(const Date& date) const = 0;
};
