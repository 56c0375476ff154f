#pragma once
// The program's icon in the notification area on Win32 (Shell_NotifyIconW): added once the
// window is docked and again when the shell restarts, with the tray hint, the program's
// picture (dimmed while the shown balance is stale) and the balloons of the notices. A
// left click is reported (a double click counts once), a right click opens the tray menu.
// With the test mirror (SALDOMON_TEST_MIRROR=1), hidden static controls of the window copy
// the hint and the last balloon's text (kTrayHintMirror, kNoticeMirror).

#include <functional>
#include <string>

#include <windows.h>
#include <shellapi.h>

namespace gui::win32 {

class TrayIcon {
public:
    // window: the icon's owner, which gets its callback messages (kTrayCallbackMessage);
    // menu: the tray menu; hint: the first tray hint; clicked: a left click.
    TrayIcon(HWND window, HMENU menu, const std::u16string& hint, bool testMirror, std::function<void()> clicked);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Added to the notification area (again, after the shell restarted), or removed.
    void show(bool shown);
    bool shown() const { return m_added; }
    // The hint; lone CRs and CR LFs as line breaks, cut to the shell's room.
    void setHint(const std::u16string& text);
    const std::wstring& hint() const { return m_hint; }
    void setDimmed(bool dimmed);
    // A balloon at the icon: no title, no icon.
    void showNotice(const std::u16string& text, int timeoutMs);

    // The icon's callback message: the mouse message it carries.
    void onCallback(UINT mouseMessage);

private:
    // The icon's data for the shell, with the fields flags name filled in.
    NOTIFYICONDATAW data(UINT flags) const;
    void openMenu();

    HWND m_window;
    HMENU m_menu;
    bool m_testMirror;
    std::function<void()> m_clicked;
    std::wstring m_hint;
    bool m_added = false;
    bool m_dimmed = false;
    bool m_doubleClickSeen = false;
};

} // namespace gui::win32
