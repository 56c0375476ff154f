#pragma once
// The tray hint of a program that watches several accounts: one line per account, "Дача:
// 123,45 р.", in the stale form "Дача на 10:15: 123,45 р." where its last check failed, then
// the forecast of the account with the fewest days left. A system that holds only so many
// characters in a hint (Windows: 127) gets the names shortened, never the amounts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace monitor {

struct AccountHintLine {
    std::u16string name;
    // The balance as shown ("1 234,56"); nothing before the account's first success.
    std::optional<std::u16string> amount;
    // When the shown balance was seen (local seconds), if the checks since failed.
    std::optional<std::int64_t> staleSince;
};

// The forecast that follows the accounts: its account's name and the forecast's line
// ("Хватит примерно на 3 дн.").
struct AccountForecastLine {
    std::u16string name;
    std::u16string text;
};

// The hint, CR between its lines; limit: the most characters the system's hint holds (0:
// no limit). now: local seconds, for the day of a stale balance.
std::u16string accountsHint(const std::vector<AccountHintLine>& lines, const std::optional<AccountForecastLine>& forecast,
                            std::int64_t now, std::size_t limit);

// "10:15" when seen today, "16.12 10:15" on an earlier day (local seconds).
std::u16string seenWhen(std::int64_t seen, std::int64_t now);

} // namespace monitor
