#pragma once
// The Linux system's services, one set for the window program and the command line:
// libcurl with OpenSSL, iconv, the clocks and the user's time zone, QLocale's regional
// settings, the Secret Service through QtKeychain (or a store a test gives) and the XDG
// autostart lists.

#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/SystemServices.h"
#include "platform/curl/CurlTransport.h"
#include "platform/linux/IconvCharsets.h"
#include "platform/linux/KeychainPasswordStore.h"
#include "platform/linux/QtLocale.h"

namespace gui::qt {

class LinuxSystem {
public:
    // passwordStore and accountStores: the stores to use instead of the user's secret store
    // (tests); they must outlive this object.
    explicit LinuxSystem(PasswordStore* passwordStore = nullptr, AccountPasswordStores accountStores = {})
        : m_services{.transport = m_transport,
                     .charsets = m_charsets,
                     .passwordStore = passwordStore ? *passwordStore : m_keychain,
                     .accountPasswordStore = accountStores ? std::move(accountStores) : keychainAccountStores(),
                     .clock = m_clock,
                     .utcClock = m_utcClock,
                     .zone = m_zone,
                     .locale = m_locale,
                     .autostart = m_autostart}
    {
    }
    LinuxSystem(const LinuxSystem&) = delete;
    LinuxSystem& operator=(const LinuxSystem&) = delete;

    const platform::SystemServices& services() const { return m_services; }

private:
    static AccountPasswordStores keychainAccountStores()
    {
        return [](const std::u16string& login) {
            return std::make_unique<KeychainPasswordStore>(u"Saldomon", u"password:" + login);
        };
    }

    CurlTransport m_transport;
    IconvCharsets m_charsets;
    KeychainPasswordStore m_keychain;
    SystemClock m_clock;
    SystemUtcClock m_utcClock;
    SystemTimeZone m_zone;
    QtLocale m_locale;
    platform::SystemAutostartLists m_autostart;
    platform::SystemServices m_services;
};

} // namespace gui::qt
