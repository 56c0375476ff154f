#pragma once
// Timer1, the balance check timer, on a QTimer.
//
// The interval is kept exactly as set. A QTimer cannot run every interval: with 0 it would
// fire continuously, and it takes no more than INT_MAX milliseconds. So:
//   - 0 and negative intervals leave the timer silent (a negative check period acts like 0)
//     until the next restart() with a runnable interval;
//   - an interval above INT_MAX ms (about 24.8 days) is silent as well: a check period
//     that long means "practically never", and stopping is the only honest reading of it.
// interval() still reports the value as set, so the tick logic sees what it wrote.

#include "monitor/WindowSeams.h"

#include <QObject>
#include <QTimer>
#include <functional>

class QtCheckTimer : public QObject, public CheckTimer {
    Q_OBJECT
public:
    // The timer is created stopped; start() begins counting the interval.
    QtCheckTimer(std::int64_t milliseconds, std::function<void()> onTick, QObject* parent = nullptr);

    std::int64_t interval() const override { return m_interval; }
    void setInterval(std::int64_t milliseconds) override;
    void restart(std::int64_t milliseconds) override;

    // Starts counting the current interval from now (creation of the window).
    void start();
    // Whether a tick can come at all (false for silent intervals).
    bool isRunning() const { return m_timer.isActive(); }
    QTimer& timer() { return m_timer; }

    static bool isRunnable(std::int64_t milliseconds);

private:
    void arm();

    QTimer m_timer;
    std::int64_t m_interval;
    std::function<void()> m_onTick;
};
