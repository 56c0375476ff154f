#pragma once
// The main window on Win32: the controls of window::kMainWindow as the front end makes every
// window's (Controls.h), the description's menus as popup menus (each command's WM_COMMAND
// ID as described), the icon in the notification area (TrayIcon.h), the check and dock
// timers (SetTimer) and the window's message dispatch; its painting is the theme's
// (Theme.h). It draws and talks to the system; what the window does when (start-up,
// docking, closing) is the window sequence's (controller/WindowSequence.h), and every
// command is the controller's.
//
// The window: a fixed single border with a caption and no caption buttons or system menu,
// always on top, its client area and controls at their design places scaled by the
// system's DPI. A left click on the tray icon shows or hides the window, a right click
// opens the tray menu, a right click on the window (but in the edit fields) the window's
// menu.

#include "controller/MainController.h"
#include "controller/WindowSequence.h"
#include "controller/WindowViews.h"
#include "gui/win32/Controls.h"
#include "gui/win32/TrayIcon.h"
#include "window/WindowDescription.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <windows.h>

namespace gui::win32 {

class WindowCheckTimer;
class WindowScheduler;

class MainWindow : private controller::WindowSurface, private controller::WindowFrame {
public:
    // Creates the window (not shown), every control, both menus, the tray icon (not added)
    // and the timers (stopped). The tray hint is programTitle until the program sets one.
    // testMirror: hidden controls copy the tray hint and the last balloon's text.
    MainWindow(const std::u16string& programTitle, bool testMirror);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return m_window; }
    CheckTimer& checkTimer();
    Scheduler& scheduler();
    controller::WindowSequence& sequence() { return m_sequence; }
    // What the controller reads from and shows in the window.
    controller::WindowViews& views() { return *m_views; }
    // The icon in the notification area.
    const TrayIcon& tray() const { return *m_tray; }

    // Binds the controller and starts both timers: they count from here, their ticks
    // handled once runMessageLoop() has shown the window.
    void attach(controller::MainController& controller);
    // The controller is going: commands and ticks do nothing from now on.
    void detach();
    // Start-up step 5: shows the window centred, lets the timers' ticks through and runs
    // the message loop until the program ends. Returns the program's exit code.
    int runMessageLoop();

    // Another part's handling of a message the window gets (the system's events); null
    // hands it back to the window.
    using MessageHandler = std::function<LRESULT(WPARAM wParam, LPARAM lParam)>;
    void handleMessage(UINT message, MessageHandler handler);

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void onCommand(int id, int notification);
    void openWindowMenu(POINT at);

    // WindowSurface
    void setCaption(const std::u16string& text) override;
    void setTrayHint(const std::u16string& text) override;
    void setTrayDimmed(bool dimmed) override;
    void showNotice(const std::u16string& text, int timeoutMs) override;
    void processEvents() override;

    // WindowFrame
    controller::WindowState state() const override;
    controller::ScreenSize outerSize() const override;
    controller::ScreenArea workArea() const override;
    controller::ScreenSize screenSize() const override;
    void showFrame() override;
    void hideFrame() override;
    void minimiseFrame() override;
    void moveFrame(controller::ScreenPoint topLeft) override;
    void showTrayIcon(bool shown) override;
    void showCaptionButtons(bool shown) override;
    void startCheckTimer() override;
    void startDockTimer(std::chrono::milliseconds delay) override;
    void stopTimers() override;
    void runSoon(std::function<void()> function) override;
    void endMessageLoop() override;

    HWND m_window = nullptr;
    std::unique_ptr<Controls> m_controls;
    HMENU m_trayMenu = nullptr;
    HMENU m_windowMenu = nullptr;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<WindowCheckTimer> m_checkTimer;
    std::unique_ptr<WindowScheduler> m_scheduler;
    std::map<UINT, MessageHandler> m_handlers;
    controller::WindowSequence m_sequence{*this};
    std::unique_ptr<controller::WindowViews> m_views;
    UINT m_taskbarCreatedMessage = 0;
};

} // namespace gui::win32
