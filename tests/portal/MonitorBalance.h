#pragma once
// The operations read the balance through the balance check, as the program joins them.

#include "MonitorFixture.h"
#include "portal/AccountOperations.h"

#include <optional>

inline portal::AccountOperations::BalanceAccess MonitorBalance(TestMonitor& monitor)
{
    return {[&monitor]() -> std::optional<Amount> {
                const CheckOutcome outcome = monitor.checkBalance();
                return outcome.succeeded() ? std::optional<Amount>(outcome.balance) : std::nullopt;
            },
            [&monitor] { monitor.resetRetryDelay(); }};
}
