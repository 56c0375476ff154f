/*
 * Paints the history chart control with GDI and passes the pointer's position back to the history
 * window's logic. windowClass registers a window class whose procedure finds the HistoryChart
 * object through GWLP_USERDATA, which the constructor sets and the destructor or WM_NCDESTROY
 * clears. Until attach supplies the views, painting and pointing do nothing. On WM_PAINT, paint
 * asks the views for a drawing sized to frame, replays it through GdiChartPainter into an
 * off-screen bitmap and copies that to the screen; GdiObject deletes each pen, brush and bitmap
 * when its scope ends.
 */
#include "gui/win32/HistoryChart.h"

#include "gui/win32/ControlIds.h"
#include "gui/win32/Theme.h"
#include "gui/win32/WinUi.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

namespace gui::win32 {

namespace {

// GDI objects made for one painting and deleted after it.
class GdiObject {
public:
    explicit GdiObject(HGDIOBJ object) : m_object(object) {}
    ~GdiObject()
    {
        // A null handle, from a failed creation, is not deleted.
        if (m_object)
            ::DeleteObject(m_object);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    HGDIOBJ get() const { return m_object; }

private:
    HGDIOBJ m_object;
};

HFONT chartFont()
{
    // The font comes from the theme and is not wrapped in GdiObject, so it is not deleted here.
    return Theme::instance().tahoma(window::describe(window::Control::HistoryChart).fontPixels);
}

// GDI on a device context in device pixels, the chart's font selected.
class GdiChartPainter : public controller::ChartPainter {
public:
    GdiChartPainter(HDC dc, const history::ChartFrame& frame) : m_dc(dc), m_frame(frame) {}

    void fill(window::Colour colour) override
    {
        GdiObject brush(::CreateSolidBrush(colourRef(colour)));
        const RECT whole = {0, 0, m_frame.width, m_frame.height};
        ::FillRect(m_dc, &whole, static_cast<HBRUSH>(brush.get()));
    }

    void stroke(const controller::ChartStroke& stroke) override
    {
        GdiObject pen(::CreatePen(PS_SOLID, stroke.width, colourRef(stroke.colour)));
        // The old pen is selected back before the GdiObject's destructor deletes the new one, so
        // the pen is no longer in the DC when it is deleted.
        const HGDIOBJ old = ::SelectObject(m_dc, pen.get());
        ::MoveToEx(m_dc, stroke.x1, stroke.y1, nullptr);
        ::LineTo(m_dc, stroke.x2, stroke.y2);
        ::SelectObject(m_dc, old);
    }

    void spot(const controller::ChartSpot& spot) override
    {
        GdiObject brush(::CreateSolidBrush(colourRef(spot.colour)));
        GdiObject pen(::CreatePen(PS_SOLID, 1, colourRef(spot.colour)));
        // Ellipse treats right and bottom as exclusive, hence the +1: radius 3 at x 10 covers
        // pixels 7 to 13, seven wide and centred on 10. The old objects go back before both
        // GdiObjects are destroyed.
        const HGDIOBJ oldBrush = ::SelectObject(m_dc, brush.get());
        const HGDIOBJ oldPen = ::SelectObject(m_dc, pen.get());
        ::Ellipse(m_dc, spot.x - spot.radius, spot.y - spot.radius, spot.x + spot.radius + 1,
                  spot.y + spot.radius + 1);
        ::SelectObject(m_dc, oldPen);
        ::SelectObject(m_dc, oldBrush);
    }

    void text(const controller::ChartText& text) override
    {
        // anchor decides which end of the text sits at x; any anchor other than Left or Center
        // aligns right.
        const UINT align = text.anchor == history::ChartAnchor::Left     ? TA_LEFT
                           : text.anchor == history::ChartAnchor::Center ? TA_CENTER
                                                                         : TA_RIGHT;
        ::SetTextAlign(m_dc, align | TA_TOP);
        ::SetTextColor(m_dc, colourRef(text.colour));
        // The drawing's y is the line's middle, so with TA_TOP the text moves up half a line, e.g.
        // 6 pixels for a 13-pixel line.
        const std::wstring shown = wide(text.text);
        ::TextOutW(m_dc, text.x, text.y - m_frame.lineHeight / 2, shown.c_str(), static_cast<int>(shown.size()));
    }

private:
    HDC m_dc;
    history::ChartFrame m_frame;
};

} // namespace

const wchar_t* HistoryChart::windowClass()
{
    // The local static runs the registration once per process. Its result is ignored, so a failed
    // registration shows only as the chart's CreateWindowExW failing in Controls::add.
    static const bool registered = [] {
        WNDCLASSEXW chartClass = {};
        chartClass.cbSize = sizeof(chartClass);
        chartClass.lpfnWndProc = &HistoryChart::procedure;
        chartClass.hInstance = ::GetModuleHandleW(nullptr);
        chartClass.hCursor = ::LoadCursorW(nullptr, IDC_CROSS);
        chartClass.hbrBackground = nullptr; // painted whole, off the screen first: no flicker
        chartClass.lpszClassName = kHistoryChartClass;
        return ::RegisterClassExW(&chartClass) != 0;
    }();
    (void)registered;
    return kHistoryChartClass;
}

// Until this runs, procedure finds no object and passes every message to DefWindowProcW.
HistoryChart::HistoryChart(HWND chart) : m_chart(chart)
{
    ::SetWindowLongPtrW(m_chart, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

HistoryChart::~HistoryChart()
{
    // m_chart is null once WM_NCDESTROY has run, so a destroyed window is not touched.
    if (m_chart)
        ::SetWindowLongPtrW(m_chart, GWLP_USERDATA, 0);
}

void HistoryChart::attach(controller::HistoryWindowViews& views)
{
    // Invalidated without erasing, so the next WM_PAINT draws with the new views.
    m_views = &views;
    ::InvalidateRect(m_chart, nullptr, FALSE);
}

history::ChartFrame HistoryChart::frame() const
{
    // Device pixels: the chart's own size and its font's at the display's DPI.
    RECT client = {};
    ::GetClientRect(m_chart, &client);
    // The width and height of the digit 0 in the chart's font become charWidth and lineHeight,
    // each at least 1.
    const SIZE digit = Theme::textExtent(chartFont(), L"0");
    return history::ChartFrame{.width = client.right,
                               .height = client.bottom,
                               .charWidth = std::max<int>(digit.cx, 1),
                               .lineHeight = std::max<int>(digit.cy, 1)};
}

void HistoryChart::paint(HDC target)
{
    const history::ChartFrame frame = this->frame();
    // Nothing is drawn while the chart has no size or no views.
    if (frame.width <= 0 || frame.height <= 0 || !m_views)
        return;
    // Drawn off the screen, then copied in one go.
    HDC dc = ::CreateCompatibleDC(target);
    // The bitmap is made compatible with target, not with dc: a new memory DC holds a one-pixel
    // monochrome bitmap and would give a monochrome result.
    GdiObject bitmap(::CreateCompatibleBitmap(target, frame.width, frame.height));
    // oldBitmap is selected back before DeleteDC and before the bitmap's destructor deletes it.
    const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap.get());

    // The font is selected before the painter draws, so TextOutW uses it; TRANSPARENT keeps text
    // from filling its background box.
    const HGDIOBJ oldFont = ::SelectObject(dc, chartFont());
    ::SetBkMode(dc, TRANSPARENT);
    GdiChartPainter painter(dc, frame);
    // The scale is the DPI over 96, so 144 dpi gives 1.5.
    controller::paint(m_views->drawing(frame, Theme::instance().dpi() / 96.0), painter);
    ::SelectObject(dc, oldFont);

    ::BitBlt(target, 0, 0, frame.width, frame.height, dc, 0, 0, SRCCOPY);
    ::SelectObject(dc, oldBitmap);
    ::DeleteDC(dc);
}

LRESULT CALLBACK HistoryChart::procedure(HWND chart, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<HistoryChart*>(::GetWindowLongPtrW(chart, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(chart, message, wParam, lParam);
    return HandleGuarded("history chart", message, [&] { return self->handle(message, wParam, lParam); });
}

LRESULT HistoryChart::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the painting covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT paintStruct;
        HDC dc = ::BeginPaint(m_chart, &paintStruct);
        paint(dc);
        ::EndPaint(m_chart, &paintStruct);
        return 0;
    }
    case WM_PRINTCLIENT:
        // Paints into the DC that wParam gives, for callers that print the window into a DC of
        // their own.
        paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
        // Moving and pressing the left button report only the x coordinate, read signed by
        // GET_X_LPARAM, against the current frame.
        if (m_views)
            m_views->pointed(frame(), GET_X_LPARAM(lParam));
        return 0;
    case WM_NCDESTROY: {
        // Gone with its window: nothing of it is painted or pointed at any more.
        HWND chart = std::exchange(m_chart, nullptr);
        ::SetWindowLongPtrW(chart, GWLP_USERDATA, 0);
        // The saved handle is used because m_chart is null by now.
        return ::DefWindowProcW(chart, message, wParam, lParam);
    }
    default:
        break;
    }
    return ::DefWindowProcW(m_chart, message, wParam, lParam);
}

} // namespace gui::win32
