#pragma once
// The running program on Linux: the main window, its desktop shell (trays, notices, message
// boxes, the event loop, the browser), the history window's holder, the controller on the
// system's services (System.h) and the system's sleep and network, put together in the
// order start-up needs them.

#include "controller/HistoryWindows.h"
#include "controller/MainController.h"
#include "controller/ProgramLog.h"
#include "gui/qt/HistoryWindow.h"
#include "gui/qt/MainWindow.h"
#include "gui/qt/NewAccountDialog.h"
#include "gui/qt/SystemEvents.h"
#include "gui/qt/shell/DesktopNotifications.h"
#include "gui/qt/shell/QtUi.h"
#include "gui/qt/shell/TrayWatch.h"
#include "platform/SystemServices.h"

#include <memory>
#include <string>

namespace gui::qt {

// What the program takes from outside besides the system's services; tests replace parts
// of it.
struct ProgramEnvironment {
    std::u16string executablePath;           // empty: the running executable
    Dialogs* dialogs = nullptr;              // null: message boxes
    TrayWatch* trays = nullptr;              // null: the desktop's trays as they come and go
    NoticeService* notices = nullptr;        // null: the desktop's notification service
    SavePathChooser savePath;                // empty: the system's save dialog (the history's CSV)
};

class Program {
public:
    // Start-up step 3: locates the program's files and opens the log, creates the main
    // window and the controller (the caption gets its version, the connection settings are
    // read); both timers start counting.
    // system must outlive the program.
    explicit Program(const platform::SystemServices& system, ProgramEnvironment environment = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Step 4: the settings into the window and the controller.
    void loadSettings();
    // Step 5: the window shown centred; the timers' ticks handled from now on.
    void runMessageLoop();

    MainWindow& window() { return *m_window; }
    controller::MainController& controller() { return *m_controller; }
    // The one history window ("История баланса...").
    controller::HistoryWindows& historyWindows() { return *m_historyWindows; }

private:
    std::unique_ptr<TrayWatch> m_ownTrays;
    std::unique_ptr<NoticeService> m_ownNotices;
    std::unique_ptr<controller::ProgramLog> m_log; // ends after the controller: the stop line comes last
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDialogs> m_ownDialogs;
    std::unique_ptr<QtScheduler> m_scheduler;
    std::unique_ptr<controller::HistoryWindows> m_historyWindows; // closed before the controller it reads through
    std::unique_ptr<controller::MainController> m_controller;
    std::unique_ptr<SystemEvents> m_systemEvents;
};

} // namespace gui::qt
