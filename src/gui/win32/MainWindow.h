#pragma once
// The main window on Win32: every control with its fixed ID (win/ControlIds.h), both popup
// menus sharing one command ID per command, the tray icon (Shell_NotifyIconW), the check and
// dock timers (SetTimer), docking and placement. It shows what the controller and the
// modules report and hands the controller what the user does; every decision is the
// controller's.
//
// The window: client area 462 x 213 design pixels scaled by the system's DPI, a fixed
// single border with a caption and no caption buttons or system menu, always on top. It
// stands centred in the primary screen's work area at start; the dock timer's tick hides it,
// docks its outer frame 20 pixels from the right and 50 from the bottom edge of the primary
// screen's full area and shows the tray icon. A left click on the icon shows or hides the
// window, a right click opens the tray menu, a right click on the window (but in the edit
// fields) the window's menu.

#include "controller/MainController.h"

#include <cstdint>
#include <memory>
#include <string>
#include "gui/win32/NetworkWatch.h"

#include <windows.h>

namespace saldomon::ui {

class WindowCheckTimer;
class WindowScheduler;

class MainWindow : public StatusLine,
                   public BalanceView,
                   public SettingsView,
                   public OperationsView,
                   public MainView {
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

    // Binds the controller and starts both timers: they count from here, their ticks
    // handled once runMessageLoop() has shown the window.
    void attach(MainController& controller);
    // The controller is going: commands and ticks do nothing from now on.
    void detach();
    // Start-up step 5: shows the window centred in the primary screen's work area, lets the
    // timers' ticks through and runs the message loop until the program ends. Returns the
    // program's exit code.
    int runMessageLoop();

    // Where the window stands: its outer frame centred in a work area at start, then docked
    // 20 pixels from the right and 50 from the bottom edge of the screen's full size.
    static POINT centredPosition(const RECT& workArea, SIZE outerSize);
    static POINT dockedPosition(SIZE screen, SIZE outerSize);

    // Handlers of the window's own commands.
    // Shows the window and makes the program the foreground application; the window comes
    // to the front of the other always-on-top windows.
    void showWindow();
    void hideWindow();
    // Closes the window: the program ends once the controller has written the settings;
    // when they could not be written it keeps running as it was.
    void exitProgram();
    // A left click on the tray icon: hides a visible window, shows a hidden one.
    void toggleFromTray();
    // The dock timer's tick: hides and docks the window, the autostart mark, the tray icon.
    void dockToTray();
    // A second start asked for the window: shown and to the front, and a start-up placement
    // still to come leaves it shown.
    void bringForward();
    // The check timer's tick.
    void onCheckTick();

    // StatusLine
    void setStatus(const std::u16string& text) override;
    std::u16string status() const override;
    void processEvents() override;
    // BalanceView and SettingsView
    std::u16string login() const override;
    std::u16string password() const override;
    bool autoUpdateChecked() const override;
    void setBalanceLabel(const std::u16string& text) override;
    void setTrayHint(const std::u16string& text) override;
    void setBalanceStale(bool stale) override;
    void showNotice(const std::u16string& text, int timeoutMs) override;
    void setLogin(const std::u16string& text) override;
    void setPassword(const std::u16string& text) override;
    bool autoUpdate() const override;
    void setAutoUpdate(bool checked) override;
    // OperationsView
    std::u16string pinText() const override;
    std::u16string amountText() const override;
    void setButtonEnabled(Button button, bool enabled) override;
    void focusPin() override;
    // MainView
    void setCaption(const std::u16string& text) override;
    void setDomainText(const std::u16string& text) override;
    void setAutostartMark(bool checked) override;
    void disableSelfUpdate(const std::u16string& hint) override;

    // The tray hint as handed to the shell.
    const std::wstring& trayHint() const { return m_trayHint; }
    bool trayIconShown() const { return m_trayIconAdded; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void createMenus();
    HWND child(int id) const { return ::GetDlgItem(m_window, id); }
    // A child control at its design place (scaled), with its character height in design
    // pixels (0: the control's own font).
    HWND addControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, int left, int top, int width,
                    int height, int fontPixels, DWORD exStyle = 0);
    // A label sized to its text from its top-left corner.
    void fitLabel(int id);
    void onCommand(int id, int notification);
    void onControllerCommand(int id);
    void onTrayCallback(UINT mouseMessage);
    void openTrayMenu();
    void openWindowMenu(POINT at);
    void paintEditBorders(HDC dc);
    RECT editBorderRect(int id) const;
    LRESULT colourControl(UINT message, HDC dc, HWND control);
    void addTrayIcon();
    void removeTrayIcon();
    void updateTrayHint();
    std::wstring textOf(int id) const;
    SIZE outerSize() const;

    HWND m_window = nullptr;
    HMENU m_trayMenu = nullptr;
    HMENU m_windowMenu = nullptr;
    HWND m_toolTip = nullptr;
    std::unique_ptr<WindowCheckTimer> m_checkTimer;
    std::unique_ptr<WindowScheduler> m_scheduler;
    MainController* m_controller = nullptr;
    std::wstring m_trayHint;
    std::wstring m_disabledBoxHint; // the auto-update box's hint while it is disabled
    std::wstring m_status;
    UINT m_taskbarCreatedMessage = 0;
    bool m_testMirror = false;

    ULONGLONG m_dockTimerStarted = 0;
    bool m_loopRunning = false;
    bool m_checkTickHeld = false;
    bool m_dockTickHeld = false;
    bool m_closing = false;
    bool m_docked = false;
    bool m_keepShown = false;
    bool m_trayIconAdded = false;
    bool m_balanceStale = false; // the tray icon dimmed
    // Sleep and network for the balance check.
    void onPowerBroadcast(WPARAM event);
    void onNetworkChanged();
    std::unique_ptr<NetworkWatch> m_network;
    bool m_networkUsable = true;
    bool m_doubleClickSeen = false;
};

} // namespace saldomon::ui
