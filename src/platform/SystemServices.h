#pragma once
// The system's services that the program's logic uses, as one set: the window program and
// the command line are given the same set, made once by the front end of each system
// (the Linux one: libcurl, iconv, QtKeychain, QLocale, XDG autostart; the Windows one:
// libcurl with Schannel, code pages, Credential Manager, the regional settings, the run
// keys); the tests give theirs. Every reference must outlive whatever is given the set.

#include "platform/Autostart.h"
#include "platform/Charsets.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"
#include "platform/PasswordStore.h"

namespace platform {

struct SystemServices {
    HttpTransport& transport;
    const Charsets& charsets;
    // The user's secret store: the first account's entry (a command asks it only when it
    // needs the password), and the other accounts' by their logins.
    PasswordStore& passwordStore;
    AccountPasswordStores accountPasswordStore;
    const Clock& clock;
    // The balance history's clock and the user's time zone.
    const UtcClock& utcClock;
    const TimeZone& zone;
    const Locale& locale;
    // The lists of programs started at logon (the autostart box).
    AutostartLists& autostart;
};

} // namespace platform
