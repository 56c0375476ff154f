#include "gui/win32/Program.h"

#include "controller/ProgramTexts.h"
#include "platform/FolderFacts.h"
#include "platform/Log.h"

#include <algorithm>

namespace saldomon::ui {

namespace {

// The wait, no longer than longest (when longest is set).
Wait cappedWait(Wait wait, std::chrono::milliseconds longest)
{
    if (longest.count() <= 0)
        return wait;
    return [wait = std::move(wait), longest](std::chrono::milliseconds duration) {
        wait(std::min(duration, longest));
    };
}

// The system's lists, but the machine-wide one refuses every change as Windows refuses it
// to a user without administrator rights.
class MachineListRefused final : public platform::SystemAutostartLists {
public:
    void add(const std::u16string& programPath, const platform::AutostartList& list) override
    {
        if (!list.user) {
            platform::LogWarning("autostart entry: the machine's run key: access denied (refused for the test)");
            throw platform::AutostartRefused("Failed to set data for 'Saldomon'");
        }
        SystemAutostartLists::add(programPath, list);
    }
    void remove(const platform::AutostartList& list) override
    {
        if (!list.user) {
            platform::LogWarning("autostart key: the machine's run key: access denied (refused for the test)");
            return;
        }
        SystemAutostartLists::remove(list);
    }
};

} // namespace

std::u16string Program::runningExecutable()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return fromWide(path);
        }
        path.resize(path.size() * 2); // a long path: try again with more room
    }
}

Program::Program(ProgramEnvironment environment)
{
    const std::u16string executablePath =
        environment.executablePath.empty() ? runningExecutable() : environment.executablePath;
    const std::u16string title = controller::programTitle(controller::fileNameOf(executablePath));
    settings::ProgramFiles files = settings::locateProgramFiles(executablePath, platform::SystemFolderFacts());
    m_log = std::make_unique<controller::ProgramLog>(files, m_clock);
    if (environment.machineAutostartRefused)
        m_autostart = std::make_unique<MachineListRefused>();
    else
        m_autostart = std::make_unique<platform::SystemAutostartLists>();

    m_window = std::make_unique<MainWindow>(title, environment.testMirror);
    m_dialogs = std::make_unique<MessageBoxDialogs>(title, m_window->handle());

    MainWindow& window = *m_window;
    controller::WindowViews& views = window.views();
    m_controller = std::make_unique<controller::MainController>(std::move(files),
                                                    controller::ControllerParts{
                                                        .status = views,
                                                        .balanceView = views,
                                                        .settingsView = views,
                                                        .operationsView = views,
                                                        .mainView = views,
                                                        .historyWindow = window.historyWindows(),
                                                        .checkTimer = window.checkTimer(),
                                                        .transport = m_transport,
                                                        .charsets = m_charsets,
                                                        .passwordStore = m_passwordStore,
                                                        .autostart = *m_autostart,
                                                        .dialogs = *m_dialogs,
                                                        .clock = m_clock,
                                                        .utcClock = m_utcClock,
                                                        .zone = m_zone,
                                                        .locale = m_locale,
                                                        .scheduler = window.scheduler(),
                                                        .wait = cappedWait(MessageLoopWait(), environment.longestWait),
                                                        .pageOpener = ShellPageOpener(),
                                                    });
    window.attach(*m_controller);
}

Program::~Program()
{
    // The controller goes first: nothing of the window calls it any more.
    m_window->detach();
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

} // namespace saldomon::ui
