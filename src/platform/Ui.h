#pragma once
// What the program's logic needs of the window system: the status line, the check timer,
// the message boxes, waiting, later calls and the browser. Each
// front end implements them (Qt on Linux, Win32 on Windows); tests implement them with
// small recording fakes. None of them needs a widget.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The status line (the one panel of the status bar) and the points where pending window
// messages are processed, so that nested handlers run exactly where the program allows.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void setStatus(const std::u16string& text) = 0;
    virtual std::u16string status() const = 0;
    virtual void processEvents() = 0;

    // The usual step of a long command: the text in the status line, then the pending
    // messages, so that the user sees it before the next blocking request.
    void report(const std::u16string& text)
    {
        setStatus(text);
        processEvents();
    }
};

// The balance check timer. The interval is kept as set even when it cannot run (0,
// negative or beyond what the event loop's timer takes): then the timer is silent.
class CheckTimer {
public:
    virtual ~CheckTimer() = default;
    virtual std::int64_t interval() const = 0;
    // Sets the interval; a changed interval restarts the count, the same one changes nothing.
    virtual void setInterval(std::int64_t milliseconds) = 0;
    // Disable, set the interval, enable: the next tick comes that long from now.
    virtual void restart(std::int64_t milliseconds) = 0;
};

// What the small dialog of a new account ("Добавить...") asks for.
struct NewAccountFields {
    std::u16string name;
    std::u16string login;
    std::u16string password;
    bool operator==(const NewAccountFields&) const = default;
};

// Modal boxes. Tests answer them; the program shows the system's message boxes.
class Dialogs {
public:
    enum class Answer { Yes, No, Cancel, Closed };
    virtual ~Dialogs() = default;
    // Plain message box: the text, one OK button, no icon, the program's title as caption.
    virtual void showMessage(const std::u16string& text) = 0;
    // The plain message box with a note under its text (the help box's file locations).
    // The text keeps its lines exactly: a box with a place of its own for more (Qt's
    // informative text) puts the note there; otherwise it follows the text after an empty
    // line.
    virtual void showMessageWithNote(const std::u16string& text, const std::u16string& note)
    {
        showMessage(text + u"\r\n\r\n" + note);
    }
    // Question box with Yes (default), No and Cancel.
    virtual Answer askYesNoCancel(const std::u16string& caption, const std::u16string& text) = 0;
    // Error box: stop icon, OK, the program's title as caption.
    virtual void showError(const std::u16string& text) = 0;
    // The small dialog of a new account: its name, login and password; nothing when it is
    // cancelled.
    virtual std::optional<NewAccountFields> askNewAccount() { return std::nullopt; }
};

// Waits the given time with the window responsive: timers, clicks and repaints run
// meanwhile (the window system's pending messages are processed).
using Wait = std::function<void(std::chrono::milliseconds)>;

// Runs a function once, later, from the window system's message loop.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void callLater(std::chrono::milliseconds delay, std::function<void()> function) = 0;
};

// Hands a local file (a page) to the system's handler for it, the user's browser. The
// answer is not examined.
using PageOpener = std::function<bool(const std::u16string& path)>;
