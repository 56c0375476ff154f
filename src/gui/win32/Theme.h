#pragma once
// "Smokey Quartz Kamri", the program's look (window/Palette.h) on Windows, and the painting
// of every window of the Win32 front end: the palette's brushes given to the standard
// controls through WM_CTLCOLOR*, the push buttons and the menu items' pictures drawn by the
// window (owner-draw), the edit fields' flat borders and the line above the status bar, and
// the Tahoma fonts of the windows at the system's DPI.

#include "window/Palette.h"
#include "window/WindowDescription.h"

#include <optional>
#include <string>
#include <windows.h>

namespace gui::win32 {

// A colour of the described look as GDI's.
constexpr COLORREF colourRef(window::Colour colour)
{
    return RGB(colour.red, colour.green, colour.blue);
}

// The brushes of the palette and the fonts, made once and kept for the whole run.
class Theme {
public:
    static Theme& instance();

    HBRUSH windowBrush() const { return m_window; }

    // The system's DPI (LOGPIXELSY of the screen) and a design pixel count at that DPI.
    int dpi() const { return m_dpi; }
    int scale(int designPixels) const { return MulDiv(designPixels, m_dpi, 96); }

    // "Tahoma" with a character height of designPixels at 96 DPI, scaled; made once per size.
    HFONT tahoma(int designPixels);

    // A window's WM_CTLCOLOR* answer: the palette's text and background for the control,
    // edit fields on the base colour, every other control on the window's.
    LRESULT colourControl(UINT message, HDC dc, HWND control) const;
    // A window's WM_MEASUREITEM and WM_DRAWITEM: a menu item's picture and a described push
    // button (its face, frame, picture and caption). False for anything else.
    bool measureItem(MEASUREITEMSTRUCT& item) const;
    bool drawItem(const DRAWITEMSTRUCT& item) const;
    // A window's WM_PAINT: the flat borders of its edit fields (the focused one darker) and
    // the line above its status bar.
    void paintFrames(HWND window, HDC dc, const window::WindowDescription& design) const;
    // The messages of a window's look as every window of design answers them: its frames
    // painted, its owner-drawn buttons measured and drawn, its controls' colours, a field's
    // border redrawn as the field gains or loses the focus; nothing
    // for any other message (the window goes on with it).
    std::optional<LRESULT> answerLook(HWND window, const window::WindowDescription& design, UINT message,
                                      WPARAM wParam, LPARAM lParam) const;
    // The edit fields with the flat border, drawn by the window around them.
    static bool hasFlatBorder(const window::ControlDescription& control);
    // A flat-bordered control's border in its window's coordinates.
    static RECT borderRect(HWND control);

    // The width a button's picture and text take side by side in the font selected into dc,
    // and the room a button of buttonWidth leaves them inside its frame.
    int buttonLabelWidth(HDC dc, const std::wstring& text, int pictureWidth) const;
    int buttonLabelRoom(int buttonWidth) const { return buttonWidth - 4 - 2 * scale(2); }
    // The width of text in font, and the font's line height.
    static SIZE textExtent(HFONT font, const std::wstring& text);
    // The width a control's caption takes as the window draws it at this DPI (the text in
    // the control's font and what the control draws beside it: a check box's box, a group
    // box's insets, a button's picture and frame), and the room its design width gives it.
    // needed 0: the control shows no caption (edits, the status bar, picture-only buttons).
    struct CaptionRoom {
        int needed = 0;
        int room = 0;
    };
    CaptionRoom captionRoom(const window::ControlDescription& control, const std::wstring& caption);

private:
    Theme();
    ~Theme();
    void drawButton(const DRAWITEMSTRUCT& item, HICON picture, int pictureWidth, int pictureHeight,
                    bool withText) const;
    HBRUSH m_window;
    HBRUSH m_base;
    HBRUSH m_disabledBase;
    int m_dpi = 96;
    struct FontOfSize {
        int pixels;
        HFONT font;
    };
    FontOfSize m_fonts[8] = {};
};

} // namespace gui::win32
