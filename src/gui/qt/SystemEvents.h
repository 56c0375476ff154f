#pragma once
// The system's sleep and network on Linux, for the balance check: what the system bus tells
// (shell/SystemBusWatch.h: logind's sleep, NetworkManager's state) handed to the
// controller, from the watch's making to its end.

#include "controller/MainController.h"
#include "gui/qt/shell/SystemBusWatch.h"

namespace gui::qt {

class SystemEvents {
public:
    // controller outlives the events.
    explicit SystemEvents(controller::MainController& controller);
    SystemEvents(const SystemEvents&) = delete;
    SystemEvents& operator=(const SystemEvents&) = delete;

private:
    SystemBusWatch m_watch;
};

} // namespace gui::qt
