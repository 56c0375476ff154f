#pragma once
// The fixed identifiers of the Windows program's window beyond those of the window
// description (window/WindowDescription.h gives every control's ID, which is its child
// window ID for GetDlgItem, and every command's ID, which is its WM_COMMAND ID): the
// window's class name, the tray icon's callback message and the messages another process
// may send, the timers, and the test mirror's controls. They are the contract that the UI
// tests (and anything else that drives the window from outside) rely on: never renumber them.
//
// Plain C++ with no windows.h, so that a test driver can include it as it is.

#include "window/WindowDescription.h"

namespace gui::win32 {

// The main window's class and the instance's mutex (one program per user session).
inline constexpr wchar_t kMainWindowClass[] = L"SaldomonMainWindow";
inline constexpr wchar_t kInstanceMutexName[] = L"Local\\Saldomon.SingleInstance";
// The history window's class and its chart's (the chart's child ID is in the description).
inline constexpr wchar_t kHistoryWindowClass[] = L"SaldomonHistoryWindow";
inline constexpr wchar_t kHistoryChartClass[] = L"SaldomonHistoryChart";
// The small dialog of a new account.
inline constexpr wchar_t kNewAccountDialogClass[] = L"SaldomonNewAccount";

// Only with SALDOMON_TEST_MIRROR=1 in the environment: hidden static controls that copy the
// tray icon's hint and the text of the last balloon, for tests to read.
enum MirrorId : int {
    kTrayHintMirror = 1090,
    kNoticeMirror = 1091,
};

// Window messages of the program (WM_APP = 0x8000).
enum MessageId : unsigned {
    // The tray icon's callback: wParam kTrayIconId, lParam the mouse message
    // (WM_LBUTTONUP toggles the window, WM_RBUTTONUP opens the tray menu).
    kTrayCallbackMessage = 0x8000 + 1,
    // A second start of the program asks the running one to show its window.
    kShowRequestMessage = 0x8000 + 2,
    // The system's addresses changed (a network came or went).
    kNetworkChangedMessage = 0x8000 + 3,
};

// The registered window message (RegisterWindowMessageW) by which another process, the
// installer or the uninstaller, asks the running program to end as "Выход (Выгрузить)"
// does: settings written, then gone. Posted to the window of kMainWindowClass.
inline constexpr wchar_t kExitRequestMessageName[] = L"Saldomon.ExitRequest";

inline constexpr unsigned kTrayIconId = 1;

// Timers of the main window (SetTimer IDs).
enum TimerId : unsigned {
    kCheckTimerId = 1, // the balance check, first tick 5000 ms after creation
    kDockTimerId = 2,  // start-up placement, once, 500 ms after creation
    kFirstLaterCallTimerId = 100, // later calls of the program take IDs from here on
};

} // namespace gui::win32
