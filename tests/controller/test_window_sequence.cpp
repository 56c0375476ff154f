// The main window's life on a recording frame, the same for both front ends: start-up and
// its races (a tick, a second start or the placement's half second falling into a slow
// start-up), showing, hiding and the tray click, docking with and without a tray, trays
// that come and go, closing, and the placement formulas.

#include "controller/WindowSequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using window::Command;

namespace {

// The front end's window: its state as the sequence left it, what it was asked, in order.
class RecordingFrame : public controller::WindowFrame {
public:
    controller::WindowState current = controller::WindowState::Hidden;
    controller::ScreenPoint at{100, 100};
    controller::ScreenSize outer{468, 238};
    controller::ScreenArea work{0, 0, 1280, 984};
    controller::ScreenSize screen{1280, 1024};
    bool trayIcon = false;
    bool captionButtons = false;
    bool checkTimerRunning = false;
    std::optional<std::chrono::milliseconds> dockTimer; // armed, with its delay
    bool loopEnded = false;
    std::vector<std::string> calls;
    std::vector<std::function<void()>> soon;

    controller::WindowState state() const override { return current; }
    controller::ScreenSize outerSize() const override { return outer; }
    controller::ScreenArea workArea() const override { return work; }
    controller::ScreenSize screenSize() const override { return screen; }
    void showFrame() override
    {
        record("show");
        current = controller::WindowState::Shown;
    }
    void hideFrame() override
    {
        record("hide");
        current = controller::WindowState::Hidden;
    }
    void minimiseFrame() override
    {
        record("minimise");
        current = controller::WindowState::Minimised;
    }
    void moveFrame(controller::ScreenPoint topLeft) override
    {
        record("move " + std::to_string(topLeft.x) + "," + std::to_string(topLeft.y));
        at = topLeft;
    }
    void showTrayIcon(bool shown) override { trayIcon = shown; }
    void showCaptionButtons(bool shown) override { captionButtons = shown; }
    void startCheckTimer() override { checkTimerRunning = true; }
    void startDockTimer(std::chrono::milliseconds delay) override
    {
        record("dock timer " + std::to_string(delay.count()));
        dockTimer = delay;
    }
    void stopTimers() override
    {
        checkTimerRunning = false;
        dockTimer.reset();
    }
    void runSoon(std::function<void()> function) override { soon.push_back(std::move(function)); }
    void endMessageLoop() override
    {
        record("end");
        current = controller::WindowState::Hidden;
        loopEnded = true;
    }

    // The message loop runs what was left for it.
    void runPending()
    {
        auto pending = std::move(soon);
        soon.clear();
        for (auto& function : pending)
            function();
    }
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

private:
    void record(std::string call) { calls.push_back(std::move(call)); }
};

class RecordingProgram : public controller::WindowProgram {
public:
    int checks = 0;
    int autostartReads = 0;
    int closes = 0;
    bool settingsWritable = true;
    std::vector<std::pair<Command, bool>> commands;

    void checkDue(controller::CheckCause) override { ++checks; }
    void showAutostartState() override { ++autostartReads; }
    bool close() override
    {
        ++closes;
        return settingsWritable;
    }
    void run(Command command, bool checked) override { commands.emplace_back(command, checked); }
};

// A sequence on a recording frame and program, with a clock the test moves.
struct Rig {
    std::chrono::steady_clock::time_point now{};
    RecordingFrame frame;
    RecordingProgram program;
    controller::WindowSequence sequence{frame, [this] { return now; }};

    // Start-up step 3: the timers count from here.
    void create(bool withTray = true)
    {
        sequence.trayChanged(withTray);
        sequence.attach(program);
        frame.takeCalls();
    }
    // The dock timer ticks (the front end's timer ticks once).
    void dockTick()
    {
        ASSERT_TRUE(frame.dockTimer.has_value()) << "the dock timer is not armed";
        frame.dockTimer.reset();
        sequence.dockTimerFired();
    }
    void startNormally(bool withTray = true)
    {
        create(withTray);
        sequence.loopStarted();
        dockTick();
        frame.takeCalls();
    }
};

class WindowSequenceTest : public ::testing::Test, protected Rig {};

// 1280 x 984 work area, outer frame 468 x 238: (406, 373); docked on 1280 x 1024: (792, 736).
const std::string kCentred = "move 406,373";
const std::string kDocked = "move 792,736";

TEST(WindowPlacement, CentresTheOuterFrameInTheWorkArea)
{
    const struct {
        controller::ScreenArea workArea;
        controller::ScreenSize outer;
        controller::ScreenPoint expected;
    } cases[] = {
        {{0, 0, 1280, 1024}, {468, 238}, {406, 393}},
        {{0, 0, 1920, 1040}, {468, 238}, {726, 401}},   // a task bar of 40 pixels at the bottom
        {{0, 40, 1920, 1040}, {469, 239}, {725, 440}},  // at the top; odd sizes round down
        {{-1280, 0, 1280, 1024}, {468, 238}, {-874, 393}}, // a primary screen left of the origin
        {{0, 32, 1280, 768}, {464, 234}, {408, 299}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controller::centredPosition(c.workArea, c.outer), c.expected);
}

TEST(WindowPlacement, DocksTwentyPixelsFromTheRightAndFiftyFromTheBottomOfTheFullScreen)
{
    const struct {
        controller::ScreenSize screen;
        controller::ScreenSize outer;
        controller::ScreenPoint expected;
    } cases[] = {
        {{1280, 1024}, {468, 238}, {792, 736}},
        {{1920, 1080}, {468, 238}, {1432, 792}},
        {{1280, 800}, {464, 234}, {796, 516}},
        {{1920, 1080}, {470, 240}, {1430, 790}},
        {{800, 600}, {700, 580}, {80, -30}}, // a screen smaller than the window: no clamping
    };
    for (const auto& c : cases)
        EXPECT_EQ(controller::dockedPosition(c.screen, c.outer), c.expected);
}

TEST_F(WindowSequenceTest, ShownCentredAtTheLoopThenDockedHalfASecondAfterStart)
{
    create();
    EXPECT_TRUE(frame.checkTimerRunning) << "both timers count from the window's creation";
    EXPECT_EQ(frame.dockTimer, 500ms);
    EXPECT_EQ(frame.current, controller::WindowState::Hidden);

    sequence.loopStarted();
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{kCentred, "show"}));
    EXPECT_FALSE(frame.trayIcon) << "the icon comes with docking";

    now += 500ms;
    dockTick();
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{"hide", kDocked}));
    EXPECT_TRUE(frame.trayIcon);
    EXPECT_EQ(program.autostartReads, 1);
    EXPECT_TRUE(sequence.docked());

    // Shown again at the docked place (placed once more before the first showing, so that
    // a late report of the first showing's place cannot undo the dock), then where it is.
    sequence.trayClicked();
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{kDocked, "show"}));
    sequence.trayClicked();
    sequence.trayClicked();
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{"hide", "show"}));
}

TEST_F(WindowSequenceTest, TheWindowManagersFrameCentresTheWindowAgainUntilItIsDocked)
{
    create();
    frame.outer = {462, 213}; // the client area: not framed yet
    sequence.loopStarted();
    EXPECT_EQ(frame.at, (controller::ScreenPoint{409, 385}));
    frame.outer = {468, 238};
    sequence.frameKnown();
    EXPECT_EQ(frame.at, (controller::ScreenPoint{406, 373}));

    dockTick();
    frame.takeCalls();
    sequence.frameKnown(); // late: the window is docked
    sequence.trayClicked();
    sequence.frameKnown();
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{kDocked, "show"}));
}

// Start-up's own waiting (the secret store's) processes messages: what falls into it.
TEST_F(WindowSequenceTest, StartUpRaces)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> duringStartUp;
        // What the loop's start asks for after the centred showing.
        std::vector<std::string> atLoopStart;
        bool dockTimerAfterLoopStart; // a (new) half second runs from the showing
        int checksRightAfter;         // checks run from the loop right after the showing
        bool shownAfterDocking;
    };
    const Case cases[] = {
        {"nothing: start-up within the half second", [](Rig&) {}, {kCentred, "show"}, true, 0, false},
        {"the dock tick came: held, and half a second from the showing",
         [](Rig& t) {
             t.now += 600ms;
             t.dockTick();
         },
         {kCentred, "show", "dock timer 500"}, true, 0, false},
        {"the dock tick is due but not delivered: half a second from the showing",
         [](Rig& t) { t.now += 800ms; }, {kCentred, "show", "dock timer 500"}, true, 0, false},
        {"a check tick: held until the loop runs, once",
         [](Rig& t) {
             t.sequence.checkDue(controller::CheckCause::Timer);
             t.sequence.checkDue(controller::CheckCause::Timer);
         },
         {kCentred, "show"}, true, 1, false},
        {"a second start: the loop shows the window, and docking leaves it shown",
         [](Rig& t) { t.sequence.secondStart(); }, {kCentred, "show"}, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        t.create();
        c.duringStartUp(t);
        EXPECT_EQ(t.frame.current, controller::WindowState::Hidden) << "nothing shows before the loop";
        EXPECT_EQ(t.program.checks, 0) << "nothing runs before the loop";
        EXPECT_FALSE(t.frame.trayIcon);

        t.sequence.loopStarted();
        EXPECT_EQ(t.frame.takeCalls(), c.atLoopStart);
        EXPECT_EQ(t.program.checks, 0) << "not inside the showing";
        EXPECT_EQ(t.frame.dockTimer.has_value(), c.dockTimerAfterLoopStart);
        t.frame.runPending();
        EXPECT_EQ(t.program.checks, c.checksRightAfter);

        t.dockTick();
        EXPECT_TRUE(t.frame.trayIcon);
        EXPECT_EQ(t.program.autostartReads, 1);
        EXPECT_EQ(t.frame.current, c.shownAfterDocking ? controller::WindowState::Shown : controller::WindowState::Hidden);
        t.sequence.checkDue(controller::CheckCause::Timer);
        EXPECT_EQ(t.program.checks, c.checksRightAfter + 1) << "once running, a tick runs at once";
    }
}

TEST_F(WindowSequenceTest, ASecondStartShowsTheRunningWindowAtOnce)
{
    startNormally();
    ASSERT_EQ(frame.current, controller::WindowState::Hidden);
    sequence.secondStart();
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{kDocked, "show"}));
    sequence.secondStart(); // already shown: to the front
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{"show"}));
}

TEST_F(WindowSequenceTest, ShowAndHideCommandsChangeOnlyVisibility)
{
    startNormally();
    sequence.command(Command::Hide); // hiding a hidden window changes nothing
    EXPECT_EQ(frame.current, controller::WindowState::Hidden);
    sequence.command(Command::Show);
    sequence.command(Command::Show); // a shown window only comes to the front
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{"hide", kDocked, "show", "show"}));
    sequence.command(Command::Hide);
    EXPECT_EQ(frame.current, controller::WindowState::Hidden);
    EXPECT_TRUE(program.commands.empty()) << "the window's own commands stay with the window";

    // A minimised window (the window manager's doing) is shown by a tray click.
    frame.current = controller::WindowState::Minimised;
    sequence.trayClicked();
    EXPECT_EQ(frame.current, controller::WindowState::Shown);
}

TEST_F(WindowSequenceTest, WithoutATrayTheWindowGoesToTheTaskBarAndItsOwnCloseKeepsTheProgram)
{
    create(/*withTray=*/false);
    EXPECT_TRUE(frame.captionButtons);
    sequence.loopStarted();
    frame.takeCalls();
    dockTick();
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{"minimise"})) << "never hidden into nothing";
    EXPECT_TRUE(frame.trayIcon) << "asked for: the front end has no tray to show it in";

    sequence.command(Command::Show);
    sequence.command(Command::Hide);
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{"show", "minimise"}));

    // The caption's close button (Alt+F4): minimised, the settings not written.
    sequence.command(Command::Show);
    EXPECT_FALSE(sequence.closeAsked());
    EXPECT_EQ(frame.current, controller::WindowState::Minimised);
    EXPECT_EQ(program.closes, 0);
    EXPECT_FALSE(frame.loopEnded);

    // "Выход (Выгрузить)" ends the program, the settings written.
    sequence.command(Command::Exit);
    EXPECT_EQ(program.closes, 1);
    EXPECT_TRUE(frame.loopEnded);
}

TEST_F(WindowSequenceTest, ATrayThatComesTakesTheWindowAndOneThatGoesGivesItBack)
{
    startNormally(/*withTray=*/false);
    ASSERT_EQ(frame.current, controller::WindowState::Minimised);

    sequence.trayChanged(true);
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{"hide", kDocked})) << "as if docked now";
    EXPECT_TRUE(frame.trayIcon);
    EXPECT_FALSE(frame.captionButtons);
    sequence.trayClicked();
    EXPECT_EQ(frame.takeCalls(), (std::vector<std::string>{kDocked, "show"}));
    sequence.trayClicked();
    EXPECT_EQ(frame.current, controller::WindowState::Hidden);

    // It goes away: the window waits in the task bar again.
    sequence.trayChanged(false);
    EXPECT_EQ(frame.current, controller::WindowState::Minimised);
    EXPECT_TRUE(frame.captionButtons);

    // Another kind of tray in place of one: the icon follows, the window stays.
    sequence.trayChanged(true);
    frame.takeCalls();
    frame.trayIcon = false;
    sequence.trayChanged(true);
    EXPECT_TRUE(frame.trayIcon);
    EXPECT_TRUE(frame.takeCalls().empty());

    // A tray that goes while the window is shown leaves it shown.
    sequence.command(Command::Show);
    sequence.trayChanged(false);
    EXPECT_EQ(frame.current, controller::WindowState::Shown);
}

TEST_F(WindowSequenceTest, ATrayChangeBeforeDockingOnlyChangesTheCaption)
{
    create(/*withTray=*/false);
    sequence.loopStarted();
    frame.takeCalls();
    sequence.trayChanged(true);
    EXPECT_EQ(frame.current, controller::WindowState::Shown);
    EXPECT_FALSE(frame.trayIcon) << "the icon comes with docking";
    EXPECT_FALSE(frame.captionButtons);
    EXPECT_TRUE(frame.takeCalls().empty());
    dockTick();
    EXPECT_EQ(frame.current, controller::WindowState::Hidden);
    EXPECT_TRUE(frame.trayIcon);
}

TEST_F(WindowSequenceTest, ClosingWritesTheSettingsOrKeepsTheProgramRunning)
{
    startNormally();
    sequence.command(Command::Show);
    program.settingsWritable = false;
    sequence.command(Command::Exit);
    EXPECT_FALSE(sequence.closeAsked());
    EXPECT_EQ(program.closes, 2);
    EXPECT_FALSE(frame.loopEnded);
    EXPECT_EQ(frame.current, controller::WindowState::Shown) << "as it was";
    EXPECT_TRUE(frame.trayIcon);
    EXPECT_TRUE(frame.checkTimerRunning);

    program.settingsWritable = true;
    EXPECT_TRUE(sequence.closeAsked()); // with a tray: the same as "Выход (Выгрузить)"
    EXPECT_EQ(program.closes, 3);
    EXPECT_TRUE(frame.loopEnded);
    EXPECT_FALSE(frame.trayIcon);
    EXPECT_FALSE(frame.checkTimerRunning);

    // Closing: nothing else happens, and the close itself goes through.
    frame.takeCalls();
    sequence.checkDue(controller::CheckCause::Timer);
    sequence.secondStart();
    sequence.trayClicked();
    sequence.command(Command::CheckBalance);
    sequence.sessionEnding();
    sequence.trayChanged(true);
    EXPECT_TRUE(sequence.closeAsked());
    EXPECT_EQ(program.checks, 0);
    EXPECT_EQ(program.closes, 3);
    EXPECT_TRUE(program.commands.empty());
    EXPECT_FALSE(frame.trayIcon);
    EXPECT_TRUE(frame.takeCalls().empty());
}

TEST_F(WindowSequenceTest, TheEndOfTheSessionWritesTheSettingsAndTheProgramGoesOn)
{
    startNormally();
    sequence.sessionEnding();
    EXPECT_EQ(program.closes, 1);
    EXPECT_FALSE(frame.loopEnded);
}

TEST_F(WindowSequenceTest, TheProgramsCommandsReachItOnlyWhileItIsThere)
{
    sequence.trayChanged(true);
    sequence.command(Command::About); // before the program is made
    sequence.attach(program);
    sequence.command(Command::CheckBalance);
    sequence.command(Command::Autostart, true);
    sequence.command(Command::Autostart, false);
    EXPECT_EQ(program.commands, (std::vector<std::pair<Command, bool>>{
                                    {Command::CheckBalance, false}, {Command::Autostart, true},
                                    {Command::Autostart, false}}));

    sequence.loopStarted();
    sequence.detach(); // the program is going
    EXPECT_FALSE(frame.checkTimerRunning);
    EXPECT_FALSE(frame.dockTimer.has_value());
    sequence.command(Command::Help);
    sequence.checkDue(controller::CheckCause::Timer);
    EXPECT_EQ(program.commands.size(), 3u);
    EXPECT_EQ(program.checks, 0);
    EXPECT_TRUE(sequence.closeAsked()) << "nothing left to refuse the close";
    EXPECT_EQ(program.closes, 0);
}

} // namespace
