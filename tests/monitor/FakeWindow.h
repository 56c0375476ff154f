#pragma once
// The main window as the balance monitor sees it, recording every call in one journal so
// that tests can check the order of statuses, message processing, balloons and timer calls.

#include "monitor/Clock.h"
#include "monitor/WindowSeams.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

class FakeWindow : public StatusLine, public BalanceView, public CheckTimer {
public:
    QStringList journal;
    QString loginText;
    QString passwordText;
    bool autoUpdate = false;
    QString label;
    QString hint;
    struct Balloon {
        QString text;
        int timeoutMs;
        bool operator==(const Balloon&) const = default;
    };
    QList<Balloon> balloons;
    std::int64_t timerInterval = 5000;
    int timerRestarts = 0; // how often the count started anew
    // Runs at every processEvents(), where nested handlers would run in the program.
    std::function<void()> onProcessEvents;

    void setStatus(const QString& text) override
    {
        m_status = text;
        journal << QStringLiteral("status ") + text;
    }
    QString status() const override { return m_status; }
    void processEvents() override
    {
        journal << QStringLiteral("process");
        if (onProcessEvents)
            onProcessEvents();
    }

    QString login() const override { return loginText; }
    QString password() const override { return passwordText; }
    bool autoUpdateChecked() const override { return autoUpdate; }
    void setBalanceLabel(const QString& text) override
    {
        label = text;
        journal << QStringLiteral("label ") + text;
    }
    void setTrayHint(const QString& text) override
    {
        hint = text;
        journal << QStringLiteral("hint ") + text;
    }
    void showBalloon(const QString& text, int timeoutMs) override
    {
        balloons.append({ text, timeoutMs });
        journal << QStringLiteral("balloon ") + text;
    }

    std::int64_t interval() const override { return timerInterval; }
    void setInterval(std::int64_t milliseconds) override
    {
        journal << QStringLiteral("interval %1").arg(milliseconds);
        if (milliseconds != timerInterval)
            ++timerRestarts;
        timerInterval = milliseconds;
    }
    void restart(std::int64_t milliseconds) override
    {
        journal << QStringLiteral("restart %1").arg(milliseconds);
        ++timerRestarts;
        timerInterval = milliseconds;
    }

    // The journal entries that start with prefix.
    QStringList entries(const QString& prefix) const
    {
        QStringList matching;
        for (const QString& entry : journal)
            if (entry.startsWith(prefix))
                matching << entry;
        return matching;
    }

private:
    QString m_status;
};

class FakeClock : public Clock {
public:
    std::int64_t now = 0;
    std::int64_t localSeconds() const override { return now; }
    QDate today() const override { return QDate(2024, 3, 1); }
};

inline void PrintTo(const FakeWindow::Balloon& balloon, std::ostream* os)
{
    *os << "{" << balloon.text.toStdString() << ", " << balloon.timeoutMs << "}";
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
