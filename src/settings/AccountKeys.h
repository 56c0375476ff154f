#pragma once
// What the first account (in "Настройки") and every other one (in its "Аккаунт N") spell
// alike: the login's key and the low-balance threshold with its one rule.

#include "settings/IniFile.h"

#include <cstdint>
#include <string_view>

namespace settings {

inline constexpr std::u16string_view kLoginKey = u"Логин";
inline constexpr std::u16string_view kWarnThresholdKey = u"ПорогПредупреждения";
inline constexpr std::int32_t kDefaultWarnThreshold = 2;

// The section's threshold in whole roubles, `missing` without one; one over 999 counts as
// the default.
inline std::int32_t readWarnThreshold(const IniFile& ini, std::u16string_view section, std::int32_t missing)
{
    constexpr std::int32_t kHighest = 999;
    const std::int32_t threshold = ini.readInteger(section, kWarnThresholdKey, missing);
    return threshold > kHighest ? kDefaultWarnThreshold : threshold;
}

} // namespace settings
