/*
 * Keeps the state behind the retry schedule. record stores each outcome, counts retried failures
 * in a row and remembers refused credentials, and the queries only read that state. record must
 * run after every check for retryDelay, refused and wantsCheckOnReconnect to see its result.
 */
#include "monitor/CheckPlanner.h"

namespace monitor {

void CheckPlanner::record(const CheckOutcome& outcome, const std::u16string& login, const std::u16string& password)
{
    m_last = outcome;
    // Any recorded check settles a pending wake-without-network request.
    m_checkAtReconnect = false;
    if (outcome.succeeded()) {
        m_lastSuccess = outcome.time;
        m_failuresInARow = 0;
        m_refused = false;
    } else if (outcome.failure == CheckFailure::LoginRefused) {
        m_refused = true;
        m_refusedLogin = login;
        m_refusedPassword = password;
    } else if (isRetried(outcome.failure)) {
        ++m_failuresInARow;
    }
}

std::optional<std::int64_t> CheckPlanner::retryDelay(std::int32_t periodSeconds) const
{
    if (!m_last || !isRetried(m_last->failure) || m_failuresInARow == 0 || periodSeconds <= 0)
        return std::nullopt;
    std::int64_t delay = kFirstRetrySeconds;
    // With a period of 3600, one failure gives 30 and three give 120; doubling stops once the
    // delay reaches the period, which then caps it.
    for (int failure = 1; failure < m_failuresInARow && delay < periodSeconds; ++failure)
        delay *= 2;
    return delay < periodSeconds ? delay : std::int64_t(periodSeconds);
}

bool CheckPlanner::refused(const std::u16string& login, const std::u16string& password) const
{
    return m_refused && login == m_refusedLogin && password == m_refusedPassword;
}

bool CheckPlanner::wantsCheckOnReconnect(std::int64_t now, std::int32_t periodSeconds) const
{
    if (m_checkAtReconnect)
        return true;
    if (!m_last)
        return true;
    // A refused login counts only when the credentials changed since (the monitor asks
    // the planner after it checked that).
    if (isRetried(m_last->failure) || m_last->failure == CheckFailure::LoginRefused)
        return true;
    if (!m_lastSuccess || periodSeconds <= 0)
        return false;
    // Integer halving: a period of 7 counts as 3 seconds.
    return now - *m_lastSuccess > periodSeconds / 2;
}

} // namespace monitor
