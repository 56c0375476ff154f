/*
 * Builds the history window, a centred top-level window holding the controls of
 * window::kHistoryWindow, the chart and the views that drive them, and routes its messages. The
 * constructor creates the window first, then Controls, then the HistoryChart for the chart
 * control, then the HistoryWindowViews, which gets this object as its HistorySurface, and last
 * attaches the views to the chart. windowProcedure finds the object through the window
 * (WindowObject), and handle passes button clicks to the views and drawing to the theme. A close
 * by the user ends in WM_NCDESTROY, which reports through the closed callback; destruction by the
 * holder skips that report.
 */
#include "gui/win32/HistoryWindow.h"

#include "gui/win32/ControlIds.h"
#include "gui/win32/Pictures.h"
#include "gui/win32/Theme.h"
#include "gui/win32/WinUi.h"
#include "platform/Log.h"
#include "window/WindowDescription.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <stdexcept>

namespace gui::win32 {

using window::Control;

namespace {

// With no WS_THICKFRAME and no WS_MAXIMIZEBOX the size stays the design's; WS_CLIPCHILDREN keeps
// the window's painting off its controls.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// WS_EX_APPWINDOW gives the window a taskbar button; WS_EX_CONTROLPARENT lets the dialog keys
// search into its children.
constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

std::wstring wideOf(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

// ---------------------------------------------------------------------------------------
// The window.

HistoryWindow::HistoryWindow(std::unique_ptr<history::HistoryBrowser> browser, SavePathChooser choosePath,
                             std::function<void()> closed)
    : m_choosePath(std::move(choosePath)), m_closed(std::move(closed))
{
    RegisterWindowClass(kHistoryWindowClass, &HistoryWindow::windowProcedure, 0);
    // Centred in the work area.
    const SIZE outer = Controls::outerSize(window::kHistoryWindow, kWindowStyle, kWindowExStyle);
    RECT area = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Centred in the work area: a 1920-wide area at left 0 and a 600-wide window give x 660, and a
    // window larger than the area starts at the area's corner because the offset is clamped to 0.
    // this goes in as the creation data.
    m_window = ::CreateWindowExW(kWindowExStyle, kHistoryWindowClass, wideOf(window::kHistoryWindow.caption).c_str(),
                                 kWindowStyle, area.left + std::max(0L, (area.right - area.left - outer.cx) / 2),
                                 area.top + std::max(0L, (area.bottom - area.top - outer.cy) / 2), outer.cx, outer.cy,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw std::runtime_error("history window: CreateWindowExW failed");
    try {
        // Order matters: the chart object needs the chart control that Controls has made, and the
        // views need the controls; m_views stays null until then, which handle checks.
        m_controls = std::make_unique<Controls>(window::kHistoryWindow, m_window);
        m_chart = std::make_unique<HistoryChart>(m_controls->at(Control::HistoryChart));
        m_views = std::make_unique<controller::HistoryWindowViews>(std::move(browser), *m_controls,
                                                                   static_cast<controller::HistorySurface&>(*this));
        // Attached last, so the chart draws nothing before the views exist.
        m_chart->attach(*m_views);
    } catch (...) {
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
        // The window's object was cleared before DestroyWindow, so its WM_NCDESTROY went to
        // DefWindowProcW instead of handle and closed did not run; the error then goes on to the
        // caller.
        throw;
    }
    // Added only once the window is fully built; WM_NCDESTROY and the destructor remove it again.
    AddDialogWindow(m_window);
}

HistoryWindow::~HistoryWindow()
{
    // m_window is null if the user has already closed the window.
    if (m_window) {
        RemoveDialogWindow(m_window);
        // Destroyed by its holder (the program ends): no closing to report.
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        // The chart object goes before its window, so its destructor clears the chart window's
        // object pointer and the chart's messages during DestroyWindow go to DefWindowProcW.
        m_chart.reset();
        ::DestroyWindow(m_window);
    }
}

controller::HistoryWindows::Maker HistoryWindow::maker(SavePathChooser choosePath)
{
    // Each window made gets its own copy of the chooser.
    return [choosePath = std::move(choosePath)](std::unique_ptr<history::HistoryBrowser> browser,
                                                std::function<void()> closed) {
        return std::make_unique<HistoryWindow>(std::move(browser), choosePath, std::move(closed));
    };
}

void HistoryWindow::toFront()
{
    if (!m_window)
        return;
    // A minimized window is restored; otherwise it is only shown and keeps its place.
    if (::IsIconic(m_window))
        ::ShowWindow(m_window, SW_RESTORE);
    else
        ::ShowWindow(m_window, SW_SHOW);
    ::SetForegroundWindow(m_window);
}

void HistoryWindow::reload()
{
    // After the user has closed the window nothing is read again.
    if (m_window)
        m_views->reload();
}

void HistoryWindow::redrawChart()
{
    ::InvalidateRect(m_controls->at(Control::HistoryChart), nullptr, FALSE);
}

std::optional<std::u16string> HistoryWindow::chooseSavePath(const std::u16string& suggestedName)
{
    // The window owns the dialog; the handle is null once the window is closed.
    return m_choosePath(m_window, suggestedName);
}

// Modal over the window, titled with the window's caption and shown with a stop icon.
void HistoryWindow::showError(const std::u16string& text)
{
    ::MessageBoxW(m_window, wide(text).c_str(), wideOf(window::kHistoryWindow.caption).c_str(), MB_OK | MB_ICONSTOP);
}

// ---------------------------------------------------------------------------------------
// Messages.

LRESULT CALLBACK HistoryWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowObject<HistoryWindow>(window, message, lParam);
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // m_window is set at WM_NCCREATE, so handle's DefWindowProcW calls use the right handle before
    // CreateWindowExW has returned.
    if (message == WM_NCCREATE)
        self->m_window = window;
    return HandleGuarded("history window", message, [&] { return self->handle(message, wParam, lParam); });
}

LRESULT HistoryWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Only button clicks are passed on, with the child ID as the Control; other notifications
        // are swallowed with 0.
        if (HIWORD(wParam) == BN_CLICKED && m_views)
            m_views->clicked(static_cast<Control>(LOWORD(wParam)));
        return 0;
    case WM_DRAWITEM:
        // Owner-drawn items the theme did not draw fall through to DefWindowProcW.
        if (Theme::instance().drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // The theme's return value is the reply for the backgrounds of static controls and
        // buttons.
        return Theme::instance().colourControl(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NCDESTROY: {
        // Closed by the user: the holder drops this object once this message is over.
        RemoveDialogWindow(m_window);
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        m_window = nullptr;
        // closed runs last because the holder may drop this object in it; no member is touched
        // afterwards.
        if (m_closed)
            m_closed();
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------
// The file for the CSV.

SavePathChooser FileDialogSavePath()
{
    return [](HWND owner, const std::u16string& suggestedName) -> std::optional<std::u16string> {
        // The path buffer is MAX_PATH * 4 zero characters, and the suggested name is cut to leave
        // at least the last zero, so the buffer stays terminated.
        std::wstring file(MAX_PATH * 4, L'\0');
        std::copy_n(suggestedName.begin(), std::min(suggestedName.size(), file.size() - 1), file.begin());
        // The filter is pairs of display text and pattern, each ending in a zero, with an extra
        // zero ending the list.
        static const wchar_t kFilter[] = L"CSV (*.csv)\0*.csv\0\0";
        OPENFILENAMEW question = {};
        question.lStructSize = sizeof(question);
        question.hwndOwner = owner;
        question.lpstrFilter = kFilter;
        question.lpstrFile = file.data();
        question.nMaxFile = static_cast<DWORD>(file.size());
        // A name typed without an extension gets .csv.
        question.lpstrDefExt = L"csv";
        question.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
        // Cancelling also returns false but leaves CommDlgExtendedError at 0, so only real
        // failures are logged.
        if (!::GetSaveFileNameW(&question)) {
            if (const DWORD failure = ::CommDlgExtendedError())
                platform::LogError("history window: the save dialog failed: " + std::to_string(failure));
            return std::nullopt;
        }
        // Cuts off the zero padding after the chosen path.
        file.resize(std::wcslen(file.c_str()));
        return fromWide(file);
    };
}

} // namespace gui::win32
