/*
 * Asks the user for a new account's name, login and password in a modal window built from the
 * kNewAccountDialog description. AskNewAccount creates the window hidden and centred over its
 * owner, then run() disables the owner, shows the window and pumps messages in its own loop until
 * finish() sets m_done. The window procedure offers each message to the theme first, then turns
 * the accept and cancel buttons, Enter, Escape and the close box into finish(). m_answer is filled
 * only on acceptance; it stays empty on cancel and when WM_QUIT arrives, and WM_QUIT is posted
 * again for the main loop.
 */
#include "gui/win32/NewAccountDialog.h"

#include "gui/win32/ControlIds.h"
#include "gui/win32/Controls.h"
#include "gui/win32/Theme.h"
#include "gui/win32/WinUi.h"
#include "window/WindowDescription.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace gui::win32 {

using window::Control;

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

class NewAccountDialog {
public:
    explicit NewAccountDialog(HWND owner)
    {
        RegisterWindowClass(kNewAccountDialogClass, &NewAccountDialog::windowProcedure, 0);
        const window::WindowDescription& design = window::kNewAccountDialog;
        const SIZE outer = Controls::outerSize(design, kDialogStyle, kDialogExStyle);
        // Centred over the owner (the work area's centre without one).
        RECT over = {};
        // Falls back to the work area when there is no owner, the owner is hidden, or its
        // rectangle cannot be read.
        if (!owner || !::IsWindowVisible(owner) || !::GetWindowRect(owner, &over))
            ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
        // An owner 400 wide and a dialog 300 wide give left = over.left + 50; a dialog wider than
        // the owner gets 0 here, so its left edge lines up with the owner's.
        const int left = over.left + std::max(0L, (over.right - over.left - outer.cx) / 2);
        const int top = over.top + std::max(0L, (over.bottom - over.top - outer.cy) / 2);
        const std::wstring caption(design.caption.begin(), design.caption.end());
        m_window = ::CreateWindowExW(kDialogExStyle, kNewAccountDialogClass, caption.c_str(), kDialogStyle, left, top,
                                     outer.cx, outer.cy, owner, nullptr, ::GetModuleHandleW(nullptr), this);
        if (!m_window)
            throw std::runtime_error("new account dialog: CreateWindowExW failed");
        // If the controls cannot be made, the window is destroyed before rethrowing, its user data
        // cleared first as in the destructor, because no destructor runs for a half-built object.
        try {
            m_controls = std::make_unique<Controls>(design, m_window);
        } catch (...) {
            ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
            ::DestroyWindow(m_window);
            throw;
        }
    }

    ~NewAccountDialog()
    {
        if (m_window) {
            ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
            ::DestroyWindow(m_window);
        }
    }

    NewAccountDialog(const NewAccountDialog&) = delete;
    NewAccountDialog& operator=(const NewAccountDialog&) = delete;

    std::optional<NewAccountFields> run(HWND owner)
    {
        // EnableWindow returns nonzero when the window was already disabled, so this is true only
        // for an owner that was enabled; an owner disabled beforehand stays disabled afterwards.
        const bool ownerWasEnabled = owner && !::EnableWindow(owner, FALSE);
        // Paired with RemoveDialogWindow after the loop, whichever way the loop ends.
        AddDialogWindow(m_window);
        ::ShowWindow(m_window, SW_SHOW);
        ::SetForegroundWindow(m_window);
        m_controls->focus(Control::NewAccountNameEdit);
        MSG message;
        // m_done is set by finish(), called from the window procedure during DispatchOne, so the
        // loop ends right after that message.
        while (!m_done) {
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            // 0 means WM_QUIT with the exit code in wParam; the message is taken off the queue, so
            // it is posted again and no answer is returned.
            if (got == 0) {
                // The program is asked to end: the main loop ends it.
                ::PostQuitMessage(static_cast<int>(message.wParam));
                m_answer.reset();
                break;
            }
            // -1 is a GetMessageW failure; the loop ends, keeping whatever answer finish() left.
            if (got < 0)
                break;
            DispatchOne(message);
        }
        RemoveDialogWindow(m_window);
        // The owner enabled again before this window goes, so that it takes the activation.
        if (ownerWasEnabled)
            ::EnableWindow(owner, TRUE);
        ::ShowWindow(m_window, SW_HIDE);
        return m_answer;
    }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = WindowObject<NewAccountDialog>(window, message, lParam);
        if (!self)
            return ::DefWindowProcW(window, message, wParam, lParam);
        return HandleGuarded("new account dialog", message, [&] { return self->handle(window, message, wParam, lParam); });
    }

    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (const std::optional<LRESULT> answer =
                Theme::instance().answerLook(window, window::kNewAccountDialog, message, wParam, lParam))
            return *answer;
        switch (message) {
        case WM_COMMAND: {
            // Edit notifications are other codes than BN_CLICKED (0).
            const int id = LOWORD(wParam);
            if (HIWORD(wParam) != BN_CLICKED)
                return 0;
            // Enter and Escape come as IDOK and IDCANCEL.
            if (id == IDOK || id == window::id(Control::NewAccountAcceptButton))
                finish(true);
            else if (id == IDCANCEL || id == window::id(Control::NewAccountCancelButton))
                finish(false);
            return 0;
        }
        case WM_CLOSE:
            finish(false);
            return 0;
        default:
            break;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    // The texts are read while the controls still exist; the window is only hidden once run()
    // returns.
    void finish(bool accepted)
    {
        if (accepted)
            m_answer = NewAccountFields{m_controls->text(Control::NewAccountNameEdit),
                                        m_controls->text(Control::NewAccountLoginEdit),
                                        m_controls->text(Control::NewAccountPasswordEdit)};
        m_done = true;
    }

    HWND m_window = nullptr;
    std::unique_ptr<Controls> m_controls;
    bool m_done = false;
    std::optional<NewAccountFields> m_answer;
};

} // namespace

// The dialog lives only for this call; its destructor destroys the window.
std::optional<NewAccountFields> AskNewAccount(HWND owner)
{
    NewAccountDialog dialog(owner);
    return dialog.run(owner);
}

} // namespace gui::win32
