#include "gui/win32/MainWindow.h"

#include "controller/ProgramTexts.h"
#include "gui/win32/ControlIds.h"
#include "gui/win32/Pictures.h"
#include "gui/win32/Theme.h"
#include "gui/win32/WinUi.h"
#include "platform/Log.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>

namespace saldomon::ui {

namespace {

constexpr int kClientWidth = 462;
constexpr int kClientHeight = 213;
constexpr int kFirstCheckInterval = 5000;
constexpr UINT kDockDelay = 500;
// No WS_CLIPCHILDREN: the group boxes leave their inside to the window's background.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION;
constexpr DWORD kWindowExStyle = WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// The group boxes' places: their controls stand relative to them.
constexpr POINT kAccountGroupOrigin = {8, 45};
constexpr POINT kBalanceGroupOrigin = {304, 45};

// The edit fields with the theme's flat border, drawn by the window around them.
constexpr std::array<int, 3> kBorderedEdits = {kLoginEdit, kPasswordEdit, kPinEdit};

// What the shell shows of a text: line breaks as LF (the program's texts keep CR LF and
// lone CRs), cut to the room of the field (with its terminating zero).
std::wstring shownText(const std::u16string& text, size_t room)
{
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            shown.push_back(L'\n');
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            shown.push_back(static_cast<wchar_t>(text[i]));
        }
    }
    if (shown.size() > room - 1)
        shown.resize(room - 1);
    return shown;
}

template <size_t N>
void copyInto(wchar_t (&field)[N], const std::wstring& text)
{
    const size_t count = std::min(text.size(), N - 1);
    std::copy_n(text.data(), count, field);
    field[count] = L'\0';
}

struct MenuEntry {
    int command;
    const wchar_t* caption;
    Picture picture;
};

HMENU makeMenu(std::initializer_list<MenuEntry> entries)
{
    HMENU menu = ::CreatePopupMenu();
    UINT position = 0;
    for (const MenuEntry& entry : entries) {
        MENUITEMINFOW item = {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_BITMAP | MIIM_FTYPE | MIIM_DATA;
        item.fType = MFT_STRING;
        item.wID = static_cast<UINT>(entry.command);
        item.dwTypeData = const_cast<wchar_t*>(entry.caption);
        // The picture is drawn by the window (WM_MEASUREITEM, WM_DRAWITEM) with its alpha
        // channel, the same icon as on the buttons.
        item.hbmpItem = HBMMENU_CALLBACK;
        item.dwItemData = static_cast<ULONG_PTR>(entry.picture);
        ::InsertMenuItemW(menu, position++, TRUE, &item);
    }
    return menu;
}

} // namespace

MainWindow::MainWindow(const std::u16string& programTitle, bool testMirror)
    : m_trayHint(shownText(programTitle, 128)), m_testMirror(testMirror)
{
    Theme& theme = Theme::instance();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &MainWindow::windowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = ProgramIcon(::GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = ProgramIcon(::GetSystemMetrics(SM_CXSMICON));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = theme.windowBrush();
    windowClass.lpszClassName = kMainWindowClass;
    ::RegisterClassExW(&windowClass); // a second registration in the same run fails harmlessly

    RECT frame = {0, 0, theme.scale(kClientWidth), theme.scale(kClientHeight)};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    m_window = ::CreateWindowExW(kWindowExStyle, kMainWindowClass, wide(designCaption()).c_str(), kWindowStyle,
                                 CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw std::runtime_error("main window: CreateWindowExW failed");
    m_taskbarCreatedMessage = ::RegisterWindowMessageW(L"TaskbarCreated");
    createControls();
    createMenus();
    m_checkTimer = std::make_unique<WindowCheckTimer>(m_window, kCheckTimerId, kFirstCheckInterval);
    m_scheduler = std::make_unique<WindowScheduler>(m_window);
    SetDialogWindow(m_window);
}

MainWindow::~MainWindow()
{
    SetDialogWindow(nullptr);
    removeTrayIcon();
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

// ---------------------------------------------------------------------------------------
// Controls and menus.

HWND MainWindow::addControl(const wchar_t* className, const wchar_t* text, DWORD style, int id, int left, int top,
                            int width, int height, int fontPixels, DWORD exStyle)
{
    Theme& theme = Theme::instance();
    HWND control = ::CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                                     theme.scale(left), theme.scale(top), theme.scale(width), theme.scale(height),
                                     m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    if (!control)
        throw std::runtime_error("main window: a control could not be created");
    if (fontPixels > 0)
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(theme.tahoma(fontPixels)), FALSE);
    return control;
}

void MainWindow::fitLabel(int id)
{
    HWND label = child(id);
    const std::wstring text = textOf(id);
    HDC dc = ::GetDC(label);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size = {0, 0};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    ::SetWindowPos(label, nullptr, 0, 0, std::max<LONG>(size.cx, 1), metrics.tmHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The old extent is part of the parent's background.
    RECT rect;
    ::GetWindowRect(label, &rect);
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
    rect.right += Theme::instance().scale(200);
    ::InvalidateRect(m_window, &rect, TRUE);
}

void MainWindow::createControls()
{
    const DWORD button = WS_TABSTOP | BS_OWNERDRAW;
    const DWORD edit = WS_TABSTOP | ES_AUTOHSCROLL;
    const DWORD label = SS_LEFT | SS_NOPREFIX;
    const LONG ax = kAccountGroupOrigin.x, ay = kAccountGroupOrigin.y;
    const LONG bx = kBalanceGroupOrigin.x, by = kBalanceGroupOrigin.y;

    // In tab order (creation order is the order of the dialog keys): the buttons, the login
    // box's fields, the card and payment fields, then the check boxes.
    addControl(WC_BUTTONW, L"Свернуть", button, kHideButton, 304, 8, 106, 25, 11);
    // A picture only; its text names it for screen readers and its tooltip.
    addControl(WC_BUTTONW, L"Выход (Выгрузить)", button, kExitButton, 416, 8, 33, 25, 11);
    addControl(WC_BUTTONW, L"Активировать", button, kActivateCardButton, 304, 135, 145, 25, 11);
    addControl(WC_BUTTONW, L"Получить", button, kClaimPaymentButton, 304, 166, 145, 25, 11);
    // Edit fields inside their flat one-pixel border (drawn by the window).
    addControl(WC_EDITW, L"", edit, kLoginEdit, ax + 55 + 1, ay + 26 + 1, 137 - 2, 20 - 2, 12);
    addControl(WC_EDITW, L"", edit | ES_PASSWORD, kPasswordEdit, ax + 55 + 1, ay + 49 + 1, 136 - 2, 20 - 2, 12);
    ::SendMessageW(child(kPasswordEdit), EM_SETPASSWORDCHAR, L'#', 0);
    addControl(WC_EDITW, L"", edit, kPinEdit, 135 + 1, 136 + 1, 137 - 2, 22 - 2, 13);
    ::SendMessageW(child(kPinEdit), EM_LIMITTEXT, 16, 0);
    // The combo box's height covers its drop-down list; its field is 24 pixels high.
    HWND amounts = addControl(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                              kPromisedAmountBox, 135, 160, 73, 24 + 120, 13);
    for (const wchar_t* amount : {L"2", L"4", L"6", L"8", L"10"})
        ::SendMessageW(amounts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(amount));
    ::SendMessageW(amounts, CB_SETCURSEL, 0, 0);
    {
        RECT field = {};
        ::GetWindowRect(amounts, &field);
        const LRESULT itemHeight = ::SendMessageW(amounts, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        const LONG extra = (field.bottom - field.top) - static_cast<LONG>(itemHeight);
        const LONG wanted = Theme::instance().scale(24) - extra;
        if (itemHeight > 0 && extra > 0 && wanted > 0)
            ::SendMessageW(amounts, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), wanted);
    }
    addControl(WC_BUTTONW, L"Автозапуск программы", WS_TABSTOP | BS_AUTOCHECKBOX, kAutostartBox, 8, 5, 192, 17, 11);
    addControl(WC_BUTTONW, L"Автоматическое обновление программы", WS_TABSTOP | BS_AUTOCHECKBOX, kAutoUpdateBox, 8,
               22, 256, 17, 11);

    // Labels, sized to their text from their top-left corner.
    addControl(WC_STATICW, L"Логин:", label, kLoginLabel, ax + 15, ay + 30, 38, 14, 12);
    addControl(WC_STATICW, L"@", label, kDomainLabel, ax + 198, ay + 29, 58, 14, 12);
    addControl(WC_STATICW, L"Пароль:", label, kPasswordLabel, ax + 8, ay + 52, 45, 14, 12);
    addControl(WC_STATICW, L"0", label, kBalanceLabel, bx + 16, by + 30, 11, 25, 21);
    addControl(WC_STATICW, L"Активация карты", label, kPinLabel, 32, 138, 97, 14, 12);
    addControl(WC_STATICW, L"Обещанный платёж", label, kPromisedPaymentLabel, 17, 165, 114, 14, 12);
    addControl(WC_STATICW, L"Рублей", label, kRoublesLabel, 214, 165, 41, 14, 12);
    for (int id : {kLoginLabel, kDomainLabel, kPasswordLabel, kBalanceLabel, kPinLabel, kPromisedPaymentLabel,
                   kRoublesLabel})
        fitLabel(id);

    // The status bar: one part spanning the bar, the system's status-bar font.
    HWND statusBar = addControl(STATUSCLASSNAMEW, L"", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER,
                                kStatusBar, 0, 194, kClientWidth, 19, 0);
    int parts[] = {-1};
    ::SendMessageW(statusBar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    ::SendMessageW(statusBar, SB_SETBKCOLOR, 0, static_cast<LPARAM>(ThemeColours::kWindow));

    // The group boxes last: below their controls in the Z order, so that those paint over
    // them.
    addControl(WC_BUTTONW, L"Настройки для доступа к личному кабинету Tivanet", BS_GROUPBOX, kAccountGroup, ax, ay,
               286, 85, 11);
    addControl(WC_BUTTONW, L"Баланс", BS_GROUPBOX, kBalanceGroup, bx, by, 146, 84, 11);

    // The exit button's tooltip.
    m_toolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (m_toolTip) {
        TOOLINFOW tool = {};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(child(kExitButton));
        tool.lpszText = const_cast<wchar_t*>(L"Выход (Выгрузить)");
        ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    // Test mirror: hidden copies of the tray hint and the last balloon.
    if (m_testMirror) {
        ::CreateWindowExW(0, WC_STATICW, m_trayHint.c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 1, 1, m_window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTrayHintMirror)),
                          ::GetModuleHandleW(nullptr), nullptr);
        ::CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | SS_NOPREFIX, 0, 0, 1, 1, m_window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNoticeMirror)), ::GetModuleHandleW(nullptr),
                          nullptr);
    }
}

void MainWindow::createMenus()
{
    // The tray icon's menu and the window's context menu: one command ID and one picture
    // per command.
    m_trayMenu = makeMenu({
        {kShowCommand, L"Отобразить", Picture::Show},
        {kHideCommand, L"Скрыть", Picture::Hide},
        {kCheckBalanceCommand, L"Проверить баланс", Picture::Check},
        {kExitCommand, L"Выход (Выгрузить)", Picture::Exit},
    });
    m_windowMenu = makeMenu({
        {kHideCommand, L"Скрыть", Picture::Hide},
        {kCheckBalanceCommand, L"Проверить баланс", Picture::Check},
        {kOpenPortalCommand, L"Зайти в ЛКСП", Picture::Portal},
        {kAboutCommand, L"О программе", Picture::About},
        {kHelpCommand, L"Справка", Picture::Help},
        {kExitCommand, L"Выход (Выгрузить)", Picture::Exit},
    });
}

// ---------------------------------------------------------------------------------------
// Start-up.

void MainWindow::attach(MainController& controller)
{
    m_controller = &controller;
    m_networkUsable = NetworkWatch::usable();
    m_network = std::make_unique<NetworkWatch>(m_window, kNetworkChangedMessage);
    // Both timers count from here.
    m_checkTimer->start();
    ::SetTimer(m_window, kDockTimerId, kDockDelay, nullptr);
    m_dockTimerStarted = ::GetTickCount64();
}

void MainWindow::detach()
{
    m_controller = nullptr;
    m_network.reset();
    m_checkTimer->stop();
    ::KillTimer(m_window, kDockTimerId);
}

POINT MainWindow::centredPosition(const RECT& workArea, SIZE outerSize)
{
    return POINT{workArea.left + (workArea.right - workArea.left - outerSize.cx) / 2,
                 workArea.top + (workArea.bottom - workArea.top - outerSize.cy) / 2};
}

POINT MainWindow::dockedPosition(SIZE screen, SIZE outerSize)
{
    return POINT{screen.cx - outerSize.cx - 20, screen.cy - outerSize.cy - 50};
}

SIZE MainWindow::outerSize() const
{
    RECT rect = {};
    ::GetWindowRect(m_window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

int MainWindow::runMessageLoop()
{
    // Centred in the work area of the primary screen (the screen less the taskbar).
    RECT workArea = {};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0))
        workArea = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    const POINT centre = centredPosition(workArea, outerSize());
    ::SetWindowPos(m_window, HWND_TOPMOST, centre.x, centre.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);

    m_loopRunning = true;
    showWindow();
    // A start-up slower than the half second (the secret store can take a while to answer)
    // still shows the window for half a second before it is docked.
    if (m_dockTickHeld || (!m_docked && ::GetTickCount64() - m_dockTimerStarted >= kDockDelay)) {
        ::SetTimer(m_window, kDockTimerId, kDockDelay, nullptr);
        m_dockTickHeld = false;
    }
    if (m_checkTickHeld) {
        m_checkTickHeld = false;
        ::PostMessageW(m_window, WM_TIMER, kCheckTimerId, 0);
    }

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
// Handlers.

void MainWindow::showWindow()
{
    const bool wasShown = ::IsWindowVisible(m_window) != FALSE;
    ::ShowWindow(m_window, SW_SHOW);
    // In front of the other always-on-top windows, and the program in the foreground.
    ::SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(m_window);
    // Every showing: the PIN field focused, its whole text selected. A window already shown
    // only comes to the front.
    if (!wasShown)
        focusPin();
}

void MainWindow::hideWindow()
{
    ::ShowWindow(m_window, SW_HIDE);
}

void MainWindow::exitProgram()
{
    if (m_closing)
        return;
    if (m_controller && !m_controller->close())
        return; // the settings were not written: the program keeps running
    m_closing = true;
    detach();
    removeTrayIcon();
    ::ShowWindow(m_window, SW_HIDE);
    ::PostQuitMessage(0);
}

void MainWindow::toggleFromTray()
{
    if (::IsWindowVisible(m_window))
        hideWindow();
    else
        showWindow();
}

void MainWindow::dockToTray()
{
    ::KillTimer(m_window, kDockTimerId);
    if (!m_loopRunning) {
        m_dockTickHeld = true;
        return;
    }
    if (m_docked || m_closing)
        return;
    m_docked = true;
    if (!m_keepShown) {
        const SIZE outer = outerSize();
        ::ShowWindow(m_window, SW_HIDE);
        // The primary screen's full size: the taskbar is not subtracted.
        const POINT docked =
            dockedPosition(SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}, outer);
        ::SetWindowPos(m_window, nullptr, docked.x, docked.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_controller)
        m_controller->showAutostartState();
    addTrayIcon();
}

void MainWindow::bringForward()
{
    if (!m_docked)
        m_keepShown = true;
    if (m_loopRunning && !m_closing)
        showWindow();
}

void MainWindow::onCheckTick()
{
    if (!m_loopRunning) {
        m_checkTickHeld = true; // a tick inside start-up's own waiting runs once the loop starts
        return;
    }
    if (m_controller)
        m_controller->onCheckTick();
}

// ---------------------------------------------------------------------------------------
// The tray icon.

void MainWindow::addTrayIcon()
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_window;
    data.uID = kTrayIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = m_balanceStale ? DimmedProgramIcon(::GetSystemMetrics(SM_CXSMICON))
                                : ProgramIcon(::GetSystemMetrics(SM_CXSMICON));
    copyInto(data.szTip, m_trayHint);
    if (m_trayIconAdded)
        ::Shell_NotifyIconW(NIM_DELETE, &data);
    m_trayIconAdded = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (!m_trayIconAdded)
        platform::LogWarning("tray icon: Shell_NotifyIconW refused the icon");
}

void MainWindow::removeTrayIcon()
{
    if (!m_trayIconAdded)
        return;
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_window;
    data.uID = kTrayIconId;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    m_trayIconAdded = false;
}

void MainWindow::updateTrayHint()
{
    if (m_testMirror)
        ::SetWindowTextW(child(kTrayHintMirror), m_trayHint.c_str());
    if (!m_trayIconAdded)
        return;
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_window;
    data.uID = kTrayIconId;
    data.uFlags = NIF_TIP;
    copyInto(data.szTip, m_trayHint);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void MainWindow::onTrayCallback(UINT mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONDBLCLK:
        // A double click is one click: its second release does not toggle again.
        m_doubleClickSeen = true;
        break;
    case WM_LBUTTONUP:
        if (m_doubleClickSeen) {
            m_doubleClickSeen = false;
            break;
        }
        toggleFromTray();
        break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        openTrayMenu();
        break;
    default:
        break;
    }
}

void MainWindow::openTrayMenu()
{
    POINT at = {};
    ::GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only while the program is in the
    // foreground.
    ::SetForegroundWindow(m_window);
    ::TrackPopupMenuEx(m_trayMenu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_RIGHTALIGN, at.x, at.y, m_window,
                       nullptr);
    ::PostMessageW(m_window, WM_NULL, 0, 0);
}

void MainWindow::openWindowMenu(POINT at)
{
    ::TrackPopupMenuEx(m_windowMenu, TPM_RIGHTBUTTON, at.x, at.y, m_window, nullptr);
}

// ---------------------------------------------------------------------------------------
// Messages.

LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // No exception may cross the system's frames back to the message loop (the 32-bit
    // build's unwinder cannot pass them and would end the program): the commands report
    // their own failures, anything else is logged here.
    try {
        return self->handle(message, wParam, lParam);
    } catch (const std::exception& failure) {
        platform::LogError(std::string("main window: message ") + std::to_string(message) + ": " + failure.what());
    } catch (...) {
        platform::LogError("main window: message " + std::to_string(message) + ": unknown failure");
    }
    return 0; // taken as handled: a failed close, for one, leaves the window as it is
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kCheckTimerId)
            onCheckTick();
        else if (wParam == kDockTimerId)
            dockToTray();
        else
            m_scheduler->onTimer(wParam);
        return 0;
    case kTrayCallbackMessage:
        onTrayCallback(LOWORD(lParam));
        return 0;
    case kShowRequestMessage:
        bringForward();
        return 0;
    case WM_POWERBROADCAST:
        onPowerBroadcast(wParam);
        return TRUE;
    case kNetworkChangedMessage:
        onNetworkChanged();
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
        // Alt+F4 and the system's requests to close: the same as "Выход (Выгрузить)".
        exitProgram();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // The user logs off: the settings are written as at a close.
        if (wParam && m_controller && !m_closing)
            m_controller->close();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(m_window, &paint);
        paintEditBorders(dc);
        ::EndPaint(m_window, &paint);
        return 0;
    }
    case WM_MEASUREITEM: {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item.CtlType != ODT_MENU)
            break;
        const SIZE size = PictureSize(static_cast<Picture>(item.itemData));
        item.itemWidth = static_cast<UINT>(size.cx);
        item.itemHeight = static_cast<UINT>(size.cy);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlType == ODT_MENU) {
            // A menu item's picture, in the room WM_MEASUREITEM asked for.
            const Picture picture = static_cast<Picture>(item.itemData);
            const SIZE size = PictureSize(picture);
            const int top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - size.cy) / 2;
            ::DrawIconEx(item.hDC, item.rcItem.left, top, PictureIcon(picture), size.cx, size.cy, 0, nullptr,
                         DI_NORMAL);
            return TRUE;
        }
        if (item.CtlType != ODT_BUTTON)
            break;
        HICON picture = nullptr;
        Picture kind = Picture::Hide;
        if (item.CtlID == kHideButton) {
            kind = Picture::Hide;
            picture = PictureIcon(kind);
        } else if (item.CtlID == kExitButton) {
            kind = Picture::Exit;
            picture = PictureIcon(kind);
        }
        const SIZE size = PictureSize(kind);
        // The exit button shows its picture only: its text names it for screen readers.
        Theme::instance().drawButton(item, picture, size.cx, size.cy, item.CtlID != kExitButton);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
        return colourControl(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_ACTIVATE:
        // Back in the foreground: the keyboard focus where it was (or the PIN field).
        if (LOWORD(wParam) != WA_INACTIVE && !::GetFocus())
            focusPin();
        break;
    default:
        if (message == m_taskbarCreatedMessage && m_taskbarCreatedMessage != 0) {
            // The shell restarted: the icon comes back.
            if (m_trayIconAdded) {
                m_trayIconAdded = false;
                addTrayIcon();
            }
            return 0;
        }
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

void MainWindow::onCommand(int id, int notification)
{
    // Buttons report BN_CLICKED (0), menus 0 too; edit and combo notifications are other codes.
    switch (id) {
    case kLoginEdit:
    case kPasswordEdit:
    case kPinEdit:
        if (notification == EN_SETFOCUS || notification == EN_KILLFOCUS) {
            RECT border = editBorderRect(id);
            ::InvalidateRect(m_window, &border, TRUE);
        }
        return;
    default:
        break;
    }
    if (notification != BN_CLICKED)
        return;
    switch (id) {
    case kShowCommand:
        showWindow();
        break;
    case kHideCommand:
    case kHideButton:
        hideWindow();
        break;
    case kExitCommand:
    case kExitButton:
        exitProgram();
        break;
    default:
        onControllerCommand(id);
        break;
    }
}

// The commands the controller carries out (none before it is attached or after the close).
void MainWindow::onControllerCommand(int id)
{
    if (!m_controller)
        return;
    switch (id) {
    case kCheckBalanceCommand: m_controller->checkBalanceNow(); break;
    case kOpenPortalCommand: m_controller->openPortalInBrowser(); break;
    case kAboutCommand: m_controller->showAbout(); break;
    case kHelpCommand: m_controller->showHelp(); break;
    case kActivateCardButton: m_controller->activateCard(); break;
    case kClaimPaymentButton: m_controller->claimPromisedPayment(); break;
    case kAutostartBox:
        // BN_CLICKED comes from the user's click (or BM_CLICK), never from BM_SETCHECK.
        m_controller->setAutostart(::SendMessageW(child(kAutostartBox), BM_GETCHECK, 0, 0) == BST_CHECKED);
        break;
    default:
        break;
    }
}

RECT MainWindow::editBorderRect(int id) const
{
    RECT rect = {};
    ::GetWindowRect(child(id), &rect);
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
    ::InflateRect(&rect, 1, 1);
    return rect;
}

void MainWindow::paintEditBorders(HDC dc)
{
    const Theme& theme = Theme::instance();
    HWND focus = ::GetFocus();
    for (int id : kBorderedEdits)
        theme.drawEditBorder(dc, editBorderRect(id), focus == child(id));
    // A quiet line above the status bar.
    RECT bar = {};
    ::GetWindowRect(child(kStatusBar), &bar);
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&bar), 2);
    RECT line = {bar.left, bar.top - 1, bar.right, bar.top};
    ::SetBkColor(dc, ThemeColours::kStatusLine);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
}

LRESULT MainWindow::colourControl(UINT message, HDC dc, HWND control)
{
    const Theme& theme = Theme::instance();
    ::SetTextColor(dc, ::IsWindowEnabled(control) ? ThemeColours::kInk : ThemeColours::kFaded);
    wchar_t className[32] = {};
    ::GetClassNameW(control, className, 32);
    const bool isEdit = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX
        || ::lstrcmpiW(className, WC_EDITW) == 0;
    if (isEdit) {
        const bool enabled = ::IsWindowEnabled(control) && message != WM_CTLCOLORSTATIC;
        ::SetBkColor(dc, enabled ? ThemeColours::kBase : ThemeColours::kDisabledBase);
        return reinterpret_cast<LRESULT>(enabled ? theme.baseBrush() : theme.disabledBaseBrush());
    }
    ::SetBkColor(dc, ThemeColours::kWindow);
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(theme.windowBrush());
}

// ---------------------------------------------------------------------------------------
// What the controller and the modules read from and show in the window.

std::wstring MainWindow::textOf(int id) const
{
    HWND control = child(id);
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

void MainWindow::setStatus(const std::u16string& text)
{
    m_status = wide(text);
    ::SendMessageW(child(kStatusBar), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(m_status.c_str()));
}

std::u16string MainWindow::status() const
{
    return fromWide(m_status);
}

void MainWindow::processEvents()
{
    ProcessPendingMessages();
}

std::u16string MainWindow::login() const
{
    return fromWide(textOf(kLoginEdit));
}

std::u16string MainWindow::password() const
{
    return fromWide(textOf(kPasswordEdit));
}

bool MainWindow::autoUpdateChecked() const
{
    return ::SendMessageW(child(kAutoUpdateBox), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::setBalanceLabel(const std::u16string& text)
{
    ::SetWindowTextW(child(kBalanceLabel), wide(text).c_str());
    fitLabel(kBalanceLabel); // the balance label sizes itself to its text
}

void MainWindow::setTrayHint(const std::u16string& text)
{
    m_trayHint = shownText(text, 128);
    updateTrayHint();
}

void MainWindow::setBalanceStale(bool stale)
{
    if (stale == m_balanceStale)
        return;
    m_balanceStale = stale;
    if (!m_trayIconAdded)
        return;
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_window;
    data.uID = kTrayIconId;
    data.uFlags = NIF_ICON;
    const int side = ::GetSystemMetrics(SM_CXSMICON);
    data.hIcon = stale ? DimmedProgramIcon(side) : ProgramIcon(side);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void MainWindow::onPowerBroadcast(WPARAM event)
{
    if (!m_controller)
        return;
    if (event == PBT_APMSUSPEND) {
        platform::Log(platform::LogLevel::Info, "power: the system goes to sleep");
        m_controller->onSleep();
    } else if (event == PBT_APMRESUMEAUTOMATIC || event == PBT_APMRESUMESUSPEND) {
        platform::Log(platform::LogLevel::Info, "power: the system woke from sleep");
        m_networkUsable = NetworkWatch::usable();
        m_controller->onResume(m_networkUsable);
    }
}

void MainWindow::onNetworkChanged()
{
    if (m_network)
        m_network->rearm();
    const bool usable = NetworkWatch::usable();
    const bool reconnected = usable && !m_networkUsable;
    m_networkUsable = usable;
    if (reconnected && m_controller) {
        platform::Log(platform::LogLevel::Info, "network: connected again");
        m_controller->onNetworkUp();
    }
}

void MainWindow::showNotice(const std::u16string& text, int timeoutMs)
{
    // The tray icon's balloon: no title, no icon.
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_window;
    data.uID = kTrayIconId;
    data.uFlags = NIF_INFO;
    const std::wstring shown = shownText(text, 256);
    copyInto(data.szInfo, shown);
    data.szInfoTitle[0] = L'\0';
    data.dwInfoFlags = NIIF_NONE;
    data.uTimeout = static_cast<UINT>(std::max(timeoutMs, 0));
    if (m_testMirror)
        ::SetWindowTextW(child(kNoticeMirror), shown.c_str());
    if (!m_trayIconAdded || !::Shell_NotifyIconW(NIM_MODIFY, &data))
        platform::LogWarning("notice: the tray icon could not show the balloon");
}

void MainWindow::setLogin(const std::u16string& text)
{
    ::SetWindowTextW(child(kLoginEdit), wide(text).c_str());
}

void MainWindow::setPassword(const std::u16string& text)
{
    ::SetWindowTextW(child(kPasswordEdit), wide(text).c_str());
}

bool MainWindow::autoUpdate() const
{
    return autoUpdateChecked();
}

void MainWindow::setAutoUpdate(bool checked)
{
    ::SendMessageW(child(kAutoUpdateBox), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::u16string MainWindow::pinText() const
{
    return fromWide(textOf(kPinEdit));
}

std::u16string MainWindow::amountText() const
{
    return fromWide(textOf(kPromisedAmountBox));
}

void MainWindow::setButtonEnabled(Button button, bool enabled)
{
    ::EnableWindow(child(button == Button::ActivateCard ? kActivateCardButton : kClaimPaymentButton),
                   enabled ? TRUE : FALSE);
}

void MainWindow::focusPin()
{
    HWND pin = child(kPinEdit);
    ::SetFocus(pin);
    ::SendMessageW(pin, EM_SETSEL, 0, -1);
}

void MainWindow::setCaption(const std::u16string& text)
{
    ::SetWindowTextW(m_window, wide(text).c_str());
}

void MainWindow::setDomainText(const std::u16string& text)
{
    ::SetWindowTextW(child(kDomainLabel), wide(text).c_str());
    fitLabel(kDomainLabel);
}

void MainWindow::setAutostartMark(bool checked)
{
    // BM_SETCHECK sends no BN_CLICKED: the box's click handler does not run.
    ::SendMessageW(child(kAutostartBox), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::disableSelfUpdate(const std::u16string& hint)
{
    HWND box = child(kAutoUpdateBox);
    ::SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    ::EnableWindow(box, FALSE);
    // A disabled control gets no mouse messages: the hint is a tool of the window over the
    // box's rectangle.
    m_disabledBoxHint = wide(hint);
    if (!m_toolTip)
        return;
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = kAutoUpdateBox;
    ::GetWindowRect(box, &tool.rect);
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&tool.rect), 2);
    tool.lpszText = m_disabledBoxHint.data();
    ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

} // namespace saldomon::ui
