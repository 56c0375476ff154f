// Saldomon: the program's entry.

#include "app/Program.h"
#include "app/Theme.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // 1. The application object. Hiding the window or closing a message box while it is
    //    hidden must not end the program: only a successful close of the window does.
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Saldomon"));

    // 2. The visual style.
    ApplySmokeyQuartzKamri(app);

    // 3. The main window and the controller behind it: the caption gets the version, the
    //    program folder and the connection settings are set, and both timers start counting.
    Program program;

    // 4. Login, password, auto-update and the run-time state from the settings.
    program.loadSettings();

    // 5. The message loop, with the window shown centred.
    program.runMessageLoop();
    return app.exec();
}
