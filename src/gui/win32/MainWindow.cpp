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
#include <stdexcept>

namespace gui::win32 {

using window::Control;

namespace {

// No WS_CLIPCHILDREN: the group boxes leave their inside to the window's background.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION;
constexpr DWORD kWindowExStyle = WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// The edit fields with the theme's flat border, drawn by the window around them.
bool isBordered(const window::ControlDescription& control)
{
    return control.kind == window::Kind::Edit || control.kind == window::Kind::PasswordEdit;
}

// The description's texts.
std::wstring wideOf(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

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


HMENU makeMenu(const window::MenuDescription& described)
{
    HMENU menu = ::CreatePopupMenu();
    UINT position = 0;
    for (const window::MenuItem& entry : described.items) {
        if (entry.separatorBefore)
            ::InsertMenuW(menu, position++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        const window::CommandDescription& command = window::describe(entry.command);
        const std::wstring caption = wideOf(command.caption);
        MENUITEMINFOW item = {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_BITMAP | MIIM_FTYPE | MIIM_DATA;
        item.fType = MFT_STRING;
        item.wID = static_cast<UINT>(window::id(command.id));
        item.dwTypeData = const_cast<wchar_t*>(caption.c_str());
        // The picture is drawn by the window (WM_MEASUREITEM, WM_DRAWITEM) with its alpha
        // channel, the same icon as on the buttons.
        item.hbmpItem = command.picture == Picture::None ? nullptr : HBMMENU_CALLBACK;
        item.dwItemData = static_cast<ULONG_PTR>(command.picture);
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

    const window::Size client = window::kMainWindow.client;
    RECT frame = {0, 0, theme.scale(client.width), theme.scale(client.height)};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    m_window = ::CreateWindowExW(kWindowExStyle, kMainWindowClass, wide(controller::designCaption()).c_str(), kWindowStyle,
                                 CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw std::runtime_error("main window: CreateWindowExW failed");
    m_taskbarCreatedMessage = ::RegisterWindowMessageW(L"TaskbarCreated");
    createControls();
    createMenus();
    m_checkTimer = std::make_unique<WindowCheckTimer>(m_window, kCheckTimerId,
                                                      controller::WindowSequence::kFirstCheckInterval.count());
    m_scheduler = std::make_unique<WindowScheduler>(m_window);
    SetDialogWindow(m_window);
    m_sequence.trayChanged(true); // Windows always has its notification area
}

MainWindow::~MainWindow()
{
    m_history.reset();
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

HWND MainWindow::addControl(const wchar_t* className, const wchar_t* text, DWORD style, int id,
                            const window::Rect& place, int fontPixels)
{
    Theme& theme = Theme::instance();
    HWND control = ::CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                                     theme.scale(place.left), theme.scale(place.top), theme.scale(place.width),
                                     theme.scale(place.height), m_window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                     nullptr);
    if (!control)
        throw std::runtime_error("main window: a control could not be created");
    if (fontPixels > 0)
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(theme.tahoma(fontPixels)), FALSE);
    return control;
}

void MainWindow::fitLabel(Control id)
{
    HWND label = child(id);
    const SIZE size =
        Theme::textExtent(reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)), textOf(id));
    ::SetWindowPos(label, nullptr, 0, 0, std::max<LONG>(size.cx, 1), size.cy,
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
    // Every control is a child of the window, a group box's at its place in the group. The
    // creation order is the order of the dialog keys (Tab) and of the painting: the controls
    // that take the focus in tab order, then the others, the group boxes last, below their
    // controls in the Z order so that those paint over them.
    const window::WindowDescription& design = window::kMainWindow;
    for (const window::ControlDescription* described : window::tabOrder(design))
        createControl(*described);
    for (const window::ControlDescription& described : design.controls)
        if (described.tab < 0 && described.kind != window::Kind::GroupBox)
            createControl(described);
    for (const window::ControlDescription& described : design.controls)
        if (described.kind == window::Kind::GroupBox)
            createControl(described);
    if (m_testMirror)
        createTestMirror();
}

void MainWindow::createControl(const window::ControlDescription& described)
{
    const int id = window::id(described.id);
    const std::wstring caption = wideOf(described.caption);
    const DWORD tabStop = described.tab >= 0 ? WS_TABSTOP : 0;
    window::Rect place = window::placeInWindow(described);
    switch (described.kind) {
    case window::Kind::CheckBox:
        addControl(WC_BUTTONW, caption.c_str(), tabStop | BS_AUTOCHECKBOX, id, place, described.fontPixels);
        break;
    case window::Kind::RadioButton:
        addControl(WC_BUTTONW, caption.c_str(), tabStop | BS_AUTORADIOBUTTON, id, place, described.fontPixels);
        break;
    case window::Kind::Chart:
        throw std::logic_error("main window: a chart belongs in the history window");
    case window::Kind::Button: {
        // Drawn by the theme (WM_DRAWITEM); a picture-only button's text names it for screen
        // readers and its tooltip.
        HWND button = addControl(WC_BUTTONW, caption.c_str(), tabStop | BS_OWNERDRAW, id, place, described.fontPixels);
        if (described.pictureOnly) {
            if (!m_toolTip)
                m_toolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window,
                                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
            TOOLINFOW tool = {};
            tool.cbSize = sizeof(tool);
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = m_window;
            tool.uId = reinterpret_cast<UINT_PTR>(button);
            tool.lpszText = const_cast<wchar_t*>(caption.c_str());
            if (m_toolTip)
                ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        break;
    }
    case window::Kind::GroupBox:
        addControl(WC_BUTTONW, caption.c_str(), BS_GROUPBOX, id, place, described.fontPixels);
        break;
    case window::Kind::Label:
        addControl(WC_STATICW, caption.c_str(), SS_LEFT | SS_NOPREFIX, id, place, described.fontPixels);
        if (described.sizesToText)
            fitLabel(described.id);
        break;
    case window::Kind::Edit:
    case window::Kind::PasswordEdit: {
        // Inside its flat one-pixel border (drawn by the window).
        place = window::Rect{place.left + 1, place.top + 1, place.width - 2, place.height - 2};
        const DWORD password = described.kind == window::Kind::PasswordEdit ? ES_PASSWORD : 0;
        HWND edit = addControl(WC_EDITW, caption.c_str(), tabStop | ES_AUTOHSCROLL | password, id, place,
                               described.fontPixels);
        if (password)
            ::SendMessageW(edit, EM_SETPASSWORDCHAR, window::kPasswordCharacter, 0);
        if (described.maxLength > 0)
            ::SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(described.maxLength), 0);
        break;
    }
    case window::Kind::ComboBox: {
        // The combo box's height covers its drop-down list; its field keeps the design height.
        const int fieldHeight = place.height;
        place.height += 120;
        HWND box = addControl(WC_COMBOBOXW, L"", tabStop | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, id, place,
                              described.fontPixels);
        for (const std::u16string_view item : described.items)
            ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wideOf(item).c_str()));
        ::SendMessageW(box, CB_SETCURSEL, 0, 0);
        RECT field = {};
        ::GetWindowRect(box, &field);
        const LRESULT itemHeight = ::SendMessageW(box, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        const LONG extra = (field.bottom - field.top) - static_cast<LONG>(itemHeight);
        const LONG wanted = Theme::instance().scale(fieldHeight) - extra;
        if (itemHeight > 0 && extra > 0 && wanted > 0)
            ::SendMessageW(box, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), wanted);
        break;
    }
    case window::Kind::StatusBar: {
        // One part spanning the bar, the system's status-bar font.
        HWND bar = addControl(STATUSCLASSNAMEW, L"", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, id, place,
                              described.fontPixels);
        int parts[] = {-1};
        ::SendMessageW(bar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
        ::SendMessageW(bar, SB_SETBKCOLOR, 0, static_cast<LPARAM>(ThemeColours::kWindow));
        break;
    }
    }
}

void MainWindow::createTestMirror()
{
    // Hidden copies of the tray hint and the last balloon.
    ::CreateWindowExW(0, WC_STATICW, m_trayHint.c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 1, 1, m_window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTrayHintMirror)), ::GetModuleHandleW(nullptr),
                      nullptr);
    ::CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | SS_NOPREFIX, 0, 0, 1, 1, m_window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNoticeMirror)), ::GetModuleHandleW(nullptr),
                      nullptr);
}

void MainWindow::createMenus()
{
    // The tray icon's menu and the window's context menu: one command ID and one picture
    // per command.
    m_trayMenu = makeMenu(window::describe(window::kMainWindow, window::Menu::Tray));
    m_windowMenu = makeMenu(window::describe(window::kMainWindow, window::Menu::Window));
}

// ---------------------------------------------------------------------------------------
// Start-up.

void MainWindow::attach(controller::MainController& controller)
{
    m_controller = &controller;
    m_networkUsable = NetworkWatch::usable();
    m_network = std::make_unique<NetworkWatch>(m_window, kNetworkChangedMessage);
    m_sequence.attach(controller);
}

void MainWindow::detach()
{
    m_history.reset(); // it reads through the controller
    m_controller = nullptr;
    m_network.reset();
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
        focus(Control::PinEdit);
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
    if (shown)
        addTrayIcon();
    else
        removeTrayIcon();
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
        m_sequence.trayClicked();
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
    // The installer asks the program to end before it replaces it.
    static const UINT exitRequest = ::RegisterWindowMessageW(kExitRequestMessageName);
    if (exitRequest != 0 && message == exitRequest) {
        platform::Log(platform::LogLevel::Info, "exit: asked by another program (the installer)");
        m_sequence.command(window::Command::Exit);
        return 0;
    }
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
        onTrayCallback(LOWORD(lParam));
        return 0;
    case kShowRequestMessage:
        m_sequence.secondStart();
        return 0;
    case kHistoryClosedMessage:
        m_history.reset();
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
        const window::ControlDescription* button = window::findControl(static_cast<int>(item.CtlID));
        const Picture kind = button ? button->picture : Picture::None;
        const SIZE size = PictureSize(kind);
        // A picture-only button's text names it for screen readers.
        Theme::instance().drawButton(item, kind == Picture::None ? nullptr : PictureIcon(kind), size.cx, size.cy,
                                     !(button && button->pictureOnly));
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
            focus(Control::PinEdit);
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
    if (control && isBordered(*control)) {
        if (notification == EN_SETFOCUS || notification == EN_KILLFOCUS) {
            RECT border = editBorderRect(id);
            ::InvalidateRect(m_window, &border, TRUE);
        }
        return;
    }
    // Buttons report BN_CLICKED (0), menus 0 too; edit and combo notifications are other codes.
    if (notification != BN_CLICKED)
        return;
    if (control && control->command != window::Command::None) {
        // BN_CLICKED comes from the user's click (or BM_CLICK), never from BM_SETCHECK.
        const bool checked = ::SendMessageW(child(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
        m_sequence.command(control->command, checked);
    } else if (const window::CommandDescription* command = window::findCommand(id)) {
        m_sequence.command(command->id);
    }
}

void MainWindow::showHistory()
{
    if (m_history) {
        m_history->toFront();
        return;
    }
    if (!m_controller)
        return;
    // Dropped after its closing, once the window's own messages are over.
    HWND owner = m_window;
    m_history = std::make_unique<HistoryWindow>(m_controller->browseHistory(), SystemSaveFileQuestion(),
                                                [owner] { ::PostMessageW(owner, kHistoryClosedMessage, 0, 0); });
}

void MainWindow::historyChanged()
{
    if (m_history)
        m_history->reload();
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
    for (const window::ControlDescription& control : window::kMainWindow.controls)
        if (isBordered(control))
            theme.drawEditBorder(dc, editBorderRect(window::id(control.id)), focus == child(control.id));
    // A quiet line above the status bar.
    RECT bar = {};
    ::GetWindowRect(child(Control::StatusBar), &bar);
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

std::wstring MainWindow::textOf(Control id) const
{
    HWND control = child(id);
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

std::u16string MainWindow::text(Control id) const
{
    // The status bar's one part is the text last set.
    return fromWide(id == Control::StatusBar ? m_status : textOf(id));
}

void MainWindow::setText(Control id, const std::u16string& text)
{
    if (id == Control::StatusBar) {
        m_status = wide(text);
        ::SendMessageW(child(id), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(m_status.c_str()));
        return;
    }
    ::SetWindowTextW(child(id), wide(text).c_str());
    if (window::describe(id).sizesToText)
        fitLabel(id);
}

bool MainWindow::checked(Control id) const
{
    return ::SendMessageW(child(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::setChecked(Control id, bool checked)
{
    // BM_SETCHECK sends no BN_CLICKED: the box's command does not run.
    ::SendMessageW(child(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::enable(Control id, bool enabled)
{
    ::EnableWindow(child(id), enabled ? TRUE : FALSE);
}

void MainWindow::focus(Control id)
{
    HWND field = child(id);
    ::SetFocus(field);
    ::SendMessageW(field, EM_SETSEL, 0, -1);
}

void MainWindow::setCaption(const std::u16string& text)
{
    ::SetWindowTextW(m_window, wide(text).c_str());
}

void MainWindow::setTrayHint(const std::u16string& text)
{
    m_trayHint = shownText(text, 128);
    updateTrayHint();
}

void MainWindow::setTrayDimmed(bool stale)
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

void MainWindow::processEvents()
{
    ProcessPendingMessages();
}

void MainWindow::setHint(Control id, const std::u16string& hint)
{
    // A disabled control gets no mouse messages: the hint is a tool of the window over the
    // control's rectangle.
    HWND control = child(id);
    std::wstring& kept = m_controlHints[window::id(id)];
    kept = wide(hint);
    if (!m_toolTip)
        return;
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = static_cast<UINT_PTR>(window::id(id));
    ::GetWindowRect(control, &tool.rect);
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&tool.rect), 2);
    tool.lpszText = kept.data();
    ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

} // namespace gui::win32
