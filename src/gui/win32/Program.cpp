/*
 * Builds and tears down the Windows program. The constructor resolves the executable path, locates
 * the program's files and opens the log, then makes the main window, its message boxes, the
 * history-window holder and the controller in that order, because each later piece takes
 * references to earlier ones. The controller gets the window's parts, a capped message-loop wait
 * and the shell page opener. The window and the history browser are wired back to the controller,
 * and the system events are hooked up last. The destructor unwinds these links before the
 * controller goes.
 */
#include "gui/win32/Program.h"

#include "controller/ProgramTexts.h"
#include "platform/FolderFacts.h"
#include "platform/Log.h"

#include <algorithm>

namespace gui::win32 {

namespace {

// The wait, no longer than longest (when longest is set).
Wait cappedWait(Wait wait, std::chrono::milliseconds longest)
{
    // A longest of zero or less leaves the wait unchanged; otherwise each request is clipped, so a
    // 30000 ms wait with longest 500 waits 500 ms.
    if (longest.count() <= 0)
        return wait;
    return [wait = std::move(wait), longest](std::chrono::milliseconds duration) {
        wait(std::min(duration, longest));
    };
}

} // namespace

std::u16string Program::runningExecutable()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // With a null module GetModuleFileNameW gives the running process's executable; when the
        // buffer is too small it cuts the path and returns the buffer's full size.
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A failed call gives an empty path.
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return fromWide(path);
        }
        // The room grows 260, 520, 1040 and so on until the returned length falls below it.
        path.resize(path.size() * 2); // a long path: try again with more room
    }
}

Program::Program(const platform::SystemServices& system, ProgramEnvironment environment)
{
    // A path set in the environment stands in for the running executable both for the title and
    // for locating the program files.
    const std::u16string executablePath =
        environment.executablePath.empty() ? runningExecutable() : environment.executablePath;
    const std::u16string title = controller::programTitle(controller::fileNameOf(executablePath));
    settings::ProgramFiles files = settings::locateProgramFiles(executablePath, platform::SystemFolderFacts());
    // The log is made before the window and the controller, and as the first member it is
    // destroyed after them.
    m_log = std::make_unique<controller::ProgramLog>(files, system.clock);

    m_window = std::make_unique<MainWindow>(title, environment.testMirror);
    m_dialogs = std::make_unique<MessageBoxDialogs>(title, m_window->handle());
    MainWindow& window = *m_window;
    // The environment's save-path chooser is used when set; an empty one gives the system's save
    // dialog.
    m_historyWindows = std::make_unique<controller::HistoryWindows>(
        HistoryWindow::maker(environment.savePath ? environment.savePath : FileDialogSavePath()), window.scheduler());

    m_controller = std::make_unique<controller::MainController>(
        std::move(files), system,
        controller::WindowParts{
            .views = window.views(),
            .historyWindow = *m_historyWindows,
            .checkTimer = window.checkTimer(),
            .dialogs = *m_dialogs,
            .scheduler = window.scheduler(),
            .wait = cappedWait(MessageLoopWait(), environment.longestWait),
            .pageOpener = ShellPageOpener(),
        });
    // The window is attached only once the controller exists; the destructor detaches it before
    // the controller is reset.
    window.attach(*m_controller);

    controller::MainController& controller = *m_controller;
    // The lambda holds the controller by reference, so the history windows must be closed before
    // the controller goes, as the destructor does.
    m_historyWindows->setBrowsers([&controller] { return controller.browseHistory(); });
    // Made last because it needs both the window and the controller; its constructor registers
    // message handlers on the window.
    m_systemEvents = std::make_unique<SystemEvents>(window, controller);
}

// The order undoes the constructor's links: the system-event handlers are removed, the window
// detached and the history windows closed, all before the controller is reset.
Program::~Program()
{
    // The controller goes first: nothing of the window, the history window or the system
    // calls it any more.
    m_systemEvents.reset();
    m_window->detach();
    m_historyWindows->close();
    m_controller.reset();
}

void Program::loadSettings()
{
    m_controller->loadSettings();
}

int Program::runMessageLoop()
{
    return m_window->runMessageLoop();
}

} // namespace gui::win32
