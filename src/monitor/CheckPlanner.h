#pragma once
// When the balance is checked again after an outcome: the growing delays after a failure
// of the network, the server or the page, the period after a refused login, and whether
// a wake from sleep or a network that comes back calls for a check now. No timer and no
// clock of its own: the monitor gives it the times and runs what it decides.

#include "monitor/CheckOutcome.h"

#include <cstdint>
#include <optional>
#include <string>

namespace monitor {

class CheckPlanner {
public:
    // The first delay after a failure; each further failure doubles it.
    static constexpr std::int64_t kFirstRetrySeconds = 30;

    // Takes the outcome of a check made with these credentials.
    void record(const CheckOutcome& outcome, const std::u16string& login, const std::u16string& password);
    // The next try starts from the first delay again (a check the user asked for, a card,
    // a promised payment).
    void resetDelay() { m_failuresInARow = 0; }

    // Seconds from the last failure to its next try, never more than the period; nothing
    // when the last check did not fail for a retried reason or the period check is off.
    std::optional<std::int64_t> retryDelay(std::int32_t periodSeconds) const;

    // True while the portal's last answer to these credentials was a refused login: only
    // the period or the user tries them again.
    bool refused(const std::u16string& login, const std::u16string& password) const;

    // Whether a network that came back at now calls for a check: the last check failed
    // for a retried reason, or the last success is older than half the period, or a wake
    // found no network.
    bool wantsCheckOnReconnect(std::int64_t now, std::int32_t periodSeconds) const;
    // A wake without a usable network: the reconnect brings the check.
    void checkAtReconnect() { m_checkAtReconnect = true; }

    std::optional<std::int64_t> lastSuccessTime() const { return m_lastSuccess; }
    std::optional<CheckOutcome> lastOutcome() const { return m_last; }

private:
    std::optional<CheckOutcome> m_last;
    std::optional<std::int64_t> m_lastSuccess;
    int m_failuresInARow = 0;
    bool m_checkAtReconnect = false;
    std::u16string m_refusedLogin;
    std::u16string m_refusedPassword;
    bool m_refused = false;
};

} // namespace monitor
