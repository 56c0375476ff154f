#pragma once
// The main window on Win32: the controls and menus of the window description
// (window/WindowDescription.h) as child windows and popup menus (each control's child ID
// and each command's WM_COMMAND ID as described), the tray icon (Shell_NotifyIconW), the
// check and dock timers (SetTimer). It draws and talks to the system; what the window does
// when (start-up, docking, closing) is the window sequence's (controller/WindowSequence.h),
// and every command is the controller's.
//
// The window: a fixed single border with a caption and no caption buttons or system menu,
// always on top, its client area and controls at their design places scaled by the
// system's DPI. A left click on the tray icon shows or hides the window, a right click
// opens the tray menu, a right click on the window (but in the edit fields) the window's
// menu.

#include "controller/MainController.h"
#include "controller/WindowSequence.h"
#include "controller/WindowViews.h"
#include "window/WindowDescription.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gui/win32/HistoryWindow.h"
#include "gui/win32/NetworkWatch.h"

#include <windows.h>

namespace gui::win32 {

class WindowCheckTimer;
class WindowScheduler;

class MainWindow : private controller::ControlSurface, private controller::WindowFrame, private controller::HistoryWindowOpener {
public:
    // Creates the window (not shown), every control, both menus and the timers (stopped).
    // The tray hint is programTitle until the program sets one. testMirror: hidden controls
    // copy the tray hint and the last balloon's text (kTrayHintMirror, kNoticeMirror).
    MainWindow(const std::u16string& programTitle, bool testMirror);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return m_window; }
    CheckTimer& checkTimer();
    Scheduler& scheduler();
    controller::WindowSequence& sequence() { return m_sequence; }
    // What the controller reads from and shows in the window.
    controller::WindowViews& views() { return m_views; }

    // Binds the controller and starts both timers: they count from here, their ticks
    // handled once runMessageLoop() has shown the window.
    void attach(controller::MainController& controller);
    // The controller is going: commands and ticks do nothing from now on.
    void detach();
    // Start-up step 5: shows the window centred, lets the timers' ticks through and runs
    // the message loop until the program ends. Returns the program's exit code.
    int runMessageLoop();

    // What opens the history window for the controller ("История баланса...") and tells it
    // of each check.
    controller::HistoryWindowOpener& historyWindows() { return *this; }

    // The tray hint as handed to the shell.
    const std::wstring& trayHint() const { return m_trayHint; }
    bool trayIconShown() const { return m_trayIconAdded; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void createControl(const window::ControlDescription& described);
    void createTestMirror();
    void createMenus();
    HWND child(int id) const { return ::GetDlgItem(m_window, id); }
    HWND child(window::Control id) const { return child(window::id(id)); }
    // A child control at a place in design pixels (scaled), with its character height in
    // design pixels (0: the control's own font).
    HWND addControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, const window::Rect& place,
                    int fontPixels);
    // A label sized to its text from its top-left corner.
    void fitLabel(window::Control id);
    void onCommand(int id, int notification);
    void onTrayCallback(UINT mouseMessage);
    void openTrayMenu();
    void openWindowMenu(POINT at);
    void paintEditBorders(HDC dc);
    RECT editBorderRect(int id) const;
    LRESULT colourControl(UINT message, HDC dc, HWND control);
    void addTrayIcon();
    void removeTrayIcon();
    void updateTrayHint();
    std::wstring textOf(window::Control id) const;

    // ControlSurface
    std::u16string text(window::Control id) const override;
    void setText(window::Control id, const std::u16string& text) override;
    bool checked(window::Control id) const override;
    void setChecked(window::Control id, bool checked) override;
    void enable(window::Control id, bool enabled) override;
    void focus(window::Control id) override;
    void setHint(window::Control id, const std::u16string& hint) override;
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
    HMENU m_trayMenu = nullptr;
    HMENU m_windowMenu = nullptr;
    HWND m_toolTip = nullptr;
    std::unique_ptr<WindowCheckTimer> m_checkTimer;
    std::unique_ptr<WindowScheduler> m_scheduler;
    controller::MainController* m_controller = nullptr; // sleep and network go to it
    controller::WindowSequence m_sequence{*this};
    controller::WindowViews m_views{*this};
    std::wstring m_trayHint;
    std::map<int, std::wstring> m_controlHints; // the hints' texts, kept while shown
    std::wstring m_status;
    UINT m_taskbarCreatedMessage = 0;
    bool m_testMirror = false;
    bool m_trayIconAdded = false;
    bool m_balanceStale = false; // the tray icon dimmed
    // Sleep and network for the balance check.
    void onPowerBroadcast(WPARAM event);
    void onNetworkChanged();
    std::unique_ptr<NetworkWatch> m_network;
    bool m_networkUsable = true;
    bool m_doubleClickSeen = false;
    // HistoryWindowOpener: one window at a time, made by the controller's browser; it goes
    // before the controller does (detach).
    void showHistory() override;
    void historyChanged() override;
    std::unique_ptr<HistoryWindow> m_history; // while open
};

} // namespace gui::win32
