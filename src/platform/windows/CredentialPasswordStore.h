#pragma once
// The password in Windows' Credential Manager: one generic credential of the program
// (target "Saldomon"), kept for the user on this computer. The password is stored as its
// UTF-16 units, as Windows stores the passwords of its own generic credentials.

#include "platform/PasswordStore.h"

#include <string>

class CredentialPasswordStore final : public PasswordStore {
public:
    explicit CredentialPasswordStore(std::u16string target = u"Saldomon");

    const std::u16string& target() const { return m_target; }

    std::optional<std::u16string> read() override;
    // False, with the reason in the log, when Windows refuses it (a password longer than
    // the 1280 characters a credential holds, a store that cannot be written).
    bool write(const std::u16string& password) override;
    bool remove() override;

private:
    std::u16string m_target;
};
