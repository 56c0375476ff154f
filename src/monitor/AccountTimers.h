#pragma once
// The window's one check timer shared by several accounts. Each account's display sets a
// timer of its own (its period, its delays after a failure, its check soon after a wake),
// and the window's timer is set to tick at the earliest of them; a tick then runs the
// accounts whose own timer is due. With one account its timer is the window's itself, so
// a program that watches one account times its checks exactly as it always did.

#include "platform/Ui.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Clock;

namespace monitor {

class AccountTimers {
public:
    // shared and clock must outlive this object. One account to begin with.
    AccountTimers(CheckTimer& shared, const Clock& clock);
    ~AccountTimers();
    AccountTimers(const AccountTimers&) = delete;
    AccountTimers& operator=(const AccountTimers&) = delete;

    // The number of accounts. The first account's timer starts where the window's timer
    // stands (its interval, counted from now), a new one with the first's interval; one that
    // goes is forgotten. Back to one account, its timer is the window's again, restarted
    // with its interval.
    void resize(std::size_t accounts);
    std::size_t size() const { return m_accounts; }

    // The timer an account's display sets.
    CheckTimer& timerOf(std::size_t account);

    // At a tick of the window's timer: the accounts whose timers are due, in order; each
    // one's timer counts its interval again from now.
    std::vector<std::size_t> takeDue();

private:
    class Own;
    // The window's timer to the earliest due time of the accounts' own.
    void retune();
    std::int64_t nowMs() const;

    CheckTimer& m_shared;
    const Clock& m_clock;
    std::size_t m_accounts = 1;
    std::vector<std::unique_ptr<Own>> m_own; // only while there are several accounts
};

} // namespace monitor
