#pragma once
// The texts of the history: money in kopecks, moments in local time, the days-left texts.

#include "platform/Clock.h"

#include <cstdint>
#include <string>

namespace history {

// "1 234,50": roubles grouped by three with a space, the decimal separator ds, two digits
// of kopecks; "-5,00" below zero.
std::u16string moneyText(std::int64_t kopecks, char16_t ds);
// "1234.50": for scripts and JSON (a dot, no grouping).
std::string moneyPlain(std::int64_t kopecks);
// "17.12.2026 10:15" and "17.12.2026".
std::u16string dateTimeText(const LocalTime& time);
std::u16string dateText(const Date& date);
// "2026-12-17T10:15:00+03:00": ISO 8601 local time with its offset.
std::string isoText(const LocalTime& time);

// The tray hint's second line: "Хватит примерно на 12 дн."
std::u16string daysLeftHint(std::int64_t days);
// The window's shorter line under the balance: "Хватит на 12 дн."
std::u16string daysLeftLabel(std::int64_t days);
// The days-left notice: "Денег хватит примерно на 2 дн." CR "Рекомендуется ПОПОЛНИТЬ БАЛАНС."
std::u16string daysLeftNotice(std::int64_t days);

} // namespace history
