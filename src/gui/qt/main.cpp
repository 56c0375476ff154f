// Saldomon: the program's entry.

#include "gui/qt/Program.h"
#include "gui/qt/shell/SingleInstance.h"
#include "gui/qt/Theme.h"
#include "platform/Log.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // 1. The application object. Hiding the window or closing a message box while it is
    //    hidden must not end the program: only a successful close of the window does.
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Saldomon"));

    // 2. One program per user session. A second start (autostart and a manual start) asks
    //    the running program to show its window and ends, before it reads or writes any
    //    file of its own.
    SingleInstance instance(QStringLiteral("saldomon"));
    if (!instance.isFirst()) {
        const bool answered = instance.askFirstToShow(800);
        platform::Log(platform::LogLevel::Info,
                      answered ? "single instance: the running program was asked to show its window"
                               : "single instance: the running program did not answer");
        return 0;
    }

    // 3. The visual style.
    ApplySmokeyQuartzKamri(app);

    // 4. The main window and the controller behind it: the caption gets the version, the
    //    program folder and the connection settings are set, and both timers start counting.
    Program program;
    instance.setShowHandler([&program] { program.window().bringForward(); });

    // 5. Login, password, auto-update and the run-time state from the settings.
    program.loadSettings();

    // 6. The message loop, with the window shown centred.
    program.runMessageLoop();
    return app.exec();
}
