#include "gui/win32/MainWindow.h"

#include "controller/ProgramTexts.h"
#include "gui/win32/ControlIds.h"
#include "gui/win32/Theme.h"
#include "gui/win32/WinUi.h"
#include "platform/Log.h"

#include <windowsx.h>

#include <stdexcept>

namespace gui::win32 {

using window::Control;

namespace {

// No WS_CLIPCHILDREN: the group boxes leave their inside to the window's background.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION;
constexpr DWORD kWindowExStyle = WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// A menu of the description: one command ID and one picture per command.
HMENU makeMenu(const window::MenuDescription& described)
{
    HMENU menu = ::CreatePopupMenu();
    UINT position = 0;
    for (const window::MenuItem& entry : described.items) {
        if (entry.separatorBefore)
            ::InsertMenuW(menu, position++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        const window::CommandDescription& command = window::describe(entry.command);
        const std::wstring caption(command.caption.begin(), command.caption.end());
        MENUITEMINFOW item = {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_BITMAP | MIIM_FTYPE | MIIM_DATA;
        item.fType = MFT_STRING;
        item.wID = static_cast<UINT>(window::id(command.id));
        item.dwTypeData = const_cast<wchar_t*>(caption.c_str());
        // The picture is drawn by the theme (WM_MEASUREITEM, WM_DRAWITEM) with its alpha
        // channel, the same icon as on the buttons.
        item.hbmpItem = command.picture == window::Picture::None ? nullptr : HBMMENU_CALLBACK;
        item.dwItemData = static_cast<ULONG_PTR>(command.picture);
        ::InsertMenuItemW(menu, position++, TRUE, &item);
    }
    return menu;
}

} // namespace

MainWindow::MainWindow(const std::u16string& programTitle, bool testMirror)
{
    RegisterWindowClass(kMainWindowClass, &MainWindow::windowProcedure, CS_DBLCLKS);
    const SIZE outer = Controls::outerSize(window::kMainWindow, kWindowStyle, kWindowExStyle);
    m_window = ::CreateWindowExW(kWindowExStyle, kMainWindowClass, wide(controller::designCaption()).c_str(), kWindowStyle,
                                 CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw std::runtime_error("main window: CreateWindowExW failed");
    m_taskbarCreatedMessage = ::RegisterWindowMessageW(L"TaskbarCreated");
    m_controls = std::make_unique<Controls>(window::kMainWindow, m_window);
    m_views = std::make_unique<controller::WindowViews>(*m_controls, static_cast<controller::WindowSurface&>(*this));
    m_trayMenu = makeMenu(window::describe(window::kMainWindow, window::Menu::Tray));
    m_windowMenu = makeMenu(window::describe(window::kMainWindow, window::Menu::Window));
    m_tray = std::make_unique<TrayIcon>(m_window, m_trayMenu, programTitle, testMirror,
                                        [this] { m_sequence.trayClicked(); });
    m_checkTimer = std::make_unique<WindowCheckTimer>(m_window, kCheckTimerId,
                                                      controller::WindowSequence::kFirstCheckInterval.count());
    m_scheduler = std::make_unique<WindowScheduler>(m_window);
    SetDialogWindow(m_window);
    m_sequence.trayChanged(true); // Windows always has its notification area
}

MainWindow::~MainWindow()
{
    SetDialogWindow(nullptr);
    m_tray.reset();
    m_scheduler.reset();
    m_checkTimer.reset();
    if (m_window) {
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
    }
    if (m_trayMenu)
        ::DestroyMenu(m_trayMenu);
    if (m_windowMenu)
        ::DestroyMenu(m_windowMenu);
}

CheckTimer& MainWindow::checkTimer()
{
    return *m_checkTimer;
}

Scheduler& MainWindow::scheduler()
{
    return *m_scheduler;
}

void MainWindow::handleMessage(UINT message, MessageHandler handler)
{
    if (handler)
        m_handlers[message] = std::move(handler);
    else
        m_handlers.erase(message);
}

// ---------------------------------------------------------------------------------------
// Start-up.

void MainWindow::attach(controller::MainController& controller)
{
    m_sequence.attach(controller);
}

void MainWindow::detach()
{
    m_sequence.detach();
}

int MainWindow::runMessageLoop()
{
    m_sequence.loopStarted();
    MSG message = {};
    BOOL result;
    while ((result = ::GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (result == -1)
            break;
        DispatchOne(message);
    }
    return static_cast<int>(message.wParam);
}

// ---------------------------------------------------------------------------------------
// The window as the sequence drives it.

controller::WindowState MainWindow::state() const
{
    if (!::IsWindowVisible(m_window))
        return controller::WindowState::Hidden;
    return ::IsIconic(m_window) ? controller::WindowState::Minimised : controller::WindowState::Shown;
}

controller::ScreenSize MainWindow::outerSize() const
{
    RECT rect = {};
    ::GetWindowRect(m_window, &rect);
    return controller::ScreenSize{rect.right - rect.left, rect.bottom - rect.top};
}

controller::ScreenArea MainWindow::workArea() const
{
    // The primary screen less the taskbar.
    RECT area = {};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return controller::ScreenArea{area.left, area.top, area.right - area.left, area.bottom - area.top};
}

controller::ScreenSize MainWindow::screenSize() const
{
    return controller::ScreenSize{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

void MainWindow::showFrame()
{
    const bool wasShown = ::IsWindowVisible(m_window) != FALSE;
    ::ShowWindow(m_window, ::IsIconic(m_window) ? SW_RESTORE : SW_SHOW);
    // In front of the other always-on-top windows, and the program in the foreground.
    ::SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(m_window);
    // Every showing: the PIN field focused, its whole text selected. A window already shown
    // only comes to the front.
    if (!wasShown)
        m_controls->focus(Control::PinEdit);
}

void MainWindow::hideFrame()
{
    ::ShowWindow(m_window, SW_HIDE);
}

void MainWindow::minimiseFrame()
{
    ::ShowWindow(m_window, SW_MINIMIZE);
}

void MainWindow::moveFrame(controller::ScreenPoint topLeft)
{
    ::SetWindowPos(m_window, nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::showTrayIcon(bool shown)
{
    m_tray->show(shown);
}

void MainWindow::showCaptionButtons(bool)
{
    // With the notification area Windows always has, the caption keeps no buttons.
}

void MainWindow::startCheckTimer()
{
    m_checkTimer->start();
}

void MainWindow::startDockTimer(std::chrono::milliseconds delay)
{
    ::SetTimer(m_window, kDockTimerId, static_cast<UINT>(delay.count()), nullptr);
}

void MainWindow::stopTimers()
{
    m_checkTimer->stop();
    ::KillTimer(m_window, kDockTimerId);
}

void MainWindow::runSoon(std::function<void()> function)
{
    m_scheduler->callLater(std::chrono::milliseconds(0), std::move(function));
}

void MainWindow::endMessageLoop()
{
    ::ShowWindow(m_window, SW_HIDE);
    ::PostQuitMessage(0);
}

// ---------------------------------------------------------------------------------------
// Messages.

LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowObject<MainWindow>(window, message, lParam);
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCCREATE)
        self->m_window = window;
    // A failed close, for one, leaves the window as it is.
    return HandleGuarded("main window", message, [&] { return self->handle(message, wParam, lParam); });
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (const auto handler = m_handlers.find(message); handler != m_handlers.end())
        return handler->second(wParam, lParam);
    // The installer asks the program to end before it replaces it.
    static const UINT exitRequest = ::RegisterWindowMessageW(kExitRequestMessageName);
    if (exitRequest != 0 && message == exitRequest) {
        platform::Log(platform::LogLevel::Info, "exit: asked by another program (the installer)");
        m_sequence.command(window::Command::Exit);
        return 0;
    }
    if (const std::optional<LRESULT> answer =
            Theme::instance().answerLook(m_window, window::kMainWindow, message, wParam, lParam))
        return *answer;
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kCheckTimerId) {
            m_sequence.checkDue(controller::CheckCause::Timer);
        } else if (wParam == kDockTimerId) {
            ::KillTimer(m_window, kDockTimerId); // it ticks once
            m_sequence.dockTimerFired();
        } else {
            m_scheduler->onTimer(wParam);
        }
        return 0;
    case kTrayCallbackMessage:
        if (m_tray)
            m_tray->onCallback(LOWORD(lParam));
        return 0;
    case kShowRequestMessage:
        m_sequence.secondStart();
        return 0;
    case WM_CONTEXTMENU: {
        // Edit fields keep their own edit menu; anywhere else the window's menu.
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (at.x == -1 && at.y == -1) {
            RECT rect = {};
            ::GetWindowRect(m_window, &rect);
            at = POINT{rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
        }
        openWindowMenu(at);
        return 0;
    }
    case WM_CLOSE:
        // Alt+F4 and the system's requests to close: with the tray that Windows always
        // has, the same as "Выход (Выгрузить)".
        m_sequence.closeAsked();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The user logs off: the settings are written as at a close.
        if (wParam)
            m_sequence.sessionEnding();
        return 0;
    case WM_ACTIVATE:
        // Back in the foreground: the keyboard focus where it was (or the PIN field).
        if (LOWORD(wParam) != WA_INACTIVE && !::GetFocus() && m_controls)
            m_controls->focus(Control::PinEdit);
        break;
    default:
        if (message == m_taskbarCreatedMessage && m_taskbarCreatedMessage != 0) {
            // The shell restarted: the icon comes back.
            m_sequence.trayChanged(true);
            return 0;
        }
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

void MainWindow::onCommand(int id, int notification)
{
    const window::ControlDescription* control = window::findControl(id);
    if (control && control->kind == window::Kind::DropDownList) {
        // The user's choice of another item (CB_SETCURSEL by the program sends no note).
        if (notification == CBN_SELCHANGE && control->command != window::Command::None)
            m_sequence.command(control->command);
        return;
    }
    // Buttons report BN_CLICKED (0), menus 0 too; edit and combo notifications are other codes.
    if (notification != BN_CLICKED)
        return;
    if (control && control->command != window::Command::None) {
        // BN_CLICKED comes from the user's click (or BM_CLICK), never from BM_SETCHECK.
        m_sequence.command(control->command, m_controls->checked(control->id));
    } else if (const window::CommandDescription* command = window::findCommand(id)) {
        m_sequence.command(command->id);
    }
}

void MainWindow::openWindowMenu(POINT at)
{
    ::TrackPopupMenuEx(m_windowMenu, TPM_RIGHTBUTTON, at.x, at.y, m_window, nullptr);
}

// ---------------------------------------------------------------------------------------
// What the controller and the modules read from and show in the window.

void MainWindow::setCaption(const std::u16string& text)
{
    ::SetWindowTextW(m_window, wide(text).c_str());
}

void MainWindow::setTrayHint(const std::u16string& text)
{
    m_tray->setHint(text);
}

void MainWindow::setTrayDimmed(bool dimmed)
{
    m_tray->setDimmed(dimmed);
}

void MainWindow::showNotice(const std::u16string& text, int timeoutMs)
{
    m_tray->showNotice(text, timeoutMs);
}

void MainWindow::processEvents()
{
    ProcessPendingMessages();
}

} // namespace gui::win32
