#pragma once
// What one balance check came to: the balance the portal showed, or a failure of a kind
// that decides what the program says and when it tries again.

#include "money/Money.h"

#include <cstdint>
#include <string>

namespace monitor {

enum class CheckFailure {
    None,
    // No connection, a refused certificate, an error answer, a page cut short or endless.
    Connection,
    // A page without the balance line that is not the login form.
    NoBalanceLine,
    // The portal showed its login form again right after this check logged in.
    LoginRefused,
    // The login or the password field is empty: nothing was sent.
    EmptyFields,
    // The system went to sleep while the check ran.
    Interrupted,
};

struct CheckOutcome {
    CheckFailure failure = CheckFailure::None;
    Amount balance = 0;    // the balance read, when the check succeeded
    std::int64_t time = 0; // local wall-clock seconds when the check ended

    bool succeeded() const { return failure == CheckFailure::None; }
};

// A failure that the growing delays try again: the network, the server or the page.
// A refused login waits for the period (the account must not be locked by a loop of
// failed logins), and empty fields wait for the user.
inline bool isRetried(CheckFailure failure)
{
    return failure == CheckFailure::Connection || failure == CheckFailure::NoBalanceLine
        || failure == CheckFailure::Interrupted;
}

// What the status line says after a check that failed this way (before the next try).
std::u16string checkFailureText(CheckFailure failure);

} // namespace monitor
