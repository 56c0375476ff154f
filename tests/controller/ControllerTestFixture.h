#pragma once
// The controller of the tests: made on the shared fakes (a recording window, a scripted
// transport that finds no server, a password store in memory, a fixed clock and Russian
// regional settings), in a fresh program folder.

#include "Fakes.h"
#include "LogCapture.h"
#include "ScriptedTransport.h"
#include "SystemCharsets.h"
#include "TestSupport.h"

#include "controller/MainController.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

inline bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ControllerTest : public ::testing::Test {
protected:
    std::unique_ptr<controller::MainController> make(const std::u16string& executablePath = {})
    {
        return make(settings::ProgramFiles::beside(executablePath.empty() ? m_dir.fileText("Saldomon") : executablePath));
    }

    // The controller with the program's files where files says (an installed program, say).
    std::unique_ptr<controller::MainController> make(settings::ProgramFiles files)
    {
        return std::make_unique<controller::MainController>(
            std::move(files),
            m_services.emplace_back(platform::SystemServices{.transport = *m_transportUsed,
                                                             .charsets = m_charsets,
                                                             .passwordStore = m_store,
                                                             .accountPasswordStore = m_accountStores.opener(),
                                                             .clock = m_clock,
                                                             .utcClock = m_utcClock,
                                                             .zone = m_zone,
                                                             .locale = m_locale,
                                                             .autostart = *m_autostart}),
            controller::WindowParts{
                .views = m_window,
                .historyWindow = m_window,
                .checkTimer = m_window,
                .dialogs = m_dialogs,
                .scheduler = m_scheduler,
                .wait = [this](std::chrono::milliseconds duration) { m_waits.push_back(duration); },
                .pageOpener =
                    [this](const std::u16string& path) {
                        m_opened.push_back(Utf8(path));
                        m_openedPageExisted = Exists(Utf8(path));
                        return true;
                    },
            });
    }

    // The autostart box checked: entry is written and holds starts (the program it starts);
    // unchecked: the entry is gone. The start-up look follows each time; no error.
    void expectAutostartBoxWorks(controller::MainController& controller, const std::string& entry, const std::string& starts)
    {
        controller.setAutostart(true);
        ASSERT_TRUE(Exists(entry));
        EXPECT_NE(ReadFile(entry).find(starts), std::string::npos) << ReadFile(entry);
        controller.showAutostartState();
        EXPECT_TRUE(m_window.autostartMark);

        controller.setAutostart(false);
        EXPECT_FALSE(Exists(entry));
        controller.showAutostartState();
        EXPECT_FALSE(m_window.autostartMark);
        EXPECT_TRUE(m_dialogs.errors.empty());
    }

    // settings.ini in the program's code page (UTF-8 here) with CR LF line ends.
    void writeSettings(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        WriteFile(m_dir.file("settings.ini"), text);
    }

    TempDir m_dir;
    FakeWindow m_window;
    RecordingDialogs m_dialogs;
    MemoryStore m_store;
    MemoryAccountStores m_accountStores;
    // The system's lists (autostart folders the tests point elsewhere) unless a test puts
    // others here before make().
    platform::SystemAutostartLists m_systemAutostart;
    platform::AutostartLists* m_autostart = &m_systemAutostart;
    ScriptedTransport m_transport = [] {
        ScriptedTransport refusing;
        refusing.refuseConnections();
        return refusing;
    }();
    // The scripted one unless a test puts another here before make().
    HttpTransport* m_transportUsed = &m_transport;
    const Charsets& m_charsets = SystemCharsets();
    FakeClock m_clock = [] {
        FakeClock clock;
        clock.now = 1'800'000'000;
        clock.date = Date{2026, 12, 20};
        return clock;
    }();
    FakeUtcClock m_utcClock{1'800'000'000};
    FixedZone m_zone{3 * 3600};
    FakeLocale m_locale;
    RecordingScheduler m_scheduler;
    std::vector<std::chrono::milliseconds> m_waits;
    std::vector<std::string> m_opened;
    bool m_openedPageExisted = false;
    // The system as each controller made meets it: the fakes above (and the autostart lists
    // of its making); kept as long as the test.
    std::deque<platform::SystemServices> m_services;
};
