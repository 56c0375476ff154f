#pragma once
// The window system of the program's logic (platform/Ui.h) on Qt: the check timer on a
// QTimer, message boxes, waiting in a local event loop, later calls on single-shot timers
// and the browser through QDesktopServices.

#include "platform/Ui.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace gui::qt {

// The program's texts (UTF-16) and Qt's: the same code units.
inline QString ToQString(const std::u16string& text) { return QString::fromStdU16String(text); }
inline std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

// What Qt shows of a text: it breaks lines only at LF, so CR LF and every lone CR (the
// program's texts keep both) become LF.
QString DisplayText(const std::u16string& text);

// The balance check timer on a QTimer.
//
// The interval is kept exactly as set. A QTimer cannot run every interval: with 0 it would
// fire continuously, and it takes no more than INT_MAX milliseconds. So:
//   - 0 and negative intervals leave the timer silent (a negative check period acts like 0)
//     until the next restart() with a runnable interval;
//   - an interval above INT_MAX ms (about 24.8 days) is silent as well: a check period
//     that long means "practically never", and stopping is the only honest reading of it.
// interval() still reports the value as set, so the tick logic sees what it wrote.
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

// The program's modal boxes, shown with QMessageBox. Each box is application-modal, stays
// above the always-on-top main window and can be answered through AT-SPI (an "alert" with
// pressable buttons).
class MessageBoxDialogs : public Dialogs {
public:
    // title: the program's title, the caption of the plain and error boxes. owner: the
    // window the boxes stand over while it is shown.
    explicit MessageBoxDialogs(QString title, QWidget* owner = nullptr);

    const QString& title() const { return m_title; }
    QWidget* owner() const { return m_owner; }
    void setOwner(QWidget* owner) { m_owner = owner; }

    void showMessage(const std::u16string& text) override;
    // The note in the box's informative text, a label of its own under the text.
    void showMessageWithNote(const std::u16string& text, const std::u16string& note) override;
    Answer askYesNoCancel(const std::u16string& caption, const std::u16string& text) override;
    // The text as given: the program has made it what the box shows.
    void showError(const std::u16string& text) override;

private:
    QString m_title;
    QPointer<QWidget> m_owner;
};

// Waits in a local event loop: timers, clicks and repaints run meanwhile.
Wait EventLoopWait();

// Later calls on single-shot timers of the running event loop. A call whose context
// object is gone by then is dropped.
class QtScheduler : public Scheduler {
public:
    // context: the calls go with it (null: the application object).
    explicit QtScheduler(QObject* context = nullptr);
    void callLater(std::chrono::milliseconds delay, std::function<void()> function) override;

private:
    QPointer<QObject> m_context;
};

// The user's browser for a local page: the system's handler through QDesktopServices.
PageOpener SystemPageOpener();

} // namespace gui::qt
