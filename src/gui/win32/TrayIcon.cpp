/*
 * Keeps one notification-area icon for the main window: its hint, its normal or dimmed picture,
 * balloon notices and mouse callbacks. Each shell call builds its NOTIFYICONDATAW through data(),
 * which fills only the members its flags ask for. m_added records whether the shell holds the
 * icon, so changes made while it does not are stored and not sent. In test-mirror mode two hidden
 * static children carry the hint and the last notice's text.
 */
#include "gui/win32/TrayIcon.h"

#include "gui/win32/ControlIds.h"
#include "gui/win32/Pictures.h"
#include "platform/Log.h"

#include <commctrl.h>

#include <algorithm>

namespace gui::win32 {

namespace {

// The shell's room for the hint and a balloon's text, their terminating zeros included.
constexpr size_t kHintRoom = sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t);
constexpr size_t kBalloonRoom = sizeof(NOTIFYICONDATAW::szInfo) / sizeof(wchar_t);

// What the shell shows of a text: line breaks as LF (the program's texts keep CR LF and
// lone CRs), cut to the room of the field (with its terminating zero).
std::wstring shownText(const std::u16string& text, size_t room)
{
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF becomes one LF and a lone CR becomes LF, while a lone LF passes unchanged:
        // "a\r\nb\rc" becomes "a\nb\nc".
        if (text[i] == u'\r') {
            shown.push_back(L'\n');
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            shown.push_back(static_cast<wchar_t>(text[i]));
        }
    }
    // Cut to one less than the field's room, leaving space for the terminating zero.
    if (shown.size() > room - 1)
        shown.resize(room - 1);
    return shown;
}

template <size_t N>
void copyInto(wchar_t (&field)[N], const std::wstring& text)
{
    // Cut again to the field's size, so the field is zero-terminated whatever the text's length.
    const size_t count = std::min(text.size(), N - 1);
    std::copy_n(text.data(), count, field);
    field[count] = L'\0';
}

// A 1 x 1 static without WS_VISIBLE, given an id so GetDlgItem finds it later.
void makeMirror(HWND window, int id, const std::wstring& text)
{
    ::CreateWindowExW(0, WC_STATICW, text.c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 1, 1, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

} // namespace

TrayIcon::TrayIcon(HWND window, HMENU menu, const std::u16string& hint, bool testMirror, std::function<void()> clicked)
    : m_window(window),
      m_menu(menu),
      m_testMirror(testMirror),
      m_clicked(std::move(clicked)),
      m_hint(shownText(hint, kHintRoom))
{
    if (m_testMirror) {
        makeMirror(m_window, kTrayHintMirror, m_hint);
        makeMirror(m_window, kNoticeMirror, L"");
    }
}

TrayIcon::~TrayIcon()
{
    // Removes the icon from the shell if it was added.
    show(false);
}

NOTIFYICONDATAW TrayIcon::data(UINT flags) const
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = m_window;
    data.uID = kTrayIconId;
    data.uFlags = flags;
    // The callback message is set only when NIF_MESSAGE is asked for.
    if (flags & NIF_MESSAGE)
        data.uCallbackMessage = kTrayCallbackMessage;
    if (flags & NIF_ICON) {
        // The icon is made at the system's small-icon size.
        const int side = ::GetSystemMetrics(SM_CXSMICON);
        data.hIcon = m_dimmed ? DimmedProgramIcon(side) : ProgramIcon(side);
    }
    if (flags & NIF_TIP)
        copyInto(data.szTip, m_hint);
    return data;
}

void TrayIcon::show(bool shown)
{
    // Showing while already added deletes the icon and adds it again.
    if (m_added) {
        // Added again when shown: the shell may have restarted and lost it.
        NOTIFYICONDATAW removed = data(0);
        ::Shell_NotifyIconW(NIM_DELETE, &removed);
        m_added = false;
    }
    if (!shown)
        return;
    NOTIFYICONDATAW added = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    // After a refusal m_added stays false: setHint and setDimmed then only store their state, and
    // the next show tries again.
    m_added = ::Shell_NotifyIconW(NIM_ADD, &added) != FALSE;
    if (!m_added)
        platform::LogWarning("tray icon: Shell_NotifyIconW refused the icon");
}

void TrayIcon::setHint(const std::u16string& text)
{
    m_hint = shownText(text, kHintRoom);
    if (m_testMirror)
        ::SetWindowTextW(::GetDlgItem(m_window, kTrayHintMirror), m_hint.c_str());
    if (!m_added)
        return;
    NOTIFYICONDATAW changed = data(NIF_TIP);
    ::Shell_NotifyIconW(NIM_MODIFY, &changed);
}

void TrayIcon::setDimmed(bool dimmed)
{
    // No change means no shell call.
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    if (!m_added)
        return;
    NOTIFYICONDATAW changed = data(NIF_ICON);
    ::Shell_NotifyIconW(NIM_MODIFY, &changed);
}

void TrayIcon::showNotice(const std::u16string& text, int timeoutMs)
{
    NOTIFYICONDATAW balloon = data(NIF_INFO);
    const std::wstring shown = shownText(text, kBalloonRoom);
    copyInto(balloon.szInfo, shown);
    // An empty title and NIIF_NONE give a balloon with no title and no icon.
    balloon.szInfoTitle[0] = L'\0';
    balloon.dwInfoFlags = NIIF_NONE;
    // A negative timeout is sent as 0.
    balloon.uTimeout = static_cast<UINT>(std::max(timeoutMs, 0));
    if (m_testMirror)
        ::SetWindowTextW(::GetDlgItem(m_window, kNoticeMirror), shown.c_str());
    // The notice is logged, not shown, when the icon is not in the shell or the shell refuses it.
    if (!m_added || !::Shell_NotifyIconW(NIM_MODIFY, &balloon))
        platform::LogWarning("notice: the tray icon could not show the balloon");
}

void TrayIcon::onCallback(UINT mouseMessage)
{
    switch (mouseMessage) {
    case WM_LBUTTONDBLCLK:
        // A double click is one click: its second release does not toggle again.
        m_doubleClickSeen = true;
        break;
    case WM_LBUTTONUP:
        // For down, up, double click, up: the first up clicks, the double click sets the flag and
        // the second up is swallowed.
        if (m_doubleClickSeen) {
            m_doubleClickSeen = false;
            break;
        }
        if (m_clicked)
            m_clicked();
        break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        openMenu();
        break;
    default:
        break;
    }
}

void TrayIcon::openMenu()
{
    // The menu opens at the cursor. WM_NULL is posted afterwards so the window gets a message once
    // TrackPopupMenuEx returns.
    POINT at = {};
    ::GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only while the program is in the
    // foreground.
    ::SetForegroundWindow(m_window);
    ::TrackPopupMenuEx(m_menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | TPM_RIGHTALIGN, at.x, at.y, m_window, nullptr);
    ::PostMessageW(m_window, WM_NULL, 0, 0);
}

} // namespace gui::win32
