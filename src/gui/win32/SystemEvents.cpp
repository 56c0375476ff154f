/*
 * Routes the main window's power broadcasts and network-change messages to the controller. The
 * constructor registers both handlers before creating the NetworkWatch that posts the network
 * message to the window, and the destructor ends the watch before clearing the handlers.
 * m_networkUsable keeps the last known state, so only a change from unusable to usable counts as a
 * reconnection.
 */
#include "gui/win32/SystemEvents.h"

#include "gui/win32/ControlIds.h"
#include "platform/Log.h"

namespace gui::win32 {

SystemEvents::SystemEvents(MainWindow& window, controller::MainController& controller)
    : m_window(window), m_controller(controller), m_networkUsable(NetworkWatch::usable())
{
    m_window.handleMessage(WM_POWERBROADCAST, [this](WPARAM wParam, LPARAM) {
        onPowerBroadcast(wParam);
        // TRUE is the answer WM_POWERBROADCAST expects from a window that handles it.
        return LRESULT(TRUE);
    });
    m_window.handleMessage(kNetworkChangedMessage, [this](WPARAM, LPARAM) {
        onNetworkChanged();
        return LRESULT(0);
    });
    m_network = std::make_unique<NetworkWatch>(m_window.handle(), kNetworkChangedMessage);
}

SystemEvents::~SystemEvents()
{
    m_network.reset();
    m_window.handleMessage(WM_POWERBROADCAST, nullptr);
    m_window.handleMessage(kNetworkChangedMessage, nullptr);
}

void SystemEvents::onPowerBroadcast(WPARAM event)
{
    if (event == PBT_APMSUSPEND) {
        platform::Log(platform::LogLevel::Info, "power: the system goes to sleep");
        m_controller.onSleep();
    } else if (event == PBT_APMRESUMEAUTOMATIC || event == PBT_APMRESUMESUSPEND) {
        platform::Log(platform::LogLevel::Info, "power: the system woke from sleep");
        // Read again on waking because the network may have changed during sleep; the controller
        // gets the fresh state.
        m_networkUsable = NetworkWatch::usable();
        m_controller.onResume(m_networkUsable);
    }
}

void SystemEvents::onNetworkChanged()
{
    // The null check covers the handler running while no watch is held.
    if (m_network)
        m_network->rearm();
    const bool usable = NetworkWatch::usable();
    // Only false then true reconnects; true then true, or any change to false, just records the
    // new state.
    const bool reconnected = usable && !m_networkUsable;
    m_networkUsable = usable;
    if (reconnected) {
        platform::Log(platform::LogLevel::Info, "network: connected again");
        m_controller.onNetworkUp();
    }
}

} // namespace gui::win32
