#include "gui/win32/HistoryWindow.h"

#include "gui/win32/ControlIds.h"
#include "gui/win32/Pictures.h"
#include "gui/win32/Theme.h"
#include "gui/win32/WinUi.h"
#include "platform/Log.h"
#include "window/WindowDescription.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace gui::win32 {

using window::Control;

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

// The range buttons in the order of the chart's ranges (the description's test keeps the
// captions in step with history::kChartRanges).
constexpr Control kRangeButtons[] = {Control::HistoryWeekButton, Control::HistoryMonthButton,
                                     Control::HistoryQuarterButton, Control::HistoryYearButton,
                                     Control::HistoryAllButton};
static_assert(std::size(kRangeButtons) == history::kChartRanges.size());

// The totals' labels, one line of history::totalsTexts each, the forecast last.
constexpr Control kTotalsLabels[] = {Control::HistorySpentLabel, Control::HistoryRisenLabel,
                                     Control::HistoryPerDayLabel, Control::HistoryForecastLabel};

// The chart's inks.
constexpr COLORREF kChartBackground = ThemeColours::kBase;
COLORREF colourOf(history::ChartInk ink)
{
    switch (ink) {
    case history::ChartInk::Grid: return RGB(0xe4, 0xdd, 0xd3);
    case history::ChartInk::Axis: return ThemeColours::kDark;
    case history::ChartInk::Balance: return ThemeColours::kHighlight;
    case history::ChartInk::Rise: return RGB(0x3c, 0x8a, 0x46);
    case history::ChartInk::Marker: return RGB(0xb8, 0x45, 0x2e);
    }
    return ThemeColours::kInk;
}

std::wstring wideOf(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// GDI objects made for one painting and deleted after it.
class GdiObject {
public:
    explicit GdiObject(HGDIOBJ object) : m_object(object) {}
    ~GdiObject()
    {
        if (m_object)
            ::DeleteObject(m_object);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    HGDIOBJ get() const { return m_object; }

private:
    HGDIOBJ m_object;
};

} // namespace

// ---------------------------------------------------------------------------------------
// The window.

HistoryWindow::HistoryWindow(std::unique_ptr<history::HistoryBrowser> browser, SaveFileQuestion askFile,
                             std::function<void()> closed)
    : m_browser(std::move(browser)), m_askFile(std::move(askFile)), m_closed(std::move(closed))
{
    Theme& theme = Theme::instance();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &HistoryWindow::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = ProgramIcon(::GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = ProgramIcon(::GetSystemMetrics(SM_CXSMICON));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = theme.windowBrush();
    windowClass.lpszClassName = kHistoryWindowClass;
    ::RegisterClassExW(&windowClass); // again at the next opening: fails harmlessly

    WNDCLASSEXW chartClass = {};
    chartClass.cbSize = sizeof(chartClass);
    chartClass.lpfnWndProc = &HistoryWindow::chartProcedure;
    chartClass.hInstance = instance;
    chartClass.hCursor = ::LoadCursorW(nullptr, IDC_CROSS);
    chartClass.hbrBackground = nullptr; // painted whole, off the screen first: no flicker
    chartClass.lpszClassName = kHistoryChartClass;
    ::RegisterClassExW(&chartClass);

    const window::Size client = window::kHistoryWindow.client;
    RECT frame = {0, 0, theme.scale(client.width), theme.scale(client.height)};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT area = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    m_window = ::CreateWindowExW(kWindowExStyle, kHistoryWindowClass, wideOf(window::kHistoryWindow.caption).c_str(),
                                 kWindowStyle, area.left + std::max(0L, (area.right - area.left - width) / 2),
                                 area.top + std::max(0L, (area.bottom - area.top - height) / 2), width, height,
                                 nullptr, nullptr, instance, this);
    if (!m_window)
        throw std::runtime_error("history window: CreateWindowExW failed");
    try {
        createControls();
    } catch (...) {
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
        throw;
    }
    AddDialogWindow(m_window);
    reload();
    toFront();
}

HistoryWindow::~HistoryWindow()
{
    if (m_window) {
        RemoveDialogWindow(m_window);
        // Destroyed by its owner (the program ends): no closing to report.
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        ::SetWindowLongPtrW(m_chart, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
    }
}

void HistoryWindow::createControls()
{
    Theme& theme = Theme::instance();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    bool firstRange = true;
    for (const window::ControlDescription& described : window::kHistoryWindow.controls) {
        const window::Rect place = window::placeInWindow(described);
        const std::wstring caption = wideOf(described.caption);
        const wchar_t* className = WC_STATICW;
        DWORD style = WS_CHILD | WS_VISIBLE | (described.tab >= 0 ? WS_TABSTOP : 0);
        switch (described.kind) {
        case window::Kind::RadioButton:
            className = WC_BUTTONW;
            style |= BS_AUTORADIOBUTTON | (firstRange ? WS_GROUP : 0);
            firstRange = false;
            break;
        case window::Kind::Button:
            className = WC_BUTTONW;
            style |= BS_OWNERDRAW | WS_GROUP;
            break;
        case window::Kind::Chart:
            className = kHistoryChartClass;
            break;
        case window::Kind::Label:
            style |= SS_LEFT | SS_NOPREFIX;
            break;
        default:
            throw std::logic_error("history window: a kind of control it does not make");
        }
        HWND control = ::CreateWindowExW(0, className, caption.c_str(), style, theme.scale(place.left),
                                         theme.scale(place.top), theme.scale(place.width), theme.scale(place.height),
                                         m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(window::id(described.id))),
                                         instance, described.kind == window::Kind::Chart ? this : nullptr);
        if (!control)
            throw std::runtime_error("history window: a control could not be created");
        if (described.fontPixels > 0)
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(theme.tahoma(described.fontPixels)), FALSE);
        if (described.kind == window::Kind::Chart)
            m_chart = control;
    }
    for (std::size_t i = 0; i < std::size(kRangeButtons); ++i)
        if (history::kChartRanges[i].range == history::kFirstRange)
            ::SendMessageW(::GetDlgItem(m_window, window::id(kRangeButtons[i])), BM_SETCHECK, BST_CHECKED, 0);
}

void HistoryWindow::toFront()
{
    if (!m_window)
        return;
    if (::IsIconic(m_window))
        ::ShowWindow(m_window, SW_RESTORE);
    else
        ::ShowWindow(m_window, SW_SHOW);
    ::SetForegroundWindow(m_window);
}

void HistoryWindow::reload()
{
    if (!m_window)
        return;
    m_browser->reload();
    m_hit.reset();
    ::SetDlgItemTextW(m_window, window::id(Control::HistoryPointLabel), L"");
    showTotals();
    ::InvalidateRect(m_chart, nullptr, FALSE);
}

void HistoryWindow::chooseRange(history::ChartRange range)
{
    if (range == m_browser->range())
        return;
    m_browser->choose(range);
    m_hit.reset();
    ::SetDlgItemTextW(m_window, window::id(Control::HistoryPointLabel), L"");
    showTotals();
    ::InvalidateRect(m_chart, nullptr, FALSE);
}

void HistoryWindow::showTotals()
{
    const std::vector<std::u16string> lines = m_browser->totals();
    for (std::size_t i = 0; i < std::size(kTotalsLabels); ++i)
        ::SetDlgItemTextW(m_window, window::id(kTotalsLabels[i]), i < lines.size() ? wide(lines[i]).c_str() : L"");
}

history::ChartFrame HistoryWindow::chartFrame() const
{
    // Device pixels: the chart's own size and its font's at the display's DPI.
    RECT client = {};
    ::GetClientRect(m_chart, &client);
    HFONT font = Theme::instance().tahoma(window::describe(Control::HistoryChart).fontPixels);
    const SIZE digit = Theme::textExtent(font, L"0");
    return history::ChartFrame{.width = client.right,
                               .height = client.bottom,
                               .charWidth = std::max<int>(digit.cx, 1),
                               .lineHeight = std::max<int>(digit.cy, 1)};
}

void HistoryWindow::pointAt(int x)
{
    // Outside the plot the last moment stays.
    std::optional<history::ChartHit> hit = m_browser->hitTest(chartFrame(), x);
    if (!hit)
        return;
    m_hit = std::move(hit);
    ::SetDlgItemTextW(m_window, window::id(Control::HistoryPointLabel), wide(m_hit->text).c_str());
    ::InvalidateRect(m_chart, nullptr, FALSE);
}

void HistoryWindow::paintChart(HWND chart, HDC target)
{
    RECT client = {};
    ::GetClientRect(chart, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    // Drawn off the screen, then copied in one go.
    HDC dc = ::CreateCompatibleDC(target);
    GdiObject bitmap(::CreateCompatibleBitmap(target, client.right, client.bottom));
    const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap.get());

    Theme& theme = Theme::instance();
    GdiObject background(::CreateSolidBrush(kChartBackground));
    ::FillRect(dc, &client, static_cast<HBRUSH>(background.get()));

    const history::ChartFrame frame = chartFrame();
    const history::ChartPicture picture = m_browser->draw(frame);
    const int thin = std::max(1, theme.dpi() / 96);
    const int thick = theme.scale(2);
    auto penOf = [&](history::ChartInk ink) {
        return ::CreatePen(PS_SOLID, ink == history::ChartInk::Balance ? thick : thin, colourOf(ink));
    };
    auto drawLine = [&](int x1, int y1, int x2, int y2, history::ChartInk ink) {
        GdiObject pen(penOf(ink));
        const HGDIOBJ old = ::SelectObject(dc, pen.get());
        ::MoveToEx(dc, x1, y1, nullptr);
        ::LineTo(dc, x2, y2);
        ::SelectObject(dc, old);
    };
    auto drawDot = [&](int x, int y, int radius, history::ChartInk ink) {
        GdiObject brush(::CreateSolidBrush(colourOf(ink)));
        GdiObject pen(::CreatePen(PS_SOLID, 1, colourOf(ink)));
        const HGDIOBJ oldBrush = ::SelectObject(dc, brush.get());
        const HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
        ::Ellipse(dc, x - radius, y - radius, x + radius + 1, y + radius + 1);
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
    };

    // The grid first, the axes and the balance over it.
    for (const history::ChartLine& line : picture.lines)
        if (line.ink == history::ChartInk::Grid)
            drawLine(line.x1, line.y1, line.x2, line.y2, line.ink);
    for (const history::ChartLine& line : picture.lines)
        if (line.ink != history::ChartInk::Grid)
            drawLine(line.x1, line.y1, line.x2, line.y2, line.ink);
    const int dotRadius = theme.scale(3);
    for (const history::ChartDot& dot : picture.dots)
        drawDot(dot.x, dot.y, dotRadius, dot.ink);

    const HGDIOBJ oldFont = ::SelectObject(dc, theme.tahoma(window::describe(Control::HistoryChart).fontPixels));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ThemeColours::kInk);
    for (const history::ChartLabel& label : picture.labels) {
        const UINT align = label.anchor == history::ChartAnchor::Left     ? TA_LEFT
                           : label.anchor == history::ChartAnchor::Center ? TA_CENTER
                                                                          : TA_RIGHT;
        ::SetTextAlign(dc, align | TA_TOP);
        const std::wstring text = wide(label.text);
        ::TextOutW(dc, label.x, label.y - frame.lineHeight / 2, text.c_str(), static_cast<int>(text.size()));
    }
    ::SelectObject(dc, oldFont);

    // The picked moment: a line across the plot and a dot on the balance.
    if (m_hit) {
        drawLine(m_hit->x, picture.plot.top, m_hit->x, picture.plot.bottom, history::ChartInk::Marker);
        if (m_hit->kopecks)
            drawDot(m_hit->x, m_hit->y, dotRadius + thin, history::ChartInk::Marker);
    }

    ::BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ::SelectObject(dc, oldBitmap);
    ::DeleteDC(dc);
}

void HistoryWindow::saveCsv()
{
    const std::optional<std::u16string> path = m_askFile(m_window, m_browser->suggestedCsvName());
    if (!path)
        return;
    const std::u16string failure = m_browser->saveCsv(*path);
    if (!failure.empty())
        ::MessageBoxW(m_window, wide(failure).c_str(), wideOf(window::kHistoryWindow.caption).c_str(),
                      MB_OK | MB_ICONSTOP);
}

// ---------------------------------------------------------------------------------------
// Messages.

LRESULT CALLBACK HistoryWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowObject<HistoryWindow>(window, message, lParam);
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCCREATE)
        self->m_window = window;
    return HandleGuarded("history window", message, [&] { return self->handle(message, wParam, lParam); });
}

LRESULT CALLBACK HistoryWindow::chartProcedure(HWND chart, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowObject<HistoryWindow>(chart, message, lParam);
    if (!self)
        return ::DefWindowProcW(chart, message, wParam, lParam);
    return HandleGuarded("history chart", message, [&] { return self->handleChart(chart, message, wParam, lParam); });
}

LRESULT HistoryWindow::handleChart(HWND chart, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the painting covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(chart, &paint);
        paintChart(chart, dc);
        ::EndPaint(chart, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        paintChart(chart, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
        pointAt(GET_X_LPARAM(lParam));
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(chart, message, wParam, lParam);
}

LRESULT HistoryWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        const int id = LOWORD(wParam);
        if (id == window::id(Control::HistorySaveButton)) {
            saveCsv();
            return 0;
        }
        for (std::size_t i = 0; i < std::size(kRangeButtons); ++i)
            if (id == window::id(kRangeButtons[i]))
                chooseRange(history::kChartRanges[i].range);
        return 0;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlType != ODT_BUTTON)
            break;
        Theme::instance().drawButton(item, nullptr, 0, 0, true);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, ThemeColours::kInk);
        ::SetBkColor(dc, ThemeColours::kWindow);
        ::SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(Theme::instance().windowBrush());
    }
    case WM_NCDESTROY: {
        // Closed by the user: the owner drops this object once this message is over.
        RemoveDialogWindow(m_window);
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        m_window = nullptr;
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

SaveFileQuestion SystemSaveFileQuestion()
{
    return [](HWND owner, const std::u16string& suggestedName) -> std::optional<std::u16string> {
        std::wstring file(MAX_PATH * 4, L'\0');
        std::copy_n(suggestedName.begin(), std::min(suggestedName.size(), file.size() - 1), file.begin());
        static const wchar_t kFilter[] = L"CSV (*.csv)\0*.csv\0\0";
        OPENFILENAMEW question = {};
        question.lStructSize = sizeof(question);
        question.hwndOwner = owner;
        question.lpstrFilter = kFilter;
        question.lpstrFile = file.data();
        question.nMaxFile = static_cast<DWORD>(file.size());
        question.lpstrDefExt = L"csv";
        question.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
        if (!::GetSaveFileNameW(&question)) {
            if (const DWORD failure = ::CommDlgExtendedError())
                platform::LogError("history window: the save dialog failed: " + std::to_string(failure));
            return std::nullopt;
        }
        file.resize(std::wcslen(file.c_str()));
        return fromWide(file);
    };
}

} // namespace gui::win32
