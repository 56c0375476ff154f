#pragma once
// "Smokey Quartz Kamri", the program's look on Windows: the colours of the Linux build
// (src/gui/qt/Theme.cpp) given to the standard controls through WM_CTLCOLOR* and painted on
// the push buttons, and the Tahoma fonts of the window at the system's DPI.

#include "window/WindowDescription.h"

#include <string>
#include <windows.h>

namespace gui::win32 {

// The palette.
struct ThemeColours {
    static constexpr COLORREF kWindow = RGB(0xd8, 0xd1, 0xc8);      // background of the window
    static constexpr COLORREF kInk = RGB(0x2a, 0x24, 0x20);         // every text
    static constexpr COLORREF kFaded = RGB(0x9a, 0x8f, 0x84);       // disabled text
    static constexpr COLORREF kBase = RGB(0xfa, 0xf7, 0xf3);        // edit fields
    static constexpr COLORREF kDisabledBase = RGB(0xe6, 0xe0, 0xd8);
    static constexpr COLORREF kButton = RGB(0xcd, 0xc3, 0xb7);      // push buttons
    static constexpr COLORREF kLight = RGB(0xef, 0xea, 0xe3);
    static constexpr COLORREF kMid = RGB(0xa8, 0x9b, 0x8c);
    static constexpr COLORREF kDark = RGB(0x7d, 0x70, 0x62);
    static constexpr COLORREF kShadow = RGB(0x3d, 0x34, 0x2c);
    static constexpr COLORREF kHighlight = RGB(0x6f, 0x5b, 0x4b);   // focus frame, pressed button
    static constexpr COLORREF kEditBorder = RGB(0x8c, 0x7f, 0x71);  // flat edit border
    static constexpr COLORREF kStatusLine = RGB(0xb3, 0xa7, 0x98);  // line above the status bar
};

// The brushes of the palette, made once and kept for the whole run.
class Theme {
public:
    static Theme& instance();

    HBRUSH windowBrush() const { return m_window; }
    HBRUSH baseBrush() const { return m_base; }
    HBRUSH disabledBaseBrush() const { return m_disabledBase; }
    HBRUSH buttonBrush() const { return m_button; }

    // The system's DPI (LOGPIXELSY of the screen) and a design pixel count at that DPI.
    int dpi() const { return m_dpi; }
    int scale(int designPixels) const { return MulDiv(designPixels, m_dpi, 96); }

    // "Tahoma" with a character height of designPixels at 96 DPI, scaled; made once per size.
    HFONT tahoma(int designPixels);

    // A push button as the theme draws it: face, frame, picture and text (WM_DRAWITEM).
    void drawButton(const DRAWITEMSTRUCT& item, HICON picture, int pictureWidth, int pictureHeight,
                    bool withText) const;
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
    // The one-pixel flat border of an edit field, drawn around its window rectangle in the
    // parent's coordinates.
    void drawEditBorder(HDC dc, const RECT& rect, bool focused) const;

private:
    Theme();
    ~Theme();
    HBRUSH m_window;
    HBRUSH m_base;
    HBRUSH m_disabledBase;
    HBRUSH m_button;
    int m_dpi = 96;
    struct FontOfSize {
        int pixels;
        HFONT font;
    };
    FontOfSize m_fonts[8] = {};
};

} // namespace gui::win32
