#pragma once
// Fixed texts of the main window and the rules that turn texts into what a box shows.

#include <QString>

// The caption of the window as designed; the version is appended at creation.
QString DesignCaption();
// ".  Версия " + version: what FormCreate appends to the caption.
QString VersionCaptionSuffix(const QString& version);

// The program's title: the executable's file name up to its first dot, every letter after
// the first in lower case ("SALDOMON.exe" -> "Saldomon").
QString ProgramTitle(const QString& executableFileName);

// Texts keep lone CR separators (and CR LF); a box shows each of them as a line break.
QString DisplayText(const QString& text);
// The default error display's text: the message, with a period appended when its last
// character's code is above that of the period.
QString ErrorDisplayText(const QString& message);

// The about box: five lines separated by lone CRs.
QString AboutText();
// The help box: four lines separated by CR, CR LF and CR.
QString HelpText();
