#pragma once
// The settings of the balance check, and the run-time state of the check and the
// update (reset at every load of the settings).

#include "money/Money.h"
#include <cstdint>

// From settings.ini, section "Настройки".
struct MonitorSettings {
    std::int32_t warnThreshold = 2;  // whole roubles ("ПорогПредупреждения")
    std::int32_t checkPeriod = 3600; // seconds ("ПериодПроверкиБаланса")
    std::int32_t daysThreshold = 3;  // days left at which the forecast warns; 0 = never ("ПорогДней")
};

struct RunState {
    Amount lastBalance = 0;          // balance stored by the last refresh
    std::int32_t lastLoginTime = 0;  // local seconds of the last page fetch; 0 = never
    std::int32_t warnCounter = -1;   // gates the low-balance notice: 0,1,2,3,4,0,...
    std::int32_t updateSize = 0;     // size announced by the version file; 0 = not read yet
};
