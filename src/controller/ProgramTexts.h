#pragma once
// The program's own fixed texts (the window's caption, the about and help boxes, the
// notices of the window's commands) and the rules that make texts of them.

#include "settings/ProgramFiles.h"

#include <string>
#include <string_view>

namespace controller {

// The caption of the window as designed; the version is appended at start-up.
std::u16string designCaption();
// ".  Версия " + version: what start-up appends to the caption.
std::u16string versionCaptionSuffix(std::u16string_view version);

// The file name of a path (the system's separators count).
std::u16string fileNameOf(const std::u16string& path);

// The program's title: the executable's file name up to its first dot, every letter after
// the first in lower case ("SALDOMON.exe" -> "Saldomon").
std::u16string programTitle(std::u16string_view executableFileName);

// The default error display's text: the message, with a period appended when its last
// character's code is above that of the period.
std::u16string errorDisplayText(std::u16string_view message);

// The about box: five lines separated by lone CRs; the second credits the code built into
// this system's executable.
std::u16string aboutText();
// The help box: four lines separated by CR, CR LF and CR.
std::u16string helpText();
// The note under the help box's text: where the settings file and the log file are, two
// lines separated by CR LF.
std::u16string fileLocationsNote(std::u16string_view settingsPath, std::u16string_view logPath);
// The first line of the help box's note: which mode the program chose for its files, and why.
std::u16string fileModeLine(const settings::ProgramFiles& files);
// The disabled auto-update box's hint in the installed program: Linux's package, Windows'
// machine-wide install.
std::u16string updatesComeWithThePackageHint();
std::u16string updatesComeWithTheInstallerHint();

// The accounts' commands: "Добавить..." with five accounts already, a new account without
// its login or password, one that is watched already; "Удалить"'s question.
std::u16string tooManyAccountsText();
std::u16string newAccountIncompleteText();
std::u16string accountAlreadyWatchedText(std::u16string_view login);
std::u16string removeAccountCaption();
std::u16string removeAccountQuestion(std::u16string_view name);

// The tray hint while "Проверить баланс" runs.
std::u16string checkingBalanceHint();
// Told once when the secret store did not take the password at the close.
std::u16string passwordNotSavedText();
// The default error display's text for a failure that carries no message of its own.
std::u16string unknownErrorText();

} // namespace controller
