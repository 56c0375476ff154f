#pragma once
// The running program on Windows: the system's services (libcurl with Schannel, code pages,
// Credential Manager, the clock and the user's regional settings, message boxes, the
// message loop, the browser), the main window and the controller, put together in the
// order start-up needs them.

#include "controller/MainController.h"
#include "controller/ProgramLog.h"
#include "gui/win32/MainWindow.h"
#include "gui/win32/WinUi.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/curl/CurlTransport.h"
#include "platform/windows/CodePageCharsets.h"
#include "platform/windows/CredentialPasswordStore.h"
#include "platform/windows/UserLocale.h"

#include <chrono>
#include <memory>
#include <string>

namespace saldomon::ui {

// What the program takes from outside.
struct ProgramEnvironment {
    std::u16string executablePath; // empty: the running executable
    bool testMirror = false;       // SALDOMON_TEST_MIRROR=1: the hint and balloon mirrors
    // SALDOMON_TEST_LONGEST_WAIT_MS: the card and payment commands wait for the portal at
    // most this long (tests with a fast demo portal); 0 leaves their waits as they are.
    std::chrono::milliseconds longestWait{0};
    // SALDOMON_TEST_REFUSE_MACHINE_AUTOSTART=1: the machine-wide run key refuses this user,
    // as Windows does without administrator rights (Wine lets everyone write it).
    bool machineAutostartRefused = false;
};

class Program {
public:
    // Start-up step 3: locates the program's files and opens the log, creates the main
    // window and the controller (the caption gets its version, the connection settings are
    // read); both timers start counting.
    explicit Program(ProgramEnvironment environment = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Step 4: the settings into the window and the controller.
    void loadSettings();
    // Step 5: the window shown centred, the message loop until the program ends; the exit code.
    int runMessageLoop();

    MainWindow& window() { return *m_window; }

    // The full path of the running executable.
    static std::u16string runningExecutable();

private:
    CurlTransport m_transport;
    CodePageCharsets m_charsets;
    SystemClock m_clock;
    SystemUtcClock m_utcClock;
    SystemTimeZone m_zone;
    UserLocale m_locale;
    CredentialPasswordStore m_passwordStore;
    std::unique_ptr<platform::AutostartLists> m_autostart;
    std::unique_ptr<controller::ProgramLog> m_log; // ends after the controller: the stop line comes last
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MessageBoxDialogs> m_dialogs;
    std::unique_ptr<controller::MainController> m_controller;
};

} // namespace saldomon::ui
