#pragma once
// The password's place in the user's secret store: one entry of the program.

#include <QString>
#include <optional>

class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // The stored password; nullopt when none is stored or no store can be reached.
    virtual std::optional<QString> read() = 0;
    // True once the store holds the password.
    virtual bool write(const QString& password) = 0;
    // True when no entry is left (removed, or none was there).
    virtual bool remove() = 0;
};

// QtKeychain: Secret Service on Linux, Credential Manager on Windows. Each call waits for
// its job in a local event loop, at most timeoutMs.
class KeychainPasswordStore : public PasswordStore {
public:
    explicit KeychainPasswordStore(QString service = QStringLiteral("Saldomon"),
                                   QString key = QStringLiteral("password"), int timeoutMs = 10000);
    std::optional<QString> read() override;
    bool write(const QString& password) override;
    bool remove() override;

private:
    QString m_service;
    QString m_key;
    int m_timeoutMs;
};
