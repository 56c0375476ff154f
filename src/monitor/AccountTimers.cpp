#include "monitor/AccountTimers.h"

#include "platform/Clock.h"

#include <algorithm>

namespace monitor {

namespace {

// The longest interval the event loop's timer runs (about 24.8 days).
constexpr std::int64_t kLongestTimerMs = 2147483647;
// The clock counts whole seconds: a timer set late in a second is due when the window's
// timer ticks, although the clock may not yet show its last second.
constexpr std::int64_t kClockGrainMs = 999;

bool runs(std::int64_t milliseconds)
{
    return milliseconds > 0 && milliseconds <= kLongestTimerMs;
}

} // namespace

// An account's own timer: its interval and when it is due next.
class AccountTimers::Own final : public CheckTimer {
public:
    Own(AccountTimers& owner, std::int64_t interval) : m_owner(owner) { start(interval); }

    std::int64_t interval() const override { return m_interval; }
    void setInterval(std::int64_t milliseconds) override
    {
        if (milliseconds == m_interval)
            return;
        start(milliseconds);
        m_owner.retune();
    }
    void restart(std::int64_t milliseconds) override
    {
        start(milliseconds);
        m_owner.retune();
    }

    std::optional<std::int64_t> dueAt() const { return m_dueAt; }
    // Its tick is taken: the next one comes an interval from now.
    void ticked() { start(m_interval); }

private:
    void start(std::int64_t interval)
    {
        m_interval = interval;
        m_dueAt = runs(interval) ? std::optional<std::int64_t>(m_owner.nowMs() + interval) : std::nullopt;
    }

    AccountTimers& m_owner;
    std::int64_t m_interval = 0;
    std::optional<std::int64_t> m_dueAt;
};

AccountTimers::AccountTimers(CheckTimer& shared, const Clock& clock) : m_shared(shared), m_clock(clock) {}

AccountTimers::~AccountTimers() = default;

std::int64_t AccountTimers::nowMs() const
{
    return m_clock.localSeconds() * 1000;
}

void AccountTimers::resize(std::size_t accounts)
{
    accounts = std::max<std::size_t>(accounts, 1);
    if (accounts == m_accounts)
        return;
    if (accounts == 1) {
        // The one left times itself on the window's timer again: its interval from now.
        const std::int64_t interval = m_own.front()->interval();
        m_own.clear();
        m_accounts = 1;
        m_shared.restart(interval);
        return;
    }
    // The first keeps where the window's timer stood; a new one starts with the first's
    // interval.
    if (m_own.empty())
        m_own.push_back(std::make_unique<Own>(*this, m_shared.interval()));
    while (m_own.size() < accounts)
        m_own.push_back(std::make_unique<Own>(*this, m_own.front()->interval()));
    m_own.resize(accounts);
    m_accounts = accounts;
    retune();
}

CheckTimer& AccountTimers::timerOf(std::size_t account)
{
    if (m_own.empty())
        return m_shared;
    return *m_own.at(account);
}

std::vector<std::size_t> AccountTimers::takeDue()
{
    if (m_own.empty())
        return {0};
    const std::int64_t now = nowMs();
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < m_own.size(); ++i) {
        const std::optional<std::int64_t> at = m_own[i]->dueAt();
        if (at && *at <= now + kClockGrainMs) {
            due.push_back(i);
            m_own[i]->ticked();
        }
    }
    retune();
    return due;
}

void AccountTimers::retune()
{
    if (m_own.empty())
        return;
    std::optional<std::int64_t> earliest;
    for (const auto& own : m_own) {
        if (own->dueAt() && (!earliest || *own->dueAt() < *earliest))
            earliest = own->dueAt();
    }
    // Nothing due at all: the window's timer falls silent, as one account's would.
    m_shared.restart(earliest ? std::max<std::int64_t>(*earliest - nowMs(), 1) : 0);
}

} // namespace monitor
