#pragma once
// The balance check's run-time state, shared by the check (its portal session) and its
// display (the last balance, the low-balance notice's gate); back to these start values at
// every load of the settings.

#include "money/Money.h"

#include <cstdint>
#include <string>

namespace monitor {

struct MonitorState {
    Amount lastBalance = 0;          // balance stored by the last refresh
    std::int32_t lastLoginTime = 0;  // local seconds of the last page fetch; 0 = never
    std::int32_t warnCounter = -1;   // gates the low-balance notice: 0,1,2,3,4,0,...
};

// The login and the password a check is made with, as the window's fields held them when
// it started.
struct Credentials {
    std::u16string login;
    std::u16string password;
};

} // namespace monitor
