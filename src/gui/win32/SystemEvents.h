#pragma once
// The system's sleep and network on Windows, for the balance check: the power broadcasts
// the main window gets (WM_POWERBROADCAST) and the address changes NetworkWatch reports to
// it, handed to the controller, from the watch's making to its end.

#include "controller/MainController.h"
#include "gui/win32/MainWindow.h"
#include "gui/win32/NetworkWatch.h"

#include <memory>

namespace gui::win32 {

class SystemEvents {
public:
    // window and controller outlive the events.
    SystemEvents(MainWindow& window, controller::MainController& controller);
    ~SystemEvents();
    SystemEvents(const SystemEvents&) = delete;
    SystemEvents& operator=(const SystemEvents&) = delete;

private:
    void onPowerBroadcast(WPARAM event);
    void onNetworkChanged();

    MainWindow& m_window;
    controller::MainController& m_controller;
    bool m_networkUsable;
    std::unique_ptr<NetworkWatch> m_network;
};

} // namespace gui::win32
