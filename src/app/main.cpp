// Saldomon: the program's entry.

#include "app/Theme.h"
#include "app/Unit1.h"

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

    // 3. The main window; FormCreate runs while it is made, and both timers start counting.
    TForm1 form;

    // 4. Login, password, auto-update and the run-time state from the settings.
    form.loadSettings();

    // 5. The message loop, with the window shown centred.
    form.runMessageLoop();
    return app.exec();
}
