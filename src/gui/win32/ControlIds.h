#pragma once
// The fixed identifiers of the Windows program's window: its class name, every control's
// ID (GetDlgItem), every menu command's ID (WM_COMMAND), the tray icon's callback message
// and the messages another process may send. They are the contract that the UI tests (and
// anything else that drives the window from outside) rely on: never renumber them.
//
// Plain C++ with no windows.h, so that a test driver can include it as it is.

namespace saldomon::ui {

// The main window's class and the instance's mutex (one program per user session).
inline constexpr wchar_t kMainWindowClass[] = L"SaldomonMainWindow";
inline constexpr wchar_t kInstanceMutexName[] = L"Local\\Saldomon.SingleInstance";

// Controls, all direct children of the main window (the group boxes only frame theirs).
// Listed in tab order; labels and group boxes take no focus.
enum ControlId : int {
    kHideButton = 1001,          // "Свернуть" with the hide picture
    kExitButton = 1002,          // the exit picture only: "Выход (Выгрузить)"
    kActivateCardButton = 1003,  // "Активировать"
    kClaimPaymentButton = 1004,  // "Получить"
    kLoginEdit = 1005,           // in the account group
    kPasswordEdit = 1006,        // in the account group, "#" for every character
    kPinEdit = 1007,             // the card PIN, at most 16 characters
    kPromisedAmountBox = 1008,   // editable combo box "2" ... "10"
    kAutostartBox = 1009,        // "Автозапуск программы"
    kAutoUpdateBox = 1010,       // "Автоматическое обновление программы"

    kAccountGroup = 1020,        // "Настройки для доступа к личному кабинету Tivanet"
    kLoginLabel = 1021,          // "Логин:"
    kDomainLabel = 1022,         // "@" + the account's mail domain
    kPasswordLabel = 1023,       // "Пароль:"
    kBalanceGroup = 1024,        // "Баланс"
    kBalanceLabel = 1025,        // the balance text, sized to its text
    kPinLabel = 1026,            // "Активация карты"
    kPromisedPaymentLabel = 1027,// "Обещанный платёж"
    kRoublesLabel = 1028,        // "Рублей"
    kStatusBar = 1029,           // one part: the status line (WM_GETTEXT reads it)

    // Only with SALDOMON_TEST_MIRROR=1 in the environment: hidden static controls that copy
    // the tray icon's hint and the text of the last balloon, for tests to read.
    kTrayHintMirror = 1090,
    kNoticeMirror = 1091,
};

// Menu commands (WM_COMMAND, wParam's low word). One ID per command, whichever menu or
// button offers it.
enum CommandId : int {
    kShowCommand = 2001,         // "Отобразить" (tray menu)
    kHideCommand = 2002,         // "Скрыть" (both menus)
    kCheckBalanceCommand = 2003, // "Проверить баланс" (both menus)
    kOpenPortalCommand = 2004,   // "Зайти в ЛКСП" (window menu)
    kAboutCommand = 2005,        // "О программе" (window menu)
    kHelpCommand = 2006,         // "Справка" (window menu)
    kExitCommand = 2007,         // "Выход (Выгрузить)" (both menus)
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

inline constexpr unsigned kTrayIconId = 1;

// Timers of the main window (SetTimer IDs).
enum TimerId : unsigned {
    kCheckTimerId = 1, // the balance check, first tick 5000 ms after creation
    kDockTimerId = 2,  // start-up placement, once, 500 ms after creation
    kFirstLaterCallTimerId = 100, // later calls of the program take IDs from here on
};

} // namespace saldomon::ui
