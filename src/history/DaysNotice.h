#pragma once
// The days-left notice: once a calendar day, when the forecast's days left are at or below
// the setting "ПорогДней" (0 turns it off). The day it was last shown is kept in the
// history file, so that a restart the same day does not repeat it, and in memory as well,
// so that a file that cannot be written does not repeat it every check.

#include "history/HistoryStore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace history {

class DaysNoticeGate {
public:
    explicit DaysNoticeGate(HistoryStore& store) : m_store(store) {}

    // True when the notice is due for login now (the date it was shown is then kept):
    // a forecast whose days left are at or below threshold (a threshold of 0 or less is
    // off), and no notice yet on today's date.
    bool takeDue(const std::u16string& login, std::optional<std::int64_t> daysLeft, std::int32_t threshold,
                 const Date& today);

private:
    HistoryStore& m_store;
    std::map<std::u16string, Date> m_shown;
};

} // namespace history
