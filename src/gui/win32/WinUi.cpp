/*
 * Routes the program's window messages and sits the logic's timers, boxes and waits on Win32.
 * Module-level state holds the dialog windows whose Tab and arrow keys are handled and a quit
 * request latched by nested loops. DispatchOne is the single routing step. ProcessPendingMessages
 * drives it, and MessageLoopWait drives that in turn. WindowCheckTimer and WindowScheduler both
 * use SetTimer timers of one window, so the window's WM_TIMER must reach them and their ids must
 * differ.
 */
#include "gui/win32/WinUi.h"

#include "gui/win32/ControlIds.h"
#include "gui/win32/NewAccountDialog.h"
#include "gui/win32/Pictures.h"
#include "gui/win32/Theme.h"
#include "platform/Log.h"

#include <shellapi.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace gui::win32 {

namespace {

// Null until SetDialogWindow. IsWindow is checked before each use, so a destroyed main window is
// skipped rather than handed to IsDialogMessageW.
HWND g_dialogWindow = nullptr;
// Matched against a message's root ancestor. std::erase removes every copy of a window added
// twice.
std::vector<HWND> g_otherDialogWindows;
// Latched by ProcessPendingMessages and never cleared. g_quitCode keeps the WM_QUIT's wParam for
// reposting.
bool g_quitRequested = false;
int g_quitCode = 0;

} // namespace

void SetDialogWindow(HWND window)
{
    g_dialogWindow = window;
}

void AddDialogWindow(HWND window)
{
    g_otherDialogWindows.push_back(window);
}

void RemoveDialogWindow(HWND window)
{
    std::erase(g_otherDialogWindows, window);
}

void DispatchOne(MSG& message)
{
    // Tab and the arrow keys move between the main window's controls, as in a dialog.
    if (g_dialogWindow && ::IsWindow(g_dialogWindow) && ::IsDialogMessageW(g_dialogWindow, &message))
        return;
    // And between those of the program's other windows.
    if (message.hwnd) {
        // A message aimed at a child control is matched through its top-level window.
        HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
        if (std::find(g_otherDialogWindows.begin(), g_otherDialogWindows.end(), root) != g_otherDialogWindows.end()
            && ::IsDialogMessageW(root, &message))
            return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, UINT style)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = ProgramIcon(::GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = ProgramIcon(::GetSystemMetrics(SM_CXSMICON));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = Theme::instance().windowBrush();
    windowClass.lpszClassName = name;
    ::RegisterClassExW(&windowClass);
}

LRESULT HandleGuarded(const char* what, UINT message, const std::function<LRESULT()>& handle)
{
    try {
        return handle();
    } catch (const std::exception& failure) {
        platform::LogError(std::string(what) + ": message " + std::to_string(message) + ": " + failure.what());
    } catch (...) {
        platform::LogError(std::string(what) + ": message " + std::to_string(message) + ": unknown failure");
    }
    return 0;
}

bool ProcessPendingMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The main loop ends the program; a nested loop only passes the request on.
            g_quitRequested = true;
            // The exit code travels in wParam, so reposting hands the same code to the outer loop,
            // which then meets WM_QUIT itself.
            g_quitCode = static_cast<int>(message.wParam);
            ::PostQuitMessage(g_quitCode);
            return false;
        }
        DispatchOne(message);
    }
    return true;
}

bool QuitRequested()
{
    return g_quitRequested;
}

// ---------------------------------------------------------------------------------------
// The check timer.

WindowCheckTimer::WindowCheckTimer(HWND window, UINT_PTR timerId, std::int64_t milliseconds)
    : m_window(window), m_timerId(timerId), m_interval(milliseconds)
{
}

bool WindowCheckTimer::isRunnable(std::int64_t milliseconds)
{
    // USER_TIMER_MAXIMUM itself runs; 0 and negatives do not.
    return milliseconds > 0 && milliseconds <= static_cast<std::int64_t>(USER_TIMER_MAXIMUM);
}

void WindowCheckTimer::arm()
{
    if (isRunnable(m_interval)) {
        // SetTimer on a running timer replaces it: the count starts again from now.
        m_running = ::SetTimer(m_window, m_timerId, static_cast<UINT>(m_interval), nullptr) != 0;
        if (!m_running)
            platform::LogError("check timer: SetTimer failed");
    } else {
        // An interval that cannot run kills the running timer, so the old interval stops ticking.
        stop();
    }
}

void WindowCheckTimer::start()
{
    arm();
}

void WindowCheckTimer::stop()
{
    // KillTimer is called only for a timer this object set. m_running is also false after a failed
    // SetTimer.
    if (m_running)
        ::KillTimer(m_window, m_timerId);
    m_running = false;
}

void WindowCheckTimer::setInterval(std::int64_t milliseconds)
{
    // An unchanged interval leaves the running count alone, since arming again would restart it
    // from now.
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    arm();
}

void WindowCheckTimer::restart(std::int64_t milliseconds)
{
    // Unlike setInterval, this restarts the count even with the same interval. Stopping first
    // means an unrunnable value leaves nothing running.
    stop();
    m_interval = milliseconds;
    arm();
}

// ---------------------------------------------------------------------------------------
// Message boxes.

MessageBoxDialogs::MessageBoxDialogs(std::u16string title, HWND owner) : m_title(std::move(title)), m_owner(owner)
{
}

int MessageBoxDialogs::show(const std::u16string& caption, const std::u16string& text, UINT flags)
{
    // A destroyed owner is not passed on. The box is then ownerless and gets the topmost flags
    // below.
    HWND owner = m_owner && ::IsWindow(m_owner) ? m_owner : nullptr;
    // Owned by the shown main window, a box stands over it; a hidden owner cannot lift it,
    // so then the box itself is always on top.
    if (!owner || !::IsWindowVisible(owner))
        flags |= MB_TOPMOST | MB_SETFOREGROUND;
    return ::MessageBoxW(owner, wide(text).c_str(), wide(caption).c_str(), flags);
}

void MessageBoxDialogs::showMessage(const std::u16string& text)
{
    show(m_title, text, kPlainFlags);
}

Dialogs::Answer MessageBoxDialogs::askYesNoCancel(const std::u16string& caption, const std::u16string& text)
{
    switch (show(caption, text, kQuestionFlags)) {
    case IDYES:
        return Answer::Yes;
    case IDNO:
        return Answer::No;
    case IDCANCEL:
        return Answer::Cancel;
    // Any other return, such as 0 from a failed MessageBoxW, counts as Closed.
    default:
        return Answer::Closed;
    }
}

std::optional<NewAccountFields> MessageBoxDialogs::askNewAccount()
{
    return AskNewAccount(m_owner);
}

void MessageBoxDialogs::showError(const std::u16string& text)
{
    show(m_title, text, kErrorFlags);
}

// ---------------------------------------------------------------------------------------
// Waiting, later calls, the browser.

Wait MessageLoopWait()
{
    return [](std::chrono::milliseconds duration) {
        // Not a sleep: the window repaints, timers tick and other commands run to their end
        // inside the wait.
        const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max<long long>(0, duration.count()));
        for (;;) {
            if (!ProcessPendingMessages())
                return; // the program is ending
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline)
                return;
            ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                          MWMO_INPUTAVAILABLE);
        }
    };
}

WindowScheduler::WindowScheduler(HWND window) : m_window(window), m_nextId(kFirstLaterCallTimerId)
{
}

WindowScheduler::~WindowScheduler()
{
    for (const auto& call : m_calls)
        ::KillTimer(m_window, call.first);
}

void WindowScheduler::callLater(std::chrono::milliseconds delay, std::function<void()> function)
{
    // Ids only grow, so no two waiting calls share a timer.
    const UINT_PTR id = m_nextId++;
    // For example, 0 ms becomes USER_TIMER_MINIMUM, and anything past USER_TIMER_MAXIMUM is cut to
    // it.
    const auto milliseconds = std::clamp<long long>(delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (!::SetTimer(m_window, id, static_cast<UINT>(milliseconds), nullptr)) {
        platform::LogError("later call: SetTimer failed");
        // On failure the function is dropped and never runs, though its id is used up.
        return;
    }
    m_calls.emplace(id, std::move(function));
}

bool WindowScheduler::onTimer(UINT_PTR timerId)
{
    const auto found = m_calls.find(timerId);
    if (found == m_calls.end())
        return false;
    ::KillTimer(m_window, timerId);
    std::function<void()> function = std::move(found->second);
    // Erased before the call, so a call that schedules another or throws leaves no stale entry.
    m_calls.erase(found);
    if (function)
        function();
    return true;
}

PageOpener ShellPageOpener()
{
    return [](const std::u16string& path) {
        const auto result = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"open", wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecuteW returns a value above 32 on success and 32 or less on failure.
        return result > 32;
    };
}

} // namespace gui::win32
