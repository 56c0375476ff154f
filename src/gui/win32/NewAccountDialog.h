#pragma once
// The small dialog of a new account ("Добавить...") on Win32: a modal window with the
// controls of window::kNewAccountDialog, made as the front end makes every window's
// (Controls.h), centred over its owner, which is disabled meanwhile. "Добавить" and Enter
// answer it; "Отмена", Escape and the close button cancel it.

#include "platform/Ui.h"

#include <optional>

#include <windows.h>

namespace gui::win32 {

// The new account's name, login and password; nothing when the user cancelled, or when the
// program was asked to end meanwhile (the request is passed on to the main loop).
std::optional<NewAccountFields> AskNewAccount(HWND owner);

} // namespace gui::win32
