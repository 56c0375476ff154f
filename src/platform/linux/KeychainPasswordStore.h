#pragma once
// The password store of QtKeychain: the Secret Service on Linux (Credential Manager on
// Windows). Each call waits for its job in a local event loop, at most timeoutMs; the
// jobs need a QCoreApplication.

#include "platform/PasswordStore.h"

#include <QString>

class KeychainPasswordStore : public PasswordStore {
public:
    explicit KeychainPasswordStore(std::u16string service = u"Saldomon", std::u16string key = u"password",
                                   int timeoutMs = 10000);
    std::optional<std::u16string> read() override;
    bool write(const std::u16string& password) override;
    bool remove() override;

private:
    QString m_service;
    QString m_key;
    int m_timeoutMs;
};
