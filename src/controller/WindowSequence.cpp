#include "controller/WindowSequence.h"

#include <algorithm>
#include <utility>

namespace controller {

ScreenPoint centredPosition(const ScreenArea& workArea, ScreenSize outer)
{
    return ScreenPoint{workArea.left + (workArea.width - outer.width) / 2,
                       workArea.top + (workArea.height - outer.height) / 2};
}

ScreenPoint dockedPosition(ScreenSize screen, ScreenSize outer)
{
    return ScreenPoint{screen.width - outer.width - 20, screen.height - outer.height - 50};
}

WindowSequence::WindowSequence(WindowFrame& frame, Now now) : m_frame(frame), m_now(std::move(now)) {}

void WindowSequence::attach(WindowProgram& program)
{
    m_program = &program;
    m_startedAt = m_now();
    m_frame.startCheckTimer();
    m_frame.startDockTimer(kDockDelay);
}

void WindowSequence::detach()
{
    m_program = nullptr;
    m_frame.stopTimers();
}

void WindowSequence::loopStarted()
{
    // Centred by the outer size known now: a window the window manager has yet to frame is
    // straightened once the frame is known (frameKnown).
    m_frame.moveFrame(centredPosition(m_frame.workArea(), m_frame.outerSize()));
    m_loopRunning = true;
    m_frame.showFrame();
    // A start-up slower than the half second (the secret store can take a while to answer)
    // still shows the window for half a second before it is docked: whether the dock tick
    // came during start-up or is due and not yet delivered.
    if (!m_docked && (m_dockTickHeld || m_now() - m_startedAt >= kDockDelay))
        m_frame.startDockTimer(kDockDelay);
    m_dockTickHeld = false;
    // A check that fell due during start-up runs from the loop, after the showing.
    for (const CheckCause cause : std::exchange(m_heldChecks, {}))
        m_frame.runSoon([this, cause] { checkDue(cause); });
}

void WindowSequence::frameKnown()
{
    if (m_docked || m_frame.state() == WindowState::Hidden)
        return;
    m_frame.moveFrame(centredPosition(m_frame.workArea(), m_frame.outerSize()));
}

void WindowSequence::dockTimerFired()
{
    if (!m_loopRunning) {
        m_dockTickHeld = true;
        return;
    }
    if (m_docked || m_closing)
        return;
    m_docked = true;
    if (!m_keepShown) {
        if (m_hasTray) {
            const ScreenSize outer = m_frame.outerSize();
            m_frame.hideFrame();
            placeDocked(outer);
        } else {
            m_frame.minimiseFrame(); // the task bar holds it; the window stays where it is
        }
    }
    if (m_program)
        m_program->showAutostartState();
    m_frame.showTrayIcon(true);
}

void WindowSequence::checkDue(CheckCause cause)
{
    if (m_closing)
        return;
    if (!m_loopRunning) {
        // Start-up's own waiting (the secret store's) processes messages: a check due then
        // waits for the loop.
        if (std::find(m_heldChecks.begin(), m_heldChecks.end(), cause) == m_heldChecks.end())
            m_heldChecks.push_back(cause);
        return;
    }
    if (m_program)
        m_program->checkDue(cause);
}

void WindowSequence::command(window::Command command, bool checked)
{
    switch (command) {
    case window::Command::Show:
        showWindow();
        return;
    case window::Command::Hide:
        hideWindow();
        return;
    case window::Command::Exit:
        close();
        return;
    default:
        if (m_program && !m_closing)
            m_program->run(command, checked);
        return;
    }
}

void WindowSequence::trayClicked()
{
    if (m_frame.state() == WindowState::Shown)
        hideWindow();
    else
        showWindow();
}

void WindowSequence::secondStart()
{
    if (!m_docked)
        m_keepShown = true;
    if (m_loopRunning)
        showWindow();
}

void WindowSequence::trayChanged(bool present)
{
    const bool before = m_hasTray;
    m_hasTray = present;
    m_frame.showTrayIcon(m_docked && !m_closing);
    const bool trayCame = m_docked && !before && present;
    const bool trayWent = m_docked && before && !present;
    if (trayCame && m_frame.state() == WindowState::Minimised) {
        // A window waiting in the task bar goes into the tray, as if docked now.
        const ScreenSize outer = m_frame.outerSize();
        m_frame.hideFrame();
        placeDocked(outer);
    }
    m_frame.showCaptionButtons(!present);
    if (trayWent && m_frame.state() == WindowState::Hidden)
        m_frame.minimiseFrame(); // the tray went, and with it the way to the window: the task bar takes it
}

bool WindowSequence::closeAsked()
{
    if (m_closing)
        return true;
    if (!m_hasTray) {
        // Without a tray the window's own close only sends it to the task bar; the program
        // keeps running until "Выход (Выгрузить)".
        m_frame.minimiseFrame();
        return false;
    }
    return close();
}

void WindowSequence::sessionEnding()
{
    if (m_program && !m_closing)
        m_program->close();
}

void WindowSequence::showWindow()
{
    if (m_closing)
        return;
    if (m_placeAtNextShowing) {
        m_placeAtNextShowing = false;
        m_frame.moveFrame(m_dockedAt);
    }
    m_frame.showFrame();
}

void WindowSequence::hideWindow()
{
    if (m_closing)
        return;
    if (m_hasTray)
        m_frame.hideFrame();
    else
        m_frame.minimiseFrame();
}

bool WindowSequence::close()
{
    if (m_closing)
        return true;
    if (m_program && !m_program->close())
        return false; // the settings were not written: the program keeps running as it was
    m_closing = true;
    m_frame.stopTimers();
    m_frame.showTrayIcon(false);
    m_frame.endMessageLoop();
    return true;
}

void WindowSequence::placeDocked(ScreenSize outer)
{
    m_dockedAt = dockedPosition(m_frame.screenSize(), outer);
    m_frame.moveFrame(m_dockedAt);
    m_placeAtNextShowing = true;
}

} // namespace controller
