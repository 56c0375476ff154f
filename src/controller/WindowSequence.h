#pragma once
// The main window's life, decided once for both front ends. Start-up: the window shows
// centred when the message loop starts and docks half a second after start; a tick that
// falls into a slow start-up waits for the loop, and a second start during start-up keeps
// the window shown. Then: showing, hiding and the tray click, docking into the tray (or,
// without one, minimising to the task bar), trays that come and go, closing (refused while
// the settings cannot be written; without a tray the window's own close only minimises it)
// and the end of the program.
//
// The front end reports what happens (the events below) and does what the sequence asks of
// its window (WindowFrame); what the program does (the checks, the autostart mark, the
// settings at the close, every other command) goes to the program behind the window
// (WindowProgram, the controller). Nothing here needs a widget.

#include "window/WindowDescription.h"

#include <chrono>
#include <functional>
#include <vector>

namespace controller {

// Pixels on the screen.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
    bool operator==(const ScreenSize&) const = default;
};

struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where the window's outer frame (caption and border included) stands: centred in the work
// area of the primary screen (the screen less the task bar) at start; docked 20 pixels from
// the right and 50 from the bottom edge of the primary screen's full size (the task bar not
// subtracted, nothing clamped) from the start-up placement on.
ScreenPoint centredPosition(const ScreenArea& workArea, ScreenSize outer);
ScreenPoint dockedPosition(ScreenSize screen, ScreenSize outer);

enum class WindowState {
    Hidden,
    Shown,
    Minimised, // waiting in the task bar
};

// Why a balance check falls due. Each cause is held while the program starts and handed to
// the program once the message loop runs.
enum class CheckCause {
    Timer, // the check timer's tick
};

// The front end's window, tray icon and timers, as the sequence drives them.
class WindowFrame {
public:
    virtual ~WindowFrame() = default;

    virtual WindowState state() const = 0;
    // The outer frame's size; before the window manager has framed the window, the client
    // area's.
    virtual ScreenSize outerSize() const = 0;
    // The primary screen's work area and full size.
    virtual ScreenArea workArea() const = 0;
    virtual ScreenSize screenSize() const = 0;

    // Shown normally (from hidden or minimised), in front of the other always-on-top
    // windows, the program in the foreground.
    virtual void showFrame() = 0;
    virtual void hideFrame() = 0;
    // To the task bar.
    virtual void minimiseFrame() = 0;
    // The outer frame's top-left corner, shown or hidden.
    virtual void moveFrame(ScreenPoint topLeft) = 0;
    // The icon in the desktop's current tray (none without a tray).
    virtual void showTrayIcon(bool shown) = 0;
    // Minimise and close buttons in the caption (for a desktop without a tray), or none.
    virtual void showCaptionButtons(bool shown) = 0;
    // The check timer counts its first interval from now.
    virtual void startCheckTimer() = 0;
    // The dock timer ticks once, delay from now (a running count starts again).
    virtual void startDockTimer(std::chrono::milliseconds delay) = 0;
    virtual void stopTimers() = 0;
    // Runs function from the message loop soon, after what runs now.
    virtual void runSoon(std::function<void()> function) = 0;
    // Hides the window and ends the message loop, and so the program.
    virtual void endMessageLoop() = 0;
};

// What the sequence hands to the program behind the window.
class WindowProgram {
public:
    virtual ~WindowProgram() = default;
    virtual void checkDue(CheckCause cause) = 0;
    // The autostart box in line with the system's list (at the start-up placement).
    virtual void showAutostartState() = 0;
    // The window closes: the settings are written. False when they could not be (the
    // failure was shown): the program keeps running.
    virtual bool close() = 0;
    // Every command but the window's own (show, hide, exit); checked: the check box's new
    // mark, for a check box's command.
    virtual void run(window::Command command, bool checked) = 0;
};

class WindowSequence {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    // The check timer's first interval and the start-up placement's delay, both counted
    // from the window's creation.
    static constexpr std::chrono::milliseconds kFirstCheckInterval{5000};
    static constexpr std::chrono::milliseconds kDockDelay{500};

    // now: the monotonic clock that measures start-up (the system's steady clock unless a
    // test gives its own).
    explicit WindowSequence(WindowFrame& frame, Now now = std::chrono::steady_clock::now);

    // Start-up step 3, the program behind the window is made: both timers count from here.
    void attach(WindowProgram& program);
    // The program is going: nothing reaches it any more, the timers stop.
    void detach();

    // Start-up step 5: the message loop starts. The window shows centred, and the ticks held
    // during start-up run: a check right after, the start-up placement half a second after
    // the showing when start-up took longer than that.
    void loopStarted();
    // The window manager has framed the shown window: centred again by its outer frame,
    // unless the start-up placement has moved it on.
    void frameKnown();

    void dockTimerFired();
    void checkDue(CheckCause cause);

    // A command of a menu, a button or a check box (checked: the box's new mark).
    void command(window::Command command, bool checked = false);
    // A left click on the tray icon: a shown window hides, a hidden or minimised one shows.
    void trayClicked();
    // Another start of the program asks for the window: shown and to the front, and a
    // start-up placement still to come leaves it shown.
    void secondStart();

    // The desktop's tray came or went (or another kind took its place).
    void trayChanged(bool present);
    // The window is asked to close other than by "Выход (Выгрузить)" (its caption's close
    // button, Alt+F4, the system). True when it may close: the program then ends.
    bool closeAsked();
    // The user's session ends: the settings are written as at a close.
    void sessionEnding();

    bool loopRunning() const { return m_loopRunning; }
    bool docked() const { return m_docked; }
    bool hasTray() const { return m_hasTray; }
    bool closing() const { return m_closing; }

private:
    void showWindow();
    void hideWindow();
    bool close();
    void placeDocked(ScreenSize outer);

    WindowFrame& m_frame;
    Now m_now;
    WindowProgram* m_program = nullptr;
    std::chrono::steady_clock::time_point m_startedAt{};

    bool m_loopRunning = false;
    bool m_dockTickHeld = false;
    std::vector<CheckCause> m_heldChecks;
    bool m_keepShown = false;
    bool m_docked = false;
    bool m_hasTray = false;
    bool m_closing = false;
    // Docked while hidden: the next showing places the window there first, so that a late
    // position report of the first showing cannot undo the dock.
    bool m_placeAtNextShowing = false;
    ScreenPoint m_dockedAt;
};

} // namespace controller
