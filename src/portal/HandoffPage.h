#pragma once
// "Зайти в ЛКСП": a small local page whose script posts the portal's login form, opened
// with the system's handler for HTML files and deleted a few seconds later.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

// The login or password as a double-quoted script string: everything but ASCII letters
// and digits as \uXXXX escapes (UTF-16 code units, upper-case hex). Nothing in it can end
// the string or the script, and it stands for exactly the given text.
QString ScriptLiteral(const QString& text);
// The seven CR LF lines of the page, in the system's 8-bit code page.
QByteArray BuildHandoffPage(const QString& portalBase, const QString& login, const QString& password);
// Writes ProgramFolder + "main.html", readable and writable by the user alone from the
// moment it exists; an old main.html is replaced. Returns the page's path. Raises
// std::runtime_error with a readable message naming the file when it cannot be written.
QString WriteHandoffPage(const QString& programFolder, const QString& portalBase,
                         const QString& login, const QString& password);

// Hands a local file to whatever shows it (the program: the system's handler for HTML
// files). The answer is not examined.
using UrlOpener = std::function<bool(const QUrl&)>;
// The system's handler, through QDesktopServices.
UrlOpener SystemUrlOpener();

// The whole "Зайти в ЛКСП" command: writes the page, opens it and deletes it deleteAfterMs
// later from a single-shot timer, so the window stays responsive meanwhile (the page also
// goes when the program quits first). A page that cannot be written raises
// std::runtime_error before anything is opened.
void OpenPortalInBrowser(const QString& programFolder, const QString& portalBase,
                         const QString& login, const QString& password,
                         const UrlOpener& opener = SystemUrlOpener(), int deleteAfterMs = 3000);
