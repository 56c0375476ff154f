#pragma once
// A window's controls as its description has them (window/WindowDescription.h), made one
// way for every window of the Win32 front end: a child window per control under the
// control's ID (GetDlgItem; what the UI tests drive), at its place scaled by the display's
// DPI, in its font, with its caption; push buttons drawn by the window (Theme), a
// picture-only button named in its tooltip, the radio buttons of a window in one group.
// The controls that take the focus come first, in tab order (the order of the dialog
// keys), the group boxes last, below their controls. What the program reads from and sets
// in a control (controller::ControlSurface) is done here for every kind.

#include "controller/WindowViews.h"
#include "window/WindowDescription.h"

#include <map>
#include <string>
#include <vector>

#include <windows.h>

namespace gui::win32 {

class Controls : public controller::ControlSurface {
public:
    // Makes every control of design in window, whose client area has the design's size.
    Controls(const window::WindowDescription& design, HWND window);
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    // The outer size of a window of design with that style, at the display's DPI.
    static SIZE outerSize(const window::WindowDescription& design, DWORD style, DWORD exStyle);

    HWND at(window::Control id) const { return ::GetDlgItem(m_window, window::id(id)); }

    // ControlSurface
    std::u16string text(window::Control id) const override;
    void setText(window::Control id, const std::u16string& text) override;
    bool checked(window::Control id) const override;
    void setChecked(window::Control id, bool checked) override;
    void enable(window::Control id, bool enabled) override;
    void focus(window::Control id) override;
    void setHint(window::Control id, const std::u16string& hint) override;
    void setItems(window::Control id, const std::vector<std::u16string>& items, std::size_t chosen) override;
    std::size_t chosenItem(window::Control id) const override;

private:
    void make(const window::ControlDescription& described, bool startsGroup);
    HWND add(const wchar_t* className, const std::wstring& text, DWORD style, const window::ControlDescription& described,
             const window::Rect& place);
    HWND toolTip();
    void fitLabel(window::Control id);

    HWND m_window;
    HWND m_toolTip = nullptr;
    std::map<window::Control, std::wstring> m_hints; // the hints' texts, kept while shown
    std::wstring m_status;                           // the status bar's one part
};

} // namespace gui::win32
