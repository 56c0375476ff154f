// Drives the running Saldomon.exe from another process of the same Wine server (or Windows
// session), through the window's fixed control and command IDs (src/window/WindowDescription.h,
// src/gui/win32/ControlIds.h):
//
//   ui_driver describe              the program's window description as JSON
//                                   (window::describeAsJson)
//   ui_driver state                 the window and its controls as one JSON object
//   ui_driver captions              each captioned control's caption as shown, the width it
//                                   needs as the window draws it (GetTextExtentPoint32 in the
//                                   control's font at the display's DPI) and the room the
//                                   control gives it, as JSON
//   ui_driver set ID TEXT           WM_SETTEXT to a control
//   ui_driver click ID              BM_CLICK (posted) to a button
//   ui_driver command ID|NAME       WM_COMMAND with a command's ID (posted); NAME: the command's
//                                   name in the window description ("exit")
//   ui_driver tray left|right|double  the tray icon's callback message as a click makes it
//   ui_driver menu tray|window N|NAME  opens the tray menu (tray icon's right click) or the
//                                   window's menu (WM_CONTEXTMENU) and picks its Nth item
//                                   (1-based), or the item of the command NAME, with the
//                                   arrow keys and Enter
//   ui_driver watch-start MS        waits up to MS for the window to show, then for it to
//                                   hide again, polling every few milliseconds; prints both
//                                   places as JSON
//   ui_driver boxes                 the program's open message boxes as JSON
//   ui_driver answer BUTTON_ID      presses a button of the program's message box
//   ui_driver forget-password       removes the program's Credential Manager entry
//   ui_driver password-is TEXT [TARGET]
//                                   exit 0 when the program's Credential Manager entry
//                                   (or TARGET, "Saldomon:LOGIN" of another account) holds
//                                   TEXT, 1 when it holds another, 3 when there is none
//   ui_driver power sleep|wake      WM_POWERBROADCAST (posted) as the system sends it before
//                                   a sleep (PBT_APMSUSPEND) and after (PBT_APMRESUMESUSPEND)
//   ui_driver history-state         the history windows (how many are open) and the first one's
//                                   caption, client area and controls as JSON
//   ui_driver history-click ID      BM_CLICK (posted) to a control of the history window
//   ui_driver history-close         WM_CLOSE (posted) to the history window
//   ui_driver chart-point X Y       the pointer moved over the history chart to X, Y (its
//                                   client pixels; WM_MOUSEMOVE posted)
//   ui_driver chart-capture FILE    the history chart's pixels as the screen shows them, as a
//                                   24-bit BMP file
//   ui_driver save-as PATH          answers the program's "Save as" dialog with PATH
//
// Exit status 0 on success, 1 when the window is not there, 2 on a usage error. Texts are
// printed as UTF-8.

#include "gui/win32/ControlIds.h"
#include "gui/win32/Theme.h"

#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <wincred.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace gui::win32;

namespace {

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                          nullptr);
    return bytes;
}

std::string json(const std::wstring& text)
{
    std::string out = "\"";
    for (const char c : utf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// WM_GETTEXT across processes: the system copies the text.
std::wstring textOf(HWND window)
{
    if (!window)
        return {};
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                          5000, &copied);
    text.resize(copied);
    return text;
}

std::string rectJson(const RECT& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "[%ld,%ld,%ld,%ld]", static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
    return text;
}

bool checked(HWND button)
{
    DWORD_PTR state = 0;
    ::SendMessageTimeoutW(button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    return state == BST_CHECKED;
}

HWND mainWindow()
{
    return ::FindWindowW(kMainWindowClass, nullptr);
}

// The program's top-level windows of the history window's class.
std::vector<HWND> historyWindows()
{
    std::vector<HWND> found;
    for (HWND window = ::FindWindowExW(nullptr, nullptr, kHistoryWindowClass, nullptr); window;
         window = ::FindWindowExW(nullptr, window, kHistoryWindowClass, nullptr))
        found.push_back(window);
    return found;
}

HWND historyWindow()
{
    const std::vector<HWND> found = historyWindows();
    return found.empty() ? nullptr : found.front();
}

struct NamedControl {
    int id;
    std::string name;
};

// The main window's controls as described, and the test mirror's.
std::vector<NamedControl> namedControls()
{
    std::vector<NamedControl> controls;
    for (const window::ControlDescription& control : window::kMainWindow.controls)
        controls.push_back({window::id(control.id), std::string(control.name)});
    controls.push_back({kTrayHintMirror, "trayHintMirror"});
    controls.push_back({kNoticeMirror, "noticeMirror"});
    return controls;
}

// The window's place and what it stands in, as the watch reports it.
std::string placeJson(HWND window)
{
    RECT outer = {};
    ::GetWindowRect(window, &outer);
    RECT workArea = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    return "{\"visible\":" + std::string(::IsWindowVisible(window) ? "true" : "false") + ",\"outer\":"
        + rectJson(outer) + ",\"workArea\":" + rectJson(workArea) + ",\"screen\":["
        + std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + "," + std::to_string(::GetSystemMetrics(SM_CYSCREEN))
        + "]}";
}

int watchStart(DWORD timeoutMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    HWND window = nullptr;
    while (::GetTickCount64() < deadline) {
        window = mainWindow();
        if (window && ::IsWindowVisible(window))
            break;
        window = nullptr;
        ::Sleep(2);
    }
    if (!window) {
        print("{\"shown\":null}");
        return 1;
    }
    const ULONGLONG shownAt = ::GetTickCount64();
    std::string shown = placeJson(window);
    // The frame may be placed a moment after the first showing: the last place while shown.
    while (::GetTickCount64() < deadline && ::IsWindow(window) && ::IsWindowVisible(window)) {
        shown = placeJson(window);
        ::Sleep(2);
    }
    const ULONGLONG hiddenAt = ::GetTickCount64();
    ::Sleep(300); // the hidden window is moved to its docked place right after
    const bool hidden = ::IsWindow(window) && !::IsWindowVisible(window);
    print("{\"shown\":" + shown + ",\"shownMs\":" + std::to_string(hiddenAt - shownAt)
          + ",\"hidden\":" + (hidden ? placeJson(window) : std::string("null")) + "}");
    return hidden ? 0 : 1;
}

// The open popup menu of the program's thread, if any.
struct MenuSearch {
    DWORD thread;
    HWND found;
};

BOOL CALLBACK findMenu(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<MenuSearch*>(parameter);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    if (std::wcscmp(className, L"#32768") == 0 && ::IsWindowVisible(window)
        && ::GetWindowThreadProcessId(window, nullptr) == search->thread) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND openMenu(DWORD thread)
{
    MenuSearch search{thread, nullptr};
    ::EnumWindows(findMenu, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void postKey(HWND window, UINT key)
{
    ::PostMessageW(window, WM_KEYDOWN, key, 1);
    ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

int pickFromMenu(HWND window, bool tray, int position)
{
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    if (tray) {
        ::PostMessageW(window, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONDOWN);
        ::PostMessageW(window, kTrayCallbackMessage, kTrayIconId, WM_RBUTTONUP);
    } else {
        RECT rect = {};
        ::GetWindowRect(window, &rect);
        ::PostMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
                       MAKELPARAM(rect.left + 40, rect.top + 180));
    }
    HWND menu = nullptr;
    for (int attempt = 0; attempt < 500 && !menu; ++attempt) {
        menu = openMenu(thread);
        if (!menu)
            ::Sleep(10);
    }
    if (!menu) {
        std::fputs("ui_driver: the menu did not open\n", stderr);
        return 1;
    }
    // The menu's own loop reads the keys of its thread's queue.
    for (int i = 0; i < position; ++i)
        postKey(menu, VK_DOWN);
    postKey(menu, VK_RETURN);
    for (int attempt = 0; attempt < 500 && openMenu(thread); ++attempt)
        ::Sleep(10);
    return openMenu(thread) ? 1 : 0;
}

int state()
{
    HWND window = mainWindow();
    if (!window) {
        print("{\"found\":false}");
        return 1;
    }
    RECT outer = {};
    ::GetWindowRect(window, &outer);
    RECT client = {};
    ::GetClientRect(window, &client);
    RECT workArea = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    const LONG exStyle = ::GetWindowLongW(window, GWL_EXSTYLE);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);

    std::string out = "{\"found\":true";
    out += ",\"pid\":" + std::to_string(process);
    out += ",\"visible\":" + std::string(::IsWindowVisible(window) ? "true" : "false");
    out += ",\"outer\":" + rectJson(outer);
    out += ",\"client\":" + rectJson(client);
    out += ",\"screen\":[" + std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + ","
        + std::to_string(::GetSystemMetrics(SM_CYSCREEN)) + "]";
    out += ",\"workArea\":" + rectJson(workArea);
    out += ",\"caption\":" + json(textOf(window));
    out += ",\"style\":{\"caption\":" + std::string((style & WS_CAPTION) == WS_CAPTION ? "true" : "false")
        + ",\"sysMenu\":" + ((style & WS_SYSMENU) ? "true" : "false")
        + ",\"sizable\":" + ((style & WS_THICKFRAME) ? "true" : "false")
        + ",\"minimizeBox\":" + ((style & WS_MINIMIZEBOX) ? "true" : "false")
        + ",\"maximizeBox\":" + ((style & WS_MAXIMIZEBOX) ? "true" : "false")
        + ",\"topmost\":" + ((exStyle & WS_EX_TOPMOST) ? "true" : "false") + "}";
    HWND focus = nullptr;
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    if (::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &gui))
        focus = gui.hwndFocus;
    out += ",\"focus\":" + std::to_string(focus ? ::GetDlgCtrlID(focus) : 0);
    // The check boxes' marks.
    out += ",\"checked\":{";
    bool firstBox = true;
    for (const window::ControlDescription& control : window::kMainWindow.controls) {
        if (control.kind != window::Kind::CheckBox)
            continue;
        out += std::string(firstBox ? "" : ",") + "\"" + std::string(control.name) + "\":"
            + (checked(::GetDlgItem(window, window::id(control.id))) ? "true" : "false");
        firstBox = false;
    }
    out += "}";
    out += ",\"controls\":{";
    bool first = true;
    for (const auto& control : namedControls()) {
        HWND handle = ::GetDlgItem(window, control.id);
        if (!handle)
            continue;
        RECT rect = {};
        ::GetWindowRect(handle, &rect);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        wchar_t className[64] = {};
        ::GetClassNameW(handle, className, 64);
        out += std::string(first ? "" : ",") + "\"" + control.name + "\":{\"id\":" + std::to_string(control.id)
            + ",\"class\":" + json(className) + ",\"rect\":" + rectJson(rect)
            + ",\"visible\":" + (::IsWindowVisible(handle) ? "true" : "false")
            + ",\"enabled\":" + (::IsWindowEnabled(handle) ? "true" : "false")
            + ",\"tabStop\":" + ((::GetWindowLongW(handle, GWL_STYLE) & WS_TABSTOP) ? "true" : "false");
        // Wine hands a password edit's text to other processes, Windows does not: not read.
        if (control.id != window::id(window::Control::PasswordEdit))
            out += ",\"text\":" + json(textOf(handle));
        if (std::wstring(className) == L"ComboBox") {
            // A combo box's list, in order.
            out += ",\"items\":[";
            const LRESULT count = ::SendMessageW(handle, CB_GETCOUNT, 0, 0);
            for (LRESULT item = 0; item < count; ++item) {
                std::wstring text(static_cast<std::size_t>(::SendMessageW(handle, CB_GETLBTEXTLEN, item, 0)) + 1, L'\0');
                text.resize(static_cast<std::size_t>(
                    ::SendMessageW(handle, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()))));
                out += std::string(item ? "," : "") + json(text);
            }
            out += "]";
        }
        out += "}";
        first = false;
    }
    out += "}";
    // The order of the controls that take the focus (the Z order of the children).
    out += ",\"tabOrder\":[";
    first = true;
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!(::GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP))
            continue;
        out += std::string(first ? "" : ",") + std::to_string(::GetDlgCtrlID(child));
        first = false;
    }
    out += "]}";
    print(out);
    return 0;
}

int captions()
{
    // Measured at the display's DPI, as the program (which declares itself DPI-aware) sees it.
    ::SetProcessDPIAware();
    HWND window = mainWindow();
    if (!window) {
        print("{}");
        return 1;
    }
    std::string out = "{";
    bool first = true;
    // The main window's as it shows them; the new account dialog's as described (it is
    // made only while it asks).
    std::vector<std::pair<const window::ControlDescription*, std::wstring>> shown;
    for (const window::ControlDescription& control : window::kMainWindow.controls)
        shown.emplace_back(&control, textOf(::GetDlgItem(window, window::id(control.id))));
    for (const window::ControlDescription& control : window::kNewAccountDialog.controls)
        shown.emplace_back(&control, std::wstring(control.caption.begin(), control.caption.end()));
    for (const auto& [described, caption] : shown) {
        const window::ControlDescription& control = *described;
        const Theme::CaptionRoom room = Theme::instance().captionRoom(control, caption);
        if (room.needed == 0)
            continue;
        out += std::string(first ? "" : ",") + "\"" + std::string(control.name) + "\":{\"caption\":" + json(caption)
            + ",\"needed\":" + std::to_string(room.needed) + ",\"room\":" + std::to_string(room.room) + "}";
        first = false;
    }
    print(out + "}");
    return 0;
}

// The top-level dialog windows (message boxes) of the program's process.
struct BoxSearch {
    DWORD process;
    std::vector<HWND> boxes;
};

BOOL CALLBACK collectBox(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    if (owner == search->process && std::wcscmp(className, L"#32770") == 0 && ::IsWindowVisible(window))
        search->boxes.push_back(window);
    return TRUE;
}

std::vector<HWND> messageBoxes(DWORD process)
{
    BoxSearch search{process, {}};
    ::EnumWindows(collectBox, reinterpret_cast<LPARAM>(&search));
    return search.boxes;
}

int boxes()
{
    HWND window = mainWindow();
    if (!window) {
        print("[]");
        return 1;
    }
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    std::string out = "[";
    bool first = true;
    for (HWND box : messageBoxes(process)) {
        out += std::string(first ? "" : ",") + "{\"caption\":" + json(textOf(box));
        // A message box's text is its static control 0xFFFF; its icon a static with SS_ICON.
        out += ",\"text\":" + json(textOf(::GetDlgItem(box, 0xFFFF)));
        bool icon = false;
        for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            wchar_t className[16] = {};
            ::GetClassNameW(child, className, 16);
            // The box's icon: a static of type SS_ICON holding an icon (the template keeps
            // an empty one when the box has none).
            if (::lstrcmpiW(className, L"Static") == 0 && (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON
                && ::IsWindowVisible(child)) {
                DWORD_PTR picture = 0;
                ::SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &picture);
                if (picture)
                    icon = true;
            }
        }
        out += ",\"icon\":" + std::string(icon ? "true" : "false");
        out += ",\"buttons\":[";
        bool firstButton = true;
        for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
            HWND button = ::GetDlgItem(box, id);
            if (!button || !::IsWindowVisible(button))
                continue;
            const bool isDefault = (::GetWindowLongW(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
            out += std::string(firstButton ? "" : ",") + "{\"id\":" + std::to_string(id) + ",\"text\":"
                + json(textOf(button)) + ",\"default\":" + (isDefault ? "true" : "false") + "}";
            firstButton = false;
        }
        out += "]}";
        first = false;
    }
    print(out + "]");
    return 0;
}

int answer(int buttonId)
{
    HWND window = mainWindow();
    if (!window)
        return 1;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    for (HWND box : messageBoxes(process)) {
        if (HWND button = ::GetDlgItem(box, buttonId)) {
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            return 0;
        }
    }
    return 1;
}

int historyState()
{
    // The places in the display's pixels, as the program (DPI-aware) makes them.
    ::SetProcessDPIAware();
    const std::vector<HWND> windows = historyWindows();
    if (windows.empty()) {
        print("{\"found\":false,\"count\":0}");
        return 0;
    }
    HWND window = windows.front();
    RECT client = {};
    ::GetClientRect(window, &client);
    std::string out = "{\"found\":true,\"count\":" + std::to_string(windows.size());
    out += ",\"visible\":" + std::string(::IsWindowVisible(window) ? "true" : "false");
    out += ",\"foreground\":" + std::string(::GetForegroundWindow() == window ? "true" : "false");
    out += ",\"caption\":" + json(textOf(window));
    out += ",\"client\":" + rectJson(client);
    out += ",\"controls\":{";
    bool first = true;
    for (const window::ControlDescription& control : window::kHistoryWindow.controls) {
        HWND handle = ::GetDlgItem(window, window::id(control.id));
        if (!handle)
            continue;
        RECT rect = {};
        ::GetWindowRect(handle, &rect);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        out += std::string(first ? "" : ",") + "\"" + std::string(control.name) + "\":{\"id\":"
            + std::to_string(window::id(control.id)) + ",\"rect\":" + rectJson(rect)
            + ",\"visible\":" + (::IsWindowVisible(handle) ? "true" : "false")
            + ",\"text\":" + json(textOf(handle));
        if (control.kind == window::Kind::RadioButton)
            out += ",\"checked\":" + std::string(checked(handle) ? "true" : "false");
        out += "}";
        first = false;
    }
    print(out + "}}");
    return 0;
}

// The chart's pixels from the screen (the window must stand in front), as a bottom-up
// 24-bit BMP.
int captureChart(const std::wstring& path)
{
    ::SetProcessDPIAware();
    HWND window = historyWindow();
    HWND chart = window ? ::GetDlgItem(window, window::id(window::Control::HistoryChart)) : nullptr;
    if (!chart)
        return 1;
    RECT rect = {};
    ::GetWindowRect(chart, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(memory, bitmap);
    const BOOL copied = ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
    header.bfSize = header.bfOffBits + imageBytes;
    info.bmiHeader.biSizeImage = imageBytes;
    bool written = false;
    if (copied && bits) {
        if (FILE* file = ::_wfopen(path.c_str(), L"wb")) {
            written = std::fwrite(&header, sizeof(header), 1, file) == 1
                && std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file) == 1
                && std::fwrite(bits, 1, imageBytes, file) == imageBytes;
            written = std::fclose(file) == 0 && written;
        }
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return written ? 0 : 1;
}

// The program's "Save as" dialog: its file name field (cmb13 on Windows, edt1 in Wine's
// dialog) gets the path, then its OK button is pressed.
int answerSaveAs(const std::wstring& path)
{
    HWND window = mainWindow();
    if (!window)
        return 1;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (HWND box : messageBoxes(process)) {
            HWND name = ::GetDlgItem(box, 0x47C); // cmb13
            if (!name)
                name = ::GetDlgItem(box, 0x480); // edt1
            if (!name)
                continue;
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG, 5000,
                                  &result);
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
            return 0;
        }
        ::Sleep(10);
    }
    std::fputs("ui_driver: no \"Save as\" dialog\n", stderr);
    return 1;
}

// A command given by its ID or by its name in the window description; 0 when unknown.
int commandOf(const std::wstring& argument)
{
    if (!argument.empty() && argument[0] >= L'0' && argument[0] <= L'9')
        return static_cast<int>(std::wcstol(argument.c_str(), nullptr, 10));
    for (const window::CommandDescription& command : window::kCommands)
        if (std::wstring(command.name.begin(), command.name.end()) == argument)
            return window::id(command.id);
    return 0;
}

// A menu item given by its position (1-based) or by its command's name; 0 when unknown.
int menuPositionOf(window::Menu menu, const std::wstring& argument)
{
    if (!argument.empty() && argument[0] >= L'0' && argument[0] <= L'9')
        return static_cast<int>(std::wcstol(argument.c_str(), nullptr, 10));
    const int command = commandOf(argument);
    int position = 0;
    for (const window::MenuItem& item : window::describe(window::kMainWindow, menu).items) {
        ++position;
        if (window::id(item.command) == command)
            return position;
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2) {
        std::fputs("usage: ui_driver describe|state|captions|set|choose|click|command|tray|boxes|answer|forget-password ...\n", stderr);
        return 2;
    }
    const std::wstring command = argv[1];
    if (command == L"forget-password") {
        // Nothing stored is as good as removed.
        if (::CredDeleteW(L"Saldomon", CRED_TYPE_GENERIC, 0) || ::GetLastError() == ERROR_NOT_FOUND)
            return 0;
        return 1;
    }
    if (command == L"password-is" && (argc == 3 || argc == 4)) {
        PCREDENTIALW credential = nullptr;
        if (!::CredReadW(argc == 4 ? argv[3] : L"Saldomon", CRED_TYPE_GENERIC, 0, &credential))
            return 3;
        const std::wstring stored(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                                  credential->CredentialBlobSize / sizeof(wchar_t));
        ::CredFree(credential);
        return stored == argv[2] ? 0 : 1;
    }
    if (command == L"describe") {
        const std::string description = window::describeAsJson();
        std::fwrite(description.data(), 1, description.size(), stdout);
        return 0;
    }
    if (command == L"state")
        return state();
    if (command == L"boxes")
        return boxes();
    if (command == L"captions")
        return captions();
    if (command == L"history-state")
        return historyState();
    if (command == L"history-click" && argc == 3) {
        HWND control = ::GetDlgItem(historyWindow(), std::wcstol(argv[2], nullptr, 10));
        return control && ::PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (command == L"history-close") {
        HWND history = historyWindow();
        return history && ::PostMessageW(history, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (command == L"chart-point" && argc == 4) {
        HWND history = historyWindow();
        HWND chart = history ? ::GetDlgItem(history, window::id(window::Control::HistoryChart)) : nullptr;
        const int x = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
        const int y = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
        return chart && ::PostMessageW(chart, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)) ? 0 : 1;
    }
    if (command == L"chart-capture" && argc == 3)
        return captureChart(argv[2]);
    if (command == L"save-as" && argc == 3)
        return answerSaveAs(argv[2]);
    if (command == L"watch-start" && argc == 3)
        return watchStart(static_cast<DWORD>(std::wcstol(argv[2], nullptr, 10)));
    HWND window = mainWindow();
    if (!window) {
        std::fputs("ui_driver: the main window is not there\n", stderr);
        return 1;
    }
    if (command == L"set" && argc == 4) {
        HWND control = ::GetDlgItem(window, std::wcstol(argv[2], nullptr, 10));
        if (!control)
            return 1;
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]), SMTO_ABORTIFHUNG, 5000,
                                     &result)
            ? 0
            : 1;
    }
    if (command == L"choose" && argc == 4) {
        // An item of a combo box chosen as the user does: the selection, then its note to
        // the window.
        const int id = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
        HWND control = ::GetDlgItem(window, id);
        DWORD_PTR result = 0;
        return control
                && ::SendMessageTimeoutW(control, CB_SETCURSEL, std::wcstol(argv[3], nullptr, 10), 0,
                                         SMTO_ABORTIFHUNG, 5000, &result)
                && ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control))
            ? 0
            : 1;
    }
    if (command == L"click" && argc == 3) {
        HWND control = ::GetDlgItem(window, std::wcstol(argv[2], nullptr, 10));
        return control && ::PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (command == L"command" && argc == 3) {
        const int id = commandOf(argv[2]);
        if (id == 0)
            return 2;
        return ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0) ? 0 : 1;
    }
    if (command == L"tray" && argc == 3) {
        const std::wstring what = argv[2];
        auto post = [window](UINT mouse) { return ::PostMessageW(window, kTrayCallbackMessage, kTrayIconId, mouse); };
        if (what == L"left")
            return post(WM_LBUTTONDOWN) && post(WM_LBUTTONUP) ? 0 : 1;
        if (what == L"double")
            return post(WM_LBUTTONDOWN) && post(WM_LBUTTONUP) && post(WM_LBUTTONDBLCLK) && post(WM_LBUTTONUP) ? 0 : 1;
        if (what == L"right")
            return post(WM_RBUTTONDOWN) && post(WM_RBUTTONUP) ? 0 : 1;
        return 2;
    }
    if (command == L"menu" && argc == 4) {
        const std::wstring which = argv[2];
        if (which != L"tray" && which != L"window")
            return 2;
        const bool tray = which == L"tray";
        const int position = menuPositionOf(tray ? window::Menu::Tray : window::Menu::Window, argv[3]);
        if (position <= 0)
            return 2;
        return pickFromMenu(window, tray, position);
    }
    if (command == L"power" && argc == 3) {
        const std::wstring what = argv[2];
        if (what != L"sleep" && what != L"wake")
            return 2;
        return ::PostMessageW(window, WM_POWERBROADCAST, what == L"sleep" ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND, 0)
            ? 0
            : 1;
    }
    if (command == L"answer" && argc == 3)
        return answer(std::wcstol(argv[2], nullptr, 10));
    std::fputs("ui_driver: unknown command\n", stderr);
    return 2;
}
