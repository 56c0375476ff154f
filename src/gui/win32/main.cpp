// Saldomon on Windows: the program's entry.

#include "cli/ProgramCommand.h"
#include "controller/ProgramTexts.h"
#include "gui/win32/ControlIds.h"
#include "gui/win32/Program.h"
#include "gui/win32/System.h"
#include "gui/win32/Theme.h"
#include "gui/win32/WinUi.h"
#include "platform/Log.h"
#include "text/Text.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace gui::win32;

// A second start: asks the running program to show its window. The running one may still
// be starting: its window is looked for a little while.
void askFirstToShow()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (HWND window = ::FindWindowW(kMainWindowClass, nullptr)) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            // Only the program in the foreground may hand the foreground on.
            ::AllowSetForegroundWindow(process);
            ::PostMessageW(window, kShowRequestMessage, 0, 0);
            platform::Log(platform::LogLevel::Info,
                          "single instance: the running program was asked to show its window");
            return;
        }
        ::Sleep(50);
    }
    platform::Log(platform::LogLevel::Info, "single instance: the running program did not answer");
}

// A test switch of the environment: set to "1".
bool testSwitch(const wchar_t* name)
{
    const wchar_t* value = ::_wgetenv(name);
    return value && std::wcscmp(value, L"1") == 0;
}

// SALDOMON_TEST_LONGEST_WAIT_MS: a number of milliseconds; anything else is ignored.
std::chrono::milliseconds longestWaitWanted()
{
    const wchar_t* value = ::_wgetenv(L"SALDOMON_TEST_LONGEST_WAIT_MS");
    if (!value || !*value || std::wcslen(value) > 9 || std::wcsspn(value, L"0123456789") != std::wcslen(value))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::wcstol(value, nullptr, 10));
}

// The arguments after the program's name, as the system splits its command line.
std::vector<std::u16string> commandLineArguments()
{
    std::vector<std::u16string> arguments;
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(fromWide(split[i]));
    ::LocalFree(split);
    return arguments;
}

// A command of the command line: no window, no lock, no write of settings.ini.
int runCommand(const cli::Request& request)
{
    platform::SetLogToStandardError(false);
    cli::StandardOutput output;
    try {
        const WindowsSystem system;
        return cli::runProgramCommand(request, cli::SystemParts{.executablePath = Program::runningExecutable(),
                                                                .system = system.services(),
                                                                .output = output});
    } catch (const std::exception& failure) {
        platform::LogError(std::string("command line: ") + failure.what());
        output.err(u"Saldomon: " + text::fromUtf8(failure.what()) + u"\n");
        return 1;
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // 0. The command line: a command runs without a window, the lock or settings.ini's
    //    write, and the program ends with its exit code.
    const cli::Request request = cli::parseArguments(commandLineArguments());
    if (request.action != cli::Action::Window)
        return runCommand(request);

    // 1. The window system: common controls (version 6 through the manifest).
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);

    // 2. One program per user session. A second start (autostart and a manual start) asks
    //    the running program to show its window and ends, before it reads or writes any
    //    file of its own. The mutex stays held until the process ends.
    HANDLE instance = ::CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    if (instance && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        askFirstToShow();
        ::CloseHandle(instance);
        return 0;
    }

    try {
        // 3. The visual style: the theme's brushes and fonts at the system's DPI.
        Theme::instance();

        // 4. The main window and the controller behind it: the caption gets the version,
        //    the program folder and the connection settings are set, and both timers start
        //    counting.
        const WindowsSystem system(testSwitch(L"SALDOMON_TEST_REFUSE_MACHINE_AUTOSTART"));
        Program program(system.services(), ProgramEnvironment{
                                               .executablePath = {},
                                               .testMirror = testSwitch(L"SALDOMON_TEST_MIRROR"),
                                               .longestWait = longestWaitWanted(),
                                               .savePath = {},
                                           });

        // 5. Login, password, auto-update and the run-time state from the settings.
        program.loadSettings();

        // 6. The message loop, with the window shown centred.
        return program.runMessageLoop();
    } catch (const std::exception& failure) {
        // Nothing to run without the window: the reason in a box and the log.
        platform::LogError(std::string("start-up: ") + failure.what());
        const std::u16string title = controller::programTitle(controller::fileNameOf(Program::runningExecutable()));
        ::MessageBoxW(nullptr, wide(controller::errorDisplayText(text::fromUtf8(failure.what()))).c_str(), wide(title).c_str(),
                      MB_OK | MB_ICONSTOP);
        return 1;
    }
}
