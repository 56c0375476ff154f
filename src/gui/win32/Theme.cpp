/*
 * Implements the Win32 look. One Theme, made on first use and kept until exit, holds three palette
 * brushes, the screen's DPI and up to eight Tahoma fonts. answerLook is the window procedure's
 * entry: it sends WM_PAINT to paintFrames, owner-draw measuring and drawing to measureItem and
 * drawItem, WM_CTLCOLOR* to colourControl and edit focus changes to a border repaint. It returns
 * nullopt for everything else, so the window goes on with the message. captionRoom uses the same
 * width arithmetic as drawButton (buttonLabelWidth), so a caption check measures what is painted.
 */
#include "gui/win32/Theme.h"

#include "gui/win32/Pictures.h"

#include <commctrl.h>

#include <algorithm>
#include <initializer_list>

namespace gui::win32 {

Theme& Theme::instance()
{
    // A function-local static: created on the first call, destroyed at program exit.
    static Theme theme;
    return theme;
}

namespace {

const window::Palette& look = window::kPalette;

} // namespace

Theme::Theme()
    : m_window(::CreateSolidBrush(colourRef(look.window))),
      m_base(::CreateSolidBrush(colourRef(look.base))),
      m_disabledBase(::CreateSolidBrush(colourRef(look.disabledBase)))
{
    // If GetDC fails or the caps come back zero or negative, the DPI stays 96.
    if (HDC screen = ::GetDC(nullptr)) {
        m_dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    if (m_dpi <= 0)
        m_dpi = 96;
}

Theme::~Theme()
{
    // The fonts are deleted only from filled slots; the stock font tahoma may hand out is not in
    // them.
    for (HBRUSH brush : {m_window, m_base, m_disabledBase})
        ::DeleteObject(brush);
    for (const FontOfSize& entry : m_fonts)
        if (entry.font)
            ::DeleteObject(entry.font);
}

HFONT Theme::tahoma(int designPixels)
{
    // Slots fill in order, so the first empty slot ends the search; an existing size returns the
    // same handle every time.
    for (FontOfSize& entry : m_fonts) {
        if (entry.font && entry.pixels == designPixels)
            return entry.font;
        if (!entry.font) {
            // A negative height asks for the character height (the cell less its internal
            // leading): 11 pixels is Tahoma's 8 pt at 96 DPI.
            entry.pixels = designPixels;
            // At 144 DPI an 11-pixel design font scales as MulDiv(11, 144, 96), 16.5 rounded to
            // 17, so the height asked for is -17.
            entry.font = ::CreateFontW(-scale(designPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                       CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
            return entry.font;
        }
    }
    // Reached only when all eight slots hold other sizes: the stock GUI font, which nothing here
    // deletes.
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

namespace {

// ExtTextOutW with ETO_OPAQUE and no text fills the rectangle with the background colour, so no
// brush is needed.
void fillRect(HDC dc, const RECT& rect, COLORREF colour)
{
    ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

// The top and left edges stop one pixel short, so the bottom-right colour owns the far corners:
// for 0,0,10,5 the top row covers x 0 to 8 and the left column y 0 to 3, while the bottom row and
// right column run full length.
void frameRect(HDC dc, RECT rect, COLORREF topLeft, COLORREF bottomRight)
{
    fillRect(dc, RECT{rect.left, rect.top, rect.right - 1, rect.top + 1}, topLeft);
    fillRect(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom - 1}, topLeft);
    fillRect(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
    fillRect(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
}

} // namespace

void Theme::drawButton(const DRAWITEMSTRUCT& item, HICON picture, int pictureWidth, int pictureHeight,
                       bool withText) const
{
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    // Selects the button's own font so that measuring and drawing use it; the old font is restored
    // at the end.
    const HGDIOBJ oldFont =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;

    // The frame: dark outline, light and mid edges inside it (sunken while pressed).
    frameRect(dc, rect, colourRef(look.dark), colourRef(look.shadow));
    ::InflateRect(&rect, -1, -1);
    // Pressed swaps the inner light and mid edges, so the face looks sunken.
    if (pressed)
        frameRect(dc, rect, colourRef(look.mid), colourRef(look.light));
    else
        frameRect(dc, rect, colourRef(look.light), colourRef(look.mid));
    ::InflateRect(&rect, -1, -1);
    fillRect(dc, rect, colourRef(pressed ? look.mid : look.button));

    // Picture and text side by side, centred together.
    wchar_t buffer[128] = {};
    // Up to 127 characters of the caption; without text only the picture is placed.
    const int length = withText ? ::GetWindowTextW(item.hwndItem, buffer, 128) : 0;
    const std::wstring text(buffer, static_cast<size_t>(std::max(length, 0)));
    SIZE textSize = {0, 0};
    if (!text.empty())
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &textSize);
    const int pictureW = picture ? pictureWidth : 0;
    const int total = buttonLabelWidth(dc, text, pictureW);
    // Picture and text are centred as one block; a pressed button shifts them one pixel right and
    // down.
    int x = rect.left + (rect.right - rect.left - total) / 2 + (pressed ? 1 : 0);
    const int middle = (rect.top + rect.bottom) / 2 + (pressed ? 1 : 0);
    if (picture) {
        ::DrawIconEx(dc, x, middle - pictureHeight / 2, picture, pictureWidth, pictureHeight, 0, nullptr,
                     DI_NORMAL);
        // total less the text width is the picture plus its gap: a 16-pixel picture, a 4-pixel gap
        // and 40 pixels of text give total 60, so in a 100-pixel face x starts at left + 20 and
        // the text at left + 40.
        x += total - textSize.cx;
    }
    if (!text.empty()) {
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, colourRef(disabled ? look.faded : look.ink));
        ::TextOutW(dc, x, middle - textSize.cy / 2, text.c_str(), static_cast<int>(text.size()));
    }
    // The system sets ODS_NOFOCUSRECT while keyboard cues are hidden.
    if (focused && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = rect;
        ::InflateRect(&focus, -1, -1);
        ::SetTextColor(dc, colourRef(look.ink));
        ::SetBkColor(dc, colourRef(look.button));
        ::DrawFocusRect(dc, &focus);
    }
    ::SelectObject(dc, oldFont);
}

int Theme::buttonLabelWidth(HDC dc, const std::wstring& text, int pictureWidth) const
{
    SIZE textSize = {0, 0};
    if (!text.empty())
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &textSize);
    // The gap appears only when both a picture and text are present; scale(4) is 5 at 120 DPI.
    const int gap = pictureWidth > 0 && !text.empty() ? scale(4) : 0;
    return pictureWidth + gap + textSize.cx;
}

SIZE Theme::textExtent(HFONT font, const std::wstring& text)
{
    HDC dc = ::GetDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size = {0, 0};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(dc, &metrics);
    // The height comes from the font's metrics rather than the extent, so even empty text gets a
    // line's height.
    size.cy = metrics.tmHeight; // the line's height, whatever the text
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return size;
}

Theme::CaptionRoom Theme::captionRoom(const window::ControlDescription& control, const std::wstring& caption)
{
    // A control with no font size in its design uses the stock GUI font.
    HFONT font = control.fontPixels > 0 ? tahoma(control.fontPixels)
                                        : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    const int room = scale(control.place.width);
    const int text = textExtent(font, caption).cx;
    switch (control.kind) {
    case window::Kind::Label:
        return {text, room};
    case window::Kind::CheckBox:
    case window::Kind::RadioButton: {
        // The box (12 pixels and its border at 96 DPI), then half a digit's width of space.
        const int digit = textExtent(font, L"0").cx;
        // At 96 DPI with a 6-pixel digit and 50 pixels of text: 12 + 1 + 3 + 50 = 66.
        return {scale(12) + 1 + digit / 2 + text, room};
    }
    case window::Kind::GroupBox:
        // The title stands 7 pixels in from either side of the frame.
        return {text + 2 * scale(7), room};
    case window::Kind::Button: {
        // A picture-only button draws no caption, so it needs no width.
        if (control.pictureOnly)
            return {0, room};
        HDC dc = ::GetDC(nullptr);
        const HGDIOBJ old = ::SelectObject(dc, font);
        const window::Size picture = control.picture == window::Picture::None ? window::Size{}
                                                                              : window::pictureSize(control.picture);
        // The design picture width scaled to this DPI, measured in the control's font as
        // drawButton does.
        const int needed = buttonLabelWidth(dc, caption, scale(picture.width));
        ::SelectObject(dc, old);
        ::ReleaseDC(nullptr, dc);
        // The room is the face inside the frame: a 100-pixel button at 96 DPI leaves 100 - 4 - 4 =
        // 92.
        return {needed, buttonLabelRoom(room)};
    }
    default:
        return {0, room};
    }
}

bool Theme::hasFlatBorder(const window::ControlDescription& control)
{
    return control.kind == window::Kind::Edit || control.kind == window::Kind::PasswordEdit;
}

std::optional<LRESULT> Theme::answerLook(HWND window, const window::WindowDescription& design, UINT message,
                                         WPARAM wParam, LPARAM lParam) const
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint validates the update region; returning 0 tells the caller the paint is done.
        HDC dc = ::BeginPaint(window, &paint);
        paintFrames(window, dc, design);
        ::EndPaint(window, &paint);
        return 0;
    }
    case WM_MEASUREITEM:
        // TRUE only for items this theme handles; others fall through to nullopt.
        if (measureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_DRAWITEM:
        if (drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
        return colourControl(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_COMMAND: {
        // A flat-bordered field's border follows its focus.
        const window::ControlDescription* control = window::findControl(LOWORD(wParam));
        // Invalidating the border rectangle makes the parent repaint it through WM_PAINT and
        // paintFrames, now in the colour for the new focus.
        if (control && hasFlatBorder(*control) && (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_KILLFOCUS)) {
            RECT border = borderRect(reinterpret_cast<HWND>(lParam));
            ::InvalidateRect(window, &border, TRUE);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

RECT Theme::borderRect(HWND control)
{
    // The control's screen rectangle is mapped into its parent's client coordinates and grown one
    // pixel on each side, so the frame lies just outside the control.
    RECT rect = {};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    ::InflateRect(&rect, 1, 1);
    return rect;
}

void Theme::paintFrames(HWND window, HDC dc, const window::WindowDescription& design) const
{
    // Each flat-bordered child is compared with the focus window to choose the darker border.
    HWND focus = ::GetFocus();
    for (const window::ControlDescription& control : design.controls) {
        HWND child = ::GetDlgItem(window, window::id(control.id));
        if (hasFlatBorder(control)) {
            const COLORREF colour = colourRef(focus == child ? look.editFocusBorder : look.editBorder);
            frameRect(dc, borderRect(child), colour, colour);
        } else if (control.kind == window::Kind::StatusBar) {
            // A quiet line above the status bar.
            RECT bar = {};
            ::GetWindowRect(child, &bar);
            ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bar), 2);
            // A one-pixel line in the row just above the status bar's top.
            fillRect(dc, RECT{bar.left, bar.top - 1, bar.right, bar.top}, colourRef(look.statusLine));
        }
    }
}

LRESULT Theme::colourControl(UINT message, HDC dc, HWND control) const
{
    ::SetTextColor(dc, colourRef(::IsWindowEnabled(control) ? look.ink : look.faded));
    wchar_t className[32] = {};
    ::GetClassNameW(control, className, 32);
    // Read-only and disabled edits send WM_CTLCOLORSTATIC, so the class name is checked too.
    const bool isEdit = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX
        || ::lstrcmpiW(className, WC_EDITW) == 0;
    if (isEdit) {
        // An edit reaching here through WM_CTLCOLORSTATIC is read-only or disabled, so it gets the
        // disabled base.
        const bool enabled = ::IsWindowEnabled(control) && message != WM_CTLCOLORSTATIC;
        ::SetBkColor(dc, colourRef(enabled ? look.base : look.disabledBase));
        return reinterpret_cast<LRESULT>(enabled ? m_base : m_disabledBase);
    }
    ::SetBkColor(dc, colourRef(look.window));
    ::SetBkMode(dc, TRANSPARENT);
    // Every other control draws transparent text over the window's brush.
    return reinterpret_cast<LRESULT>(m_window);
}

bool Theme::measureItem(MEASUREITEMSTRUCT& item) const
{
    if (item.CtlType != ODT_MENU)
        return false;
    // Menu items carry their Picture in itemData; the item asks only for the picture's room.
    const SIZE size = PictureSize(static_cast<window::Picture>(item.itemData));
    item.itemWidth = static_cast<UINT>(size.cx);
    item.itemHeight = static_cast<UINT>(size.cy);
    return true;
}

bool Theme::drawItem(const DRAWITEMSTRUCT& item) const
{
    if (item.CtlType == ODT_MENU) {
        // A menu item's picture, in the room measureItem asked for.
        const auto picture = static_cast<window::Picture>(item.itemData);
        const SIZE size = PictureSize(picture);
        // The picture is centred vertically at the item's left edge.
        const int top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - size.cy) / 2;
        ::DrawIconEx(item.hDC, item.rcItem.left, top, PictureIcon(picture), size.cx, size.cy, 0, nullptr, DI_NORMAL);
        return true;
    }
    if (item.CtlType != ODT_BUTTON)
        return false;
    const window::ControlDescription* button = window::findControl(static_cast<int>(item.CtlID));
    // A button id not found in the descriptions is drawn without a picture.
    const window::Picture picture = button ? button->picture : window::Picture::None;
    const SIZE size = PictureSize(picture);
    // A picture-only button's text names it for screen readers.
    drawButton(item, picture == window::Picture::None ? nullptr : PictureIcon(picture), size.cx, size.cy,
               !(button && button->pictureOnly));
    return true;
}

} // namespace gui::win32
