#pragma once
// The password's place in the user's secret store: one entry of the program.

#include <functional>
#include <memory>
#include <optional>
#include <string>

class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // The stored password; nullopt when none is stored or no store can be reached.
    virtual std::optional<std::u16string> read() = 0;
    // True once the store holds the password.
    virtual bool write(const std::u16string& password) = 0;
    // True when no entry is left (removed, or none was there).
    virtual bool remove() = 0;
};

// The secret store's entry of an account after the first, by its login: on Linux the
// QtKeychain key "password:<login>" of the service "Saldomon", on Windows the generic
// credential "Saldomon:<login>". The first account keeps its entry of old.
using AccountPasswordStores = std::function<std::unique_ptr<PasswordStore>(const std::u16string& login)>;
