#pragma once
// The window system of the program's logic (platform/Ui.h) on Win32: the check timer on
// SetTimer, message boxes with MessageBoxW, waiting and processing pending messages with
// PeekMessage/DispatchMessage, later calls on timers of the main window and the browser
// through the shell's "open".

#include "platform/Ui.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <windows.h>

namespace gui::win32 {

// The program's texts (UTF-16) and the wide strings of the API: the same code units.
inline std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string fromWide(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// The object behind a window of the program: CreateWindowExW's parameter, kept from
// WM_NCCREATE on; null before it and once the object let go of the window.
template <typename Object>
Object* WindowObject(HWND window, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<Object*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Registers a top-level window class of the program: the program icon, the arrow and the
// palette's window background. Registering it again in the same run fails harmlessly.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, UINT style);

// A window's handling of one message. No exception may cross the system's frames back to
// the message loop (the 32-bit build's unwinder cannot pass them and would end the
// program): the commands report their own failures, anything else is logged here with
// what (the window) and the message; the message is then taken as handled (0).
LRESULT HandleGuarded(const char* what, UINT message, const std::function<LRESULT()>& handle);

// The window whose dialog keys (Tab, arrows) the message loops handle: the main window.
void SetDialogWindow(HWND window);
// Other windows of the program whose dialog keys the loops handle too (the history window).
void AddDialogWindow(HWND window);
void RemoveDialogWindow(HWND window);

// Dispatches one message as the program's loops do: dialog keys go to the main window's
// controls, everything else through TranslateMessage/DispatchMessage.
void DispatchOne(MSG& message);

// Processes every pending window message and returns. A WM_QUIT found on the way is put
// back for the main loop and ends the processing; the answer is then false.
bool ProcessPendingMessages();

// Whether the program has been asked to end (a WM_QUIT was seen by a nested loop).
bool QuitRequested();

// The balance check timer on a timer of the window. The interval is kept exactly as set;
// an interval SetTimer cannot run (0, negative, above USER_TIMER_MAXIMUM) leaves the timer
// silent until the next runnable one.
class WindowCheckTimer : public CheckTimer {
public:
    WindowCheckTimer(HWND window, UINT_PTR timerId, std::int64_t milliseconds);

    std::int64_t interval() const override { return m_interval; }
    void setInterval(std::int64_t milliseconds) override;
    void restart(std::int64_t milliseconds) override;

    // Starts counting the current interval from now (creation of the window).
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    static bool isRunnable(std::int64_t milliseconds);

private:
    void arm();

    HWND m_window;
    UINT_PTR m_timerId;
    std::int64_t m_interval;
    bool m_running = false;
};

// The program's modal boxes: MessageBoxW owned by the main window.
//   plain:    MB_OK, no icon, the program's title as caption;
//   question: MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1;
//   error:    MB_OK | MB_ICONSTOP, the program's title as caption.
// Every box stays above the always-on-top main window (MB_TOPMOST while the window is
// hidden, when it cannot stand over it as its owner).
class MessageBoxDialogs : public Dialogs {
public:
    MessageBoxDialogs(std::u16string title, HWND owner);

    void showMessage(const std::u16string& text) override;
    Answer askYesNoCancel(const std::u16string& caption, const std::u16string& text) override;
    void showError(const std::u16string& text) override;
    std::optional<NewAccountFields> askNewAccount() override;

    // The flags of each box (for tests of the choice).
    static constexpr UINT kPlainFlags = MB_OK;
    static constexpr UINT kQuestionFlags = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1;
    static constexpr UINT kErrorFlags = MB_OK | MB_ICONSTOP;

private:
    int show(const std::u16string& caption, const std::u16string& text, UINT flags);

    std::u16string m_title;
    HWND m_owner;
};

// Waits with the window responsive: timers, clicks and repaints run meanwhile. Ends early
// when the program is asked to end.
Wait MessageLoopWait();

// Later calls on one-shot timers of a window. Calls still waiting when the scheduler goes
// are dropped.
class WindowScheduler : public Scheduler {
public:
    explicit WindowScheduler(HWND window);
    ~WindowScheduler() override;
    void callLater(std::chrono::milliseconds delay, std::function<void()> function) override;
    // The window's WM_TIMER: true when the timer was one of the scheduler's (its call has run).
    bool onTimer(UINT_PTR timerId);

private:
    HWND m_window;
    UINT_PTR m_nextId;
    std::map<UINT_PTR, std::function<void()>> m_calls;
};

// The user's browser for a local page: ShellExecuteW "open".
PageOpener ShellPageOpener();

} // namespace gui::win32
