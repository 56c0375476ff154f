#pragma once
// The Windows system's services, one set for the window program and the command line:
// libcurl with Schannel, the code pages, the clocks and the user's time zone, the regional
// settings, Credential Manager and the run keys.

#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/SystemServices.h"
#include "platform/curl/CurlTransport.h"
#include "platform/windows/CodePageCharsets.h"
#include "platform/windows/CredentialPasswordStore.h"
#include "platform/windows/UserLocale.h"

#include <memory>

namespace gui::win32 {

// The run keys as the system has them, but the machine-wide one refuses every change as
// Windows refuses it to a user without administrator rights (Wine lets everyone write it):
// SALDOMON_TEST_REFUSE_MACHINE_AUTOSTART=1, for the test of the fall-back to the user's key.
class MachineListRefused final : public platform::SystemAutostartLists {
public:
    void add(const std::u16string& programPath, const platform::AutostartList& list) override;
    void remove(const platform::AutostartList& list) override;
};

class WindowsSystem {
public:
    explicit WindowsSystem(bool machineAutostartRefused = false)
        : m_autostart(machineAutostartRefused ? std::make_unique<MachineListRefused>()
                                              : std::make_unique<platform::SystemAutostartLists>()),
          m_services{.transport = m_transport,
                     .charsets = m_charsets,
                     .passwordStore = m_passwordStore,
                     .accountPasswordStore =
                         [](const std::u16string& login) {
                             return std::make_unique<CredentialPasswordStore>(u"Saldomon:" + login);
                         },
                     .clock = m_clock,
                     .utcClock = m_utcClock,
                     .zone = m_zone,
                     .locale = m_locale,
                     .autostart = *m_autostart}
    {
    }
    WindowsSystem(const WindowsSystem&) = delete;
    WindowsSystem& operator=(const WindowsSystem&) = delete;

    const platform::SystemServices& services() const { return m_services; }

private:
    CurlTransport m_transport;
    CodePageCharsets m_charsets;
    CredentialPasswordStore m_passwordStore;
    SystemClock m_clock;
    SystemUtcClock m_utcClock;
    SystemTimeZone m_zone;
    UserLocale m_locale;
    std::unique_ptr<platform::AutostartLists> m_autostart;
    platform::SystemServices m_services;
};

} // namespace gui::win32
