#pragma once
// The secret store as a test sets it: a password in memory, writes counted, and a store
// that refuses to write when the test says so.

#include "settings/PasswordStore.h"

#include <optional>
#include <string>

class MemoryStore : public PasswordStore {
public:
    std::optional<std::u16string> stored;
    bool writable = true;
    int writes = 0;
    std::optional<std::u16string> read() override { return stored; }
    bool write(const std::u16string& password) override
    {
        ++writes;
        if (!writable)
            return false;
        stored = password;
        return true;
    }
    bool remove() override
    {
        stored.reset();
        return true;
    }
};
