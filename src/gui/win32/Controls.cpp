/*
 * Builds each control of a window description as a child window of the given parent, then serves
 * the program's reads and writes of those controls through the ControlSurface methods. The
 * constructor fixes the creation order and the radio grouping, make picks the class and styles for
 * each kind, and add creates the child window at its scaled place under its control ID and sets
 * its font. Later calls find a control by its ID with at (GetDlgItem), so they work only while the
 * parent window exists. The tooltip is made on first need and shared by picture-only buttons and
 * hints; m_status and m_hints keep texts the window still reads.
 */
#include "gui/win32/Controls.h"

#include "gui/win32/HistoryChart.h"
#include "gui/win32/Theme.h"
#include "gui/win32/WinUi.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

namespace gui::win32 {

using window::Control;
using window::Kind;

Controls::Controls(const window::WindowDescription& design, HWND window) : m_window(window)
{
    // Creation order is the order of the dialog keys: first the controls tabOrder returns, then
    // the described controls with a negative tab other than group boxes, then every group box.
    std::vector<const window::ControlDescription*> order = window::tabOrder(design);
    for (const window::ControlDescription& described : design.controls)
        if (described.tab < 0 && described.kind != Kind::GroupBox)
            order.push_back(&described);
    for (const window::ControlDescription& described : design.controls)
        if (described.kind == Kind::GroupBox)
            order.push_back(&described);
    // A run of radio buttons is one group: the arrow keys move within it.
    Kind before = Kind::GroupBox;
    // WS_GROUP goes wherever a run of radio buttons starts or ends. For Label, Radio, Radio,
    // CheckBox: the label gets none (false != false), the first radio gets it (true != false), the
    // second gets none (true != true), and the check box gets it (false != true), which closes the
    // radio group so the arrow keys stop there.
    for (const window::ControlDescription* described : order) {
        const bool radio = described->kind == Kind::RadioButton;
        make(*described, radio != (before == Kind::RadioButton));
        before = described->kind;
    }
}

// Scales the design's client size to device pixels, then lets AdjustWindowRectEx add the frame and
// caption for style and exStyle, with no menu bar; a 300 by 200 client at 150 % becomes 450 by 300
// before the frame is added.
SIZE Controls::outerSize(const window::WindowDescription& design, DWORD style, DWORD exStyle)
{
    const Theme& theme = Theme::instance();
    RECT frame = {0, 0, theme.scale(design.client.width), theme.scale(design.client.height)};
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

HWND Controls::add(const wchar_t* className, const std::wstring& text, DWORD style,
                   const window::ControlDescription& described, const window::Rect& place)
{
    Theme& theme = Theme::instance();
    // The control ID goes in as the child window ID (the HMENU slot), which at and GetDlgItem look
    // up; place is in design units and each side is scaled here, so callers pass unscaled
    // rectangles.
    HWND control = ::CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                                     theme.scale(place.left), theme.scale(place.top), theme.scale(place.width),
                                     theme.scale(place.height), m_window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(window::id(described.id))),
                                     ::GetModuleHandleW(nullptr), nullptr);
    // A failed creation ends the whole window's construction with an exception that names the
    // control.
    if (!control)
        throw std::runtime_error("window: the control " + std::string(described.name) + " could not be created");
    // A control whose fontPixels is not positive keeps its class's default font.
    if (described.fontPixels > 0)
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(theme.tahoma(described.fontPixels)), FALSE);
    return control;
}

void Controls::make(const window::ControlDescription& described, bool startsGroup)
{
    // Copies the UTF-16 code units one to one into wchar_t, which is 16-bit on Windows.
    const std::wstring caption(described.caption.begin(), described.caption.end());
    // Only controls with a non-negative tab are reached by the Tab key.
    const DWORD style = (described.tab >= 0 ? WS_TABSTOP : 0) | (startsGroup ? WS_GROUP : 0);
    window::Rect place = window::placeInWindow(described);
    switch (described.kind) {
    case Kind::CheckBox:
        add(WC_BUTTONW, caption, style | BS_AUTOCHECKBOX, described, place);
        break;
    case Kind::RadioButton:
        add(WC_BUTTONW, caption, style | BS_AUTORADIOBUTTON, described, place);
        break;
    case Kind::Button: {
        // Drawn by the theme (WM_DRAWITEM); a picture-only button's text names it for screen
        // readers and its tooltip.
        HWND button = add(WC_BUTTONW, caption, style | BS_OWNERDRAW, described, place);
        if (described.pictureOnly) {
            TOOLINFOW tool = {};
            tool.cbSize = sizeof(tool);
            // TTF_IDISHWND makes uId the button's handle, so the tip covers the whole button, and
            // TTF_SUBCLASS lets the tooltip watch the button's mouse messages itself.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = m_window;
            tool.uId = reinterpret_cast<UINT_PTR>(button);
            tool.lpszText = const_cast<wchar_t*>(caption.c_str());
            // Without a tooltip window the button is still made, just without its tip.
            if (HWND tip = toolTip())
                ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        break;
    }
    case Kind::GroupBox:
        add(WC_BUTTONW, caption, style | BS_GROUPBOX, described, place);
        break;
    case Kind::Label:
        add(WC_STATICW, caption, style | SS_LEFT | SS_NOPREFIX, described, place);
        if (described.sizesToText)
            fitLabel(described.id);
        break;
    case Kind::Edit:
    case Kind::PasswordEdit: {
        // Inside its flat one-pixel border (drawn by the window).
        place = window::Rect{place.left + 1, place.top + 1, place.width - 2, place.height - 2};
        const DWORD password = described.kind == Kind::PasswordEdit ? ES_PASSWORD : 0;
        HWND edit = add(WC_EDITW, caption, style | ES_AUTOHSCROLL | password, described, place);
        if (password)
            ::SendMessageW(edit, EM_SETPASSWORDCHAR, window::kPasswordCharacter, 0);
        // A maxLength of zero or less leaves the edit's default limit.
        if (described.maxLength > 0)
            ::SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(described.maxLength), 0);
        break;
    }
    case Kind::ComboBox:
    case Kind::DropDownList: {
        // The combo box's height covers its drop-down list; its field keeps the design height.
        const int fieldHeight = place.height;
        // The extra 120 design units are the room the open list gets below the field.
        place.height += 120;
        const DWORD kindStyle = described.kind == Kind::ComboBox ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST;
        HWND box = add(WC_COMBOBOXW, L"", style | WS_VSCROLL | kindStyle, described, place);
        for (const std::u16string_view item : described.items) {
            const std::wstring text(item.begin(), item.end());
            ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        ::SendMessageW(box, CB_SETCURSEL, 0, 0);
        RECT field = {};
        ::GetWindowRect(box, &field);
        const LRESULT itemHeight = ::SendMessageW(box, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        // A drop-down list's field, measured here before its first layout, ends up two
        // pixels higher than its item height and this frame make.
        const LONG extra = (field.bottom - field.top) - static_cast<LONG>(itemHeight)
            + (described.kind == Kind::DropDownList ? 2 : 0);
        const LONG wanted = Theme::instance().scale(fieldHeight) - extra;
        // Any measure that is not positive leaves the system's height as it is.
        if (itemHeight > 0 && extra > 0 && wanted > 0)
            ::SendMessageW(box, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), wanted);
        break;
    }
    case Kind::StatusBar: {
        // One part spanning the bar, the system's status-bar font.
        HWND bar = add(STATUSCLASSNAMEW, L"", style | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, described,
                       place);
        // A right edge of -1 lets the single part reach the end of the bar.
        int parts[] = {-1};
        ::SendMessageW(bar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
        ::SendMessageW(bar, SB_SETBKCOLOR, 0, static_cast<LPARAM>(colourRef(window::kPalette.window)));
        break;
    }
    case Kind::Chart:
        // windowClass registers the chart class if needed before its name is used.
        add(HistoryChart::windowClass(), caption, style, described, place); // painted by its window's chart
        break;
    }
}

HWND Controls::toolTip()
{
    // Made on first need and kept; if creation fails it stays null and the next call tries again.
    // It is topmost so it shows over the window, and m_window owns it.
    if (!m_toolTip)
        m_toolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
    return m_toolTip;
}

void Controls::fitLabel(Control id)
{
    HWND label = at(id);
    // Measures the current text in the label's own font and resizes the label to it while keeping
    // its position; the width is at least 1, so an empty label still has a window.
    const SIZE size = Theme::textExtent(reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)),
                                        wide(text(id)));
    ::SetWindowPos(label, nullptr, 0, 0, std::max<LONG>(size.cx, 1), size.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The old extent is part of the parent's background.
    RECT rect;
    ::GetWindowRect(label, &rect);
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
    // The new rectangle is widened by 200 design units to the right, so a label that shrank by up
    // to that much gets its former text repainted by the parent.
    rect.right += Theme::instance().scale(200);
    ::InvalidateRect(m_window, &rect, TRUE);
}

std::u16string Controls::text(Control id) const
{
    // The status bar's one part is the text last set.
    if (window::describe(id).kind == Kind::StatusBar)
        return fromWide(m_status);
    HWND control = at(id);
    const int length = ::GetWindowTextLengthW(control);
    // Leaves one extra character for the terminator GetWindowTextW writes, then cuts the string to
    // what was copied, so an empty control gives an empty string.
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return fromWide(text);
}

void Controls::setItems(Control id, const std::vector<std::u16string>& items, std::size_t chosen)
{
    HWND box = at(id);
    // No note goes to the window: CBN_SELCHANGE comes from the user's choice only.
    ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
    // Each temporary wide string lives until CB_ADDSTRING returns.
    for (const std::u16string& item : items)
        ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
    ::SendMessageW(box, CB_SETCURSEL, chosen < items.size() ? static_cast<WPARAM>(chosen) : 0, 0);
}

std::size_t Controls::chosenItem(Control id) const
{
    const LRESULT chosen = ::SendMessageW(at(id), CB_GETCURSEL, 0, 0);
    // No selection (CB_ERR) reads as the first item, so callers cannot tell it from item 0.
    return chosen == CB_ERR ? 0 : static_cast<std::size_t>(chosen);
}

void Controls::setText(Control id, const std::u16string& text)
{
    const window::ControlDescription& described = window::describe(id);
    if (described.kind == Kind::StatusBar) {
        // The text is kept in m_status because text reads the status bar from there, not from the
        // window.
        m_status = wide(text);
        ::SendMessageW(at(id), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(m_status.c_str()));
        return;
    }
    ::SetWindowTextW(at(id), wide(text).c_str());
    // Labels marked sizesToText are refitted after every change.
    if (described.sizesToText)
        fitLabel(id);
}

bool Controls::checked(Control id) const
{
    // An indeterminate state counts as not checked.
    return ::SendMessageW(at(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Controls::setChecked(Control id, bool checked)
{
    ::SendMessageW(at(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Controls::enable(Control id, bool enabled)
{
    ::EnableWindow(at(id), enabled ? TRUE : FALSE);
}

void Controls::focus(Control id)
{
    // Selecting the whole text (0 to -1) lets typing replace it.
    HWND field = at(id);
    ::SetFocus(field);
    ::SendMessageW(field, EM_SETSEL, 0, -1);
}

void Controls::setHint(Control id, const std::u16string& hint)
{
    // A disabled control gets no mouse messages: the hint is a tool of the window over the
    // control's rectangle.
    std::wstring& kept = m_hints[id];
    kept = wide(hint);
    HWND tip = toolTip();
    if (!tip)
        return;
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = m_window;
    // The tool belongs to the window and is named by the control's numeric ID. Its rectangle is
    // the control's, mapped into the window's client coordinates at this moment.
    tool.uId = static_cast<UINT_PTR>(window::id(id));
    ::GetWindowRect(at(id), &tool.rect);
    ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&tool.rect), 2);
    tool.lpszText = kept.data();
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

} // namespace gui::win32
