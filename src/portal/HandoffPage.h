#pragma once
// "Зайти в ЛКСП": a small local page whose script posts the portal's login form, opened
// with the system's handler for HTML files and deleted a few seconds later.

#include <QByteArray>
#include <QString>
#include <functional>

// The login or password as a double-quoted script string: everything but ASCII letters
// and digits as \uXXXX escapes (UTF-16 code units).
QString ScriptLiteral(const QString& text);
// The seven CR LF lines of the page, in the system's 8-bit code page.
QByteArray BuildHandoffPage(const QString& portalBase, const QString& login, const QString& password);
// Writes ProgramFolder + "main.html", readable and writable by the user alone. Raises
// std::runtime_error with a readable message when it cannot be written.
QString WriteHandoffPage(const QString& programFolder, const QString& portalBase,
                         const QString& login, const QString& password);
