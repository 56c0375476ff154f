#include "monitor/Clock.h"

#include <QDateTime>

std::int64_t SystemClock::localSeconds() const
{
    // The local reading counted as if it were UTC, so that the login schedule follows
    // the wall clock the user sees, jumps included.
    const QDateTime now = QDateTime::currentDateTime();
    return now.toSecsSinceEpoch() + now.offsetFromUtc();
}

QDate SystemClock::today() const { return QDate::currentDate(); }
