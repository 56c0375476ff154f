#pragma once
// The wall clock, injected so that tests can set it.

#include <QDate>
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // The local wall-clock reading as whole seconds since 1970-01-01 00:00 (local time
    // taken as if it were UTC: no time-zone conversion).
    virtual std::int64_t localSeconds() const = 0;
    virtual QDate today() const = 0;
};

class SystemClock : public Clock {
public:
    std::int64_t localSeconds() const override;
    QDate today() const override;
};
