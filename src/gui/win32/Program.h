#pragma once
// The running program on Windows: the main window with its message boxes, message loop and
// browser, the history window's holder, the controller on the system's services (System.h)
// and the system's sleep and network, put together in the order start-up needs them.

#include "controller/HistoryWindows.h"
#include "controller/MainController.h"
#include "controller/ProgramLog.h"
#include "gui/win32/HistoryWindow.h"
#include "gui/win32/MainWindow.h"
#include "gui/win32/SystemEvents.h"
#include "gui/win32/WinUi.h"
#include "platform/SystemServices.h"

#include <chrono>
#include <memory>
#include <string>

namespace gui::win32 {

// What the program takes from outside.
struct ProgramEnvironment {
    std::u16string executablePath; // empty: the running executable
    bool testMirror = false;       // SALDOMON_TEST_MIRROR=1: the hint and balloon mirrors
    // SALDOMON_TEST_LONGEST_WAIT_MS: the card and payment commands wait for the portal at
    // most this long (tests with a fast demo portal); 0 leaves their waits as they are.
    std::chrono::milliseconds longestWait{0};
    SavePathChooser savePath;      // empty: the system's save dialog (the history's CSV)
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
    // Step 5: the window shown centred, the message loop until the program ends; the exit code.
    int runMessageLoop();

    MainWindow& window() { return *m_window; }
    controller::MainController& controller() { return *m_controller; }
    // The one history window ("История баланса...").
    controller::HistoryWindows& historyWindows() { return *m_historyWindows; }

    // The full path of the running executable.
    static std::u16string runningExecutable();

private:
    std::unique_ptr<controller::ProgramLog> m_log; // ends after the controller: the stop line comes last
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MessageBoxDialogs> m_dialogs;
    std::unique_ptr<controller::HistoryWindows> m_historyWindows; // closed before the controller it reads through
    std::unique_ptr<controller::MainController> m_controller;
    std::unique_ptr<SystemEvents> m_systemEvents;
};

} // namespace gui::win32
