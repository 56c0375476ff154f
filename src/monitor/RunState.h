#pragma once
// The run-time state of the balance monitor and the update check, reset by LoadSettings.

#include "money/Money.h"
#include <cstdint>

struct RunState {
    Amount LastBalance = 0;          // balance stored by the last RefreshBalance
    std::int32_t LastLoginTime = 0;  // local seconds of the last page fetch; 0 = never
    std::int32_t WarnCounter = -1;   // gates the low-balance notice: 0,1,2,3,4,0,...
    std::int32_t WarnThreshold = 2;  // whole roubles
    std::int32_t CheckPeriod = 3600; // seconds
    std::int32_t UpdateSize = 0;     // size announced by the version file; 0 = not read yet

    // Start values of everything but the two settings.
    void resetRunValues()
    {
        LastBalance = 0;
        LastLoginTime = 0;
        WarnCounter = -1;
        UpdateSize = 0;
    }
};
