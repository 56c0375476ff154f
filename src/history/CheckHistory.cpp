#include "history/CheckHistory.h"

#include "history/HistoryText.h"

#include <algorithm>

namespace history {

CheckHistory::CheckHistory(std::u16string path, const UtcClock& clock, const TimeZone& zone)
    : m_clock(clock), m_zone(zone), m_store(std::move(path), clock, zone), m_notices(m_store)
{
}

CheckShown CheckHistory::succeeded(const std::u16string& login, std::int64_t kopecks, std::int32_t daysThreshold)
{
    const bool recorded = m_store.recordBalance(login, kopecks);
    CheckShown shown;
    // Only what the forecast's window needs, back from this check as the latest record. A
    // check that could not be recorded may come before the records (a clock set back), with
    // a window further back: it takes them all.
    std::vector<BalanceRecord> records =
        recorded ? m_store.recentRecords(login, kForecastWindowSeconds) : m_store.records(login);
    const std::int64_t now = m_clock.utcSeconds();
    if (!recorded) {
        // A file that cannot be written: this check still counts for its own forecast.
        if (!records.empty() && records.back().kopecks == kopecks)
            records.back().lastSeen = std::max(records.back().lastSeen, now);
        else
            records.push_back({now, now, kopecks});
    }
    shown.forecast = forecastOf(records);
    if (!shown.forecast)
        return shown;
    const std::int64_t days = shown.forecast->daysLeft();
    shown.hintLine = daysLeftHint(days);
    if (m_notices.takeDue(login, days, daysThreshold, m_zone.localTime(now).date))
        shown.notice = daysLeftNotice(days);
    return shown;
}

std::optional<CheckShown> CheckHistory::record(const std::u16string& login, std::optional<std::int64_t> kopecks,
                                               std::int32_t daysThreshold)
{
    if (!kopecks) {
        failed(login);
        return std::nullopt;
    }
    return succeeded(login, *kopecks, daysThreshold);
}

void CheckHistory::failed(const std::u16string& login)
{
    m_store.recordFailure(login);
}

std::optional<Forecast> CheckHistory::forecast(const std::u16string& login)
{
    return forecastOf(m_store.recentRecords(login, kForecastWindowSeconds));
}

std::u16string CheckHistory::takeRestartText()
{
    return m_store.takeRestartNotice() ? std::u16string(kHistoryRestartedText) : std::u16string();
}

} // namespace history
