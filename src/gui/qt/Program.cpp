/*
 * Puts the Qt program together in dependency order: the program files and log, the tray watch,
 * notices, main window, dialogs, scheduler, history-window holder and controller. Each optional
 * piece comes from the environment or is made and owned here. The destructor unhooks everything
 * that calls the controller before it destroys it, and loadSettings and runMessageLoop only
 * forward.
 */
#include "gui/qt/Program.h"

#include "controller/ProgramTexts.h"
#include "gui/qt/Pictures.h"
#include "platform/FolderFacts.h"

#include <QCoreApplication>

namespace gui::qt {

Program::Program(const platform::SystemServices& system, ProgramEnvironment environment)
{
    // The title and the program files both derive from this path.
    const std::u16string executablePath = environment.executablePath.empty()
        ? FromQString(QCoreApplication::applicationFilePath())
        : environment.executablePath;
    const QString title = ToQString(controller::programTitle(controller::fileNameOf(executablePath)));
    settings::ProgramFiles files = settings::locateProgramFiles(executablePath, platform::SystemFolderFacts());
    // m_log is declared before m_controller, so it is destroyed after it.
    m_log = std::make_unique<controller::ProgramLog>(files, system.clock);

    TrayWatch* trays = environment.trays;
    // Only a missing piece is made here and owned through an m_own pointer; a given one must
    // outlive the program.
    if (!trays) {
        m_ownTrays = std::make_unique<SystemTrayWatch>();
        trays = m_ownTrays.get();
    }
    NoticeService* notices = environment.notices;
    if (!notices) {
        m_ownNotices = std::make_unique<DesktopNotifications>(
            QStringLiteral("Saldomon"), ProgramIcon().pixmap(QSize(48, 48), 1.0).toImage());
        notices = m_ownNotices.get();
    }
    m_window = std::make_unique<MainWindow>(title, *trays, *notices);
    Dialogs* dialogs = environment.dialogs;
    if (!dialogs) {
        // Made after the window, which they take as their owner.
        m_ownDialogs = std::make_unique<WindowDialogs>(title, m_window.get());
        dialogs = m_ownDialogs.get();
    }
    m_scheduler = std::make_unique<QtScheduler>(m_window.get());
    // An empty savePath falls back to the system's file dialog.
    m_historyWindows = std::make_unique<controller::HistoryWindows>(
        HistoryWindow::maker(*dialogs, environment.savePath ? environment.savePath : FileDialogSavePath()),
        *m_scheduler);

    MainWindow& window = *m_window;
    m_controller = std::make_unique<controller::MainController>(std::move(files), system,
                                                                controller::WindowParts{
                                                                    .views = window.views(),
                                                                    .historyWindow = *m_historyWindows,
                                                                    .checkTimer = window.checkTimer(),
                                                                    .dialogs = *dialogs,
                                                                    .scheduler = *m_scheduler,
                                                                    .wait = EventLoopWait(),
                                                                    .pageOpener = SystemPageOpener(),
                                                                });
    // The window gets the controller only once the controller exists.
    window.attach(*m_controller);

    controller::MainController& controller = *m_controller;
    // The lambda holds the controller by reference; the destructor closes the history windows
    // before the controller goes.
    m_historyWindows->setBrowsers([&controller] { return controller.browseHistory(); });
    // Made last, so system bus events only reach a fully connected controller.
    m_systemEvents = std::make_unique<SystemEvents>(controller);
}

Program::~Program()
{
    // The controller goes first: nothing of the window, the history window or the system
    // calls it any more.
    m_systemEvents.reset();
    // Detaching the window and closing the history windows must both come before the controller is
    // reset.
    m_window->detach();
    m_historyWindows->close();
    m_controller.reset();
}

void Program::loadSettings()
{
    m_controller->loadSettings();
}

void Program::runMessageLoop()
{
    m_window->runMessageLoop();
}

} // namespace gui::qt
