#pragma once
// The secret store as a test sets it: a password in memory, writes counted, a store that
// cannot be reached, one that refuses to write, one that keeps an entry it is asked to
// remove; and the entries of the accounts after the first, by login.

#include "platform/PasswordStore.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class MemoryStore : public PasswordStore {
public:
    std::optional<std::u16string> stored;
    bool reachable = true;
    bool writable = true;
    bool removeFails = false; // an entry the store will not give up
    int writes = 0;

    std::optional<std::u16string> read() override { return reachable ? stored : std::nullopt; }
    bool write(const std::u16string& password) override
    {
        ++writes;
        if (!reachable || !writable)
            return false;
        stored = password;
        return true;
    }
    bool remove() override
    {
        if (!reachable || removeFails)
            return false;
        stored.reset();
        return true;
    }
};

// A store lent to its user: the test keeps the entry.
class StoreView : public PasswordStore {
public:
    explicit StoreView(MemoryStore& store) : m_store(store) {}
    std::optional<std::u16string> read() override { return m_store.read(); }
    bool write(const std::u16string& password) override { return m_store.write(password); }
    bool remove() override { return m_store.remove(); }

private:
    MemoryStore& m_store;
};

// The other accounts' entries, by login, as the secret store keeps them.
class MemoryAccountStores {
public:
    std::map<std::u16string, MemoryStore> entries;

    AccountPasswordStores opener()
    {
        return [this](const std::u16string& login) { return std::make_unique<StoreView>(entries[login]); };
    }
};
