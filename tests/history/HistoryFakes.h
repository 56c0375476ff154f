#pragma once
// What the history tests share: a clock the test sets, fixed time zones, records written
// as text, and a capture of the program's log.

#include "history/HistoryStore.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// UTC seconds of a moment written as "2026-12-17 10:15:00" (UTC).
inline std::int64_t Utc(std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(std::string(text).c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    return DaysSinceEpoch(Date{year, month, day}) * 86400 + hour * 3600 + minute * 60 + second;
}

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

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

inline const FixedZone kMoscow{3 * 3600};

// Takes the program's log lines while it exists.
class HistoryLog {
public:
    HistoryLog()
    {
        platform::SetLogSink([this](platform::LogLevel, std::string_view message) { lines.emplace_back(message); });
    }
    ~HistoryLog() { platform::SetLogSink({}); }
    HistoryLog(const HistoryLog&) = delete;
    HistoryLog& operator=(const HistoryLog&) = delete;
    std::string all() const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
    bool mentions(std::string_view part) const { return all().find(part) != std::string::npos; }
    std::vector<std::string> lines;
};
