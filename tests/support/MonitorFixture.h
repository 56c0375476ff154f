#pragma once
// The balance check and its display put together as the program puts them (a refresh is
// the check, then its display; every check's outcome is learnt by the display and told to
// an observer), and the fixture the monitor's tests share: the portal played by a
// scripted transport, the window, the clock and the regional settings of the shared fakes.

#include "Fakes.h"
#include "FakePortal.h"
#include "ScriptedTransport.h"
#include "SystemCharsets.h"
#include "TestSupport.h"

#include "http/HttpClient.h"
#include "monitor/BalanceCheck.h"
#include "monitor/BalanceDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using monitor::CheckFailure;
using monitor::CheckOutcome;
using monitor::MonitorState;

class TestMonitor {
public:
    // The update check a tick runs when it is due and the auto-update box is checked.
    struct TickUpdate {
        std::function<bool()> due;
        std::function<void()> run;
    };

    TestMonitor(HttpClient& http, MonitorState& state, const settings::MonitorSettings& settings, FakeWindow& window,
                const Clock& clock, const Locale& locale, const Charsets& charsets, std::u16string workFolder,
                std::u16string portalBase)
        : m_window(window),
          m_check(http, state, clock, locale, charsets, std::move(workFolder), std::move(portalBase), &window),
          m_display(state, settings, window, window, window, clock, locale)
    {
    }

    CheckOutcome checkBalance()
    {
        const monitor::Credentials credentials = m_window.credentials();
        const CheckOutcome outcome = m_check.run(credentials);
        m_display.learn(outcome, credentials);
        if (m_observer)
            m_observer(outcome);
        return outcome;
    }
    void refreshBalance() { m_display.show(checkBalance()); }
    void onCheckTick(const TickUpdate& update)
    {
        m_display.tickStarted();
        if (update.due && update.due() && m_window.autoUpdateChecked() && update.run)
            update.run();
        refreshBalance();
    }
    void onSleep() { m_check.onSleep(); }
    void onResume(bool networkUsable) { m_display.onResume(networkUsable); }
    void onNetworkUp() { m_display.onNetworkUp(); }
    void resetRetryDelay() { m_display.resetRetryDelay(); }
    void setOutcomeObserver(std::function<void(const CheckOutcome&)> observer) { m_observer = std::move(observer); }

private:
    FakeWindow& m_window;
    monitor::BalanceCheck m_check;
    monitor::BalanceDisplay m_display;
    std::function<void(const CheckOutcome&)> m_observer;
};

// The members the monitor's tests on a scripted portal share; the monitor is made in a
// fresh program folder for the portal at https://portal.example.
class MonitorFixture : public ::testing::Test {
protected:
    TempDir m_folder;
    ScriptedTransport transport;
    FakePortal portal{transport};
    const Charsets& charsets = SystemCharsets();
    HttpClient http{transport, charsets};
    MonitorState state;
    settings::MonitorSettings settings;
    FakeWindow window;
    FakeClock clock;
    FakeLocale locale;
    std::u16string programFolder = m_folder.folder();
    TestMonitor monitor{http, state, settings, window, clock, locale, charsets, programFolder, u"https://portal.example"};
};
