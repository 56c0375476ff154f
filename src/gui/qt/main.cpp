// Saldomon: the program's entry.

#include "cli/ProgramCommand.h"
#include "gui/qt/Program.h"
#include "gui/qt/shell/SingleInstance.h"
#include "gui/qt/Theme.h"
#include "gui/qt/System.h"
#include "platform/Log.h"
#include "text/Text.h"

#include <QApplication>
#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

using namespace gui::qt;

// Qt's own warnings (the secret store's bus, say) go to the log like the program's.
void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    platform::Log(type == QtInfoMsg || type == QtDebugMsg ? platform::LogLevel::Info : platform::LogLevel::Warning,
                  "Qt: " + message.toStdString());
}

// A command of the command line, without a display: the secret store's answer needs only
// the event loop of a plain application object.
int runCommand(const cli::Request& request, int argc, char** argv)
{
    platform::SetLogToStandardError(false);
    qInstallMessageHandler(logQtMessage);
    QCoreApplication app(argc, argv);
    cli::StandardOutput output;
    try {
        const LinuxSystem system;
        return cli::runProgramCommand(request,
                                      cli::SystemParts{
                                          .executablePath = QCoreApplication::applicationFilePath().toStdU16String(),
                                          .system = system.services(),
                                          .output = output,
                                      });
    } catch (const std::exception& failure) {
        platform::LogError(std::string("command line: ") + failure.what());
        output.err(u"Saldomon: " + text::fromUtf8(failure.what()) + u"\n");
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // 0. The command line: a command runs without a window, the lock or settings.ini's
    //    write, and the program ends with its exit code.
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(text::fromUtf8(argv[i]));
    const cli::Request request = cli::parseArguments(arguments);
    if (request.action != cli::Action::Window)
        return runCommand(request, argc, argv);

    // 1. The application object. Hiding the window or closing a message box while it is
    //    hidden must not end the program: only a successful close of the window does.
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Saldomon"));
    // The installed desktop entry's id (packaging/): desktops match the window to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.saldomon"));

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
    const LinuxSystem system;
    Program program(system.services());
    instance.setShowHandler([&program] { program.window().sequence().secondStart(); });

    // 5. Login, password, auto-update and the run-time state from the settings.
    program.loadSettings();

    // 6. The message loop, with the window shown centred.
    program.runMessageLoop();
    return app.exec();
}
