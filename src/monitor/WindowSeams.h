#pragma once
// The few things the program's logic needs of the main window. TForm1 implements them;
// tests implement them with small recording fakes. None of them needs a widget.

#include <QString>
#include <cstdint>

// The status line (the one panel of sStatusBar1) and the points where pending window
// messages are processed, so that nested handlers run exactly where the program allows.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void setStatus(const QString& text) = 0;
    virtual QString status() const = 0;
    virtual void processEvents() = 0;

    // The usual step of a long command: the text in the status line, then the pending
    // messages, so that the user sees it before the next blocking request.
    void report(const QString& text)
    {
        setStatus(text);
        processEvents();
    }
};

// Timer1, the balance check timer. The interval is kept as set even when it cannot run
// (0, negative or beyond what the event loop's timer takes): then the timer is silent.
class CheckTimer {
public:
    virtual ~CheckTimer() = default;
    virtual std::int64_t interval() const = 0;
    // Sets the interval; a changed interval restarts the count, the same one changes nothing.
    virtual void setInterval(std::int64_t milliseconds) = 0;
    // Disable, set the interval, enable: the next tick comes that long from now.
    virtual void restart(std::int64_t milliseconds) = 0;
};

// What the balance monitor reads from and shows in the window.
class BalanceView {
public:
    virtual ~BalanceView() = default;
    virtual QString login() const = 0;    // sEdit1
    virtual QString password() const = 0; // sMaskEdit1
    virtual bool autoUpdateChecked() const = 0; // sCheckBox2
    virtual void setBalanceLabel(const QString& text) = 0; // sLabelFX3
    virtual void setTrayHint(const QString& text) = 0;
    // A tray balloon with no title and no icon.
    virtual void showBalloon(const QString& text, int timeoutMs) = 0;
};

// Modal boxes. Tests answer them; the program shows QMessageBox.
class Dialogs {
public:
    enum class Answer { Yes, No, Cancel, Closed };
    virtual ~Dialogs() = default;
    // Plain message box: the text, one OK button, no icon, the program's title as caption.
    virtual void showMessage(const QString& text) = 0;
    // Question box with Yes (default), No and Cancel.
    virtual Answer askYesNoCancel(const QString& caption, const QString& text) = 0;
    // Error box: stop icon, OK, the program's title as caption.
    virtual void showError(const QString& text) = 0;
};
