/*
 * Lets the days-left notice fire once per login per calendar day, checking memory first, then the
 * store's saved date.
 */
#include "history/DaysNotice.h"

namespace history {

bool DaysNoticeGate::takeDue(const std::u16string& login, std::optional<std::int64_t> daysLeft,
                             std::int32_t threshold, const Date& today)
{
    if (threshold <= 0 || !daysLeft || *daysLeft > threshold)
        return false;
    const auto remembered = m_shown.find(login);
    if (remembered != m_shown.end() && remembered->second == today)
        return false;
    // Shown today by an earlier run: kept in memory so the store is not asked again today.
    if (m_store.daysNoticeDate(login) == today) {
        m_shown[login] = today;
        return false;
    }
    m_shown[login] = today;
    m_store.setDaysNoticeDate(login, today);
    return true;
}

} // namespace history
