#pragma once
// The clocks, time zones and regional settings of the tests, set by the test: the local
// wall clock of the balance check, the UTC clock and the zones of the history.

#include "platform/Clock.h"

#include "TestSupport.h"

#include <cstdint>
#include <optional>
#include <string>

// Local wall-clock seconds the test sets; the date follows them unless the test fixes one.
class FakeClock : public Clock {
public:
    std::int64_t now = 1'700'000'000;
    std::optional<Date> date;
    std::int64_t localSeconds() const override { return now; }
    Date today() const override
    {
        if (date)
            return *date;
        const std::int64_t days = (now >= 0 ? now : now - 86399) / 86400;
        return AddDays(Date{1970, 1, 1}, int(days));
    }
};

// Regional settings with a chosen decimal separator ("," as in Russia) and dd.MM.yyyy dates.
class FakeLocale : public Locale {
public:
    char16_t separator = u',';
    char16_t decimalSeparator() const override { return separator; }
    std::u16string shortDate(const Date& date) const override
    {
        auto two = [](int value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
        return U(two(date.day) + "." + two(date.month) + "." + std::to_string(date.year));
    }
};

class FakeUtcClock : public UtcClock {
public:
    explicit FakeUtcClock(std::int64_t now = 0) : now(now) {}
    std::int64_t utcSeconds() const override { return now; }
    std::int64_t now;
};

// A zone with one offset all year.
class FixedZone : public TimeZone {
public:
    explicit FixedZone(std::int32_t offset) : offset(offset) {}
    std::int32_t utcOffsetAt(std::int64_t) const override { return offset; }
    std::int32_t offset;
};

// A zone that moves from one offset to another at a moment (a change of the rules, or
// summer time).
class SwitchingZone : public TimeZone {
public:
    SwitchingZone(std::int32_t before, std::int64_t switchAt, std::int32_t after)
        : before(before), switchAt(switchAt), after(after) {}
    std::int32_t utcOffsetAt(std::int64_t utc) const override { return utc < switchAt ? before : after; }
    std::int32_t before;
    std::int64_t switchAt;
    std::int32_t after;
};
