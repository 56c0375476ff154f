#pragma once
// The secret store as a test sets it: a password in memory, writes counted, a store that
// cannot be reached, one that refuses to write, one that keeps an entry it is asked to
// remove.

#include "platform/PasswordStore.h"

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
