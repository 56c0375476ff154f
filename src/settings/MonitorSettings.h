#pragma once
// The settings of the balance check, from settings.ini (section "Настройки").

#include <cstdint>

namespace settings {

struct MonitorSettings {
    std::int32_t warnThreshold = 2;  // whole roubles ("ПорогПредупреждения")
    std::int32_t checkPeriod = 3600; // seconds ("ПериодПроверкиБаланса")
    std::int32_t daysThreshold = 3;  // days left at which the forecast warns; 0 = never ("ПорогДней")
};

} // namespace settings
