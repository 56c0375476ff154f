/*
 * Drives the balance check ticks with a QTimer while keeping the interval exactly as set. Every
 * start or interval change goes through arm(), which either starts the timer or stops it.
 */
#include "app/QtCheckTimer.h"

#include <climits>

QtCheckTimer::QtCheckTimer(std::int64_t milliseconds, std::function<void()> onTick, QObject* parent)
    : QObject(parent), m_interval(milliseconds), m_onTick(std::move(onTick))
{
    // Check ticks need no fine precision; a coarse timer lets the system group its wakeups.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_onTick)
            m_onTick();
    });
}

bool QtCheckTimer::isRunnable(std::int64_t milliseconds)
{
    return milliseconds > 0 && milliseconds <= INT_MAX;
}

void QtCheckTimer::arm()
{
    if (isRunnable(m_interval))
        m_timer.start(static_cast<int>(m_interval));
    else
        m_timer.stop();
}

void QtCheckTimer::start()
{
    arm();
}

void QtCheckTimer::setInterval(std::int64_t milliseconds)
{
    // An unchanged interval keeps the current count running; restart() always counts again from
    // now.
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    arm();
}

void QtCheckTimer::restart(std::int64_t milliseconds)
{
    m_interval = milliseconds;
    arm();
}
