/*
 * Routes the bus watch's sleep, resume and network-up events to the controller, which each handler
 * holds by reference.
 */
#include "gui/qt/SystemEvents.h"

namespace gui::qt {

SystemEvents::SystemEvents(controller::MainController& controller)
    : m_watch(SystemBusWatch::Handlers{
          .sleeping = [&controller] { controller.onSleep(); },
          .resumed = [&controller](bool networkUsable) { controller.onResume(networkUsable); },
          .reconnected = [&controller] { controller.onNetworkUp(); },
      })
{
}

} // namespace gui::qt
