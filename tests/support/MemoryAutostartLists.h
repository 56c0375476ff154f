#pragma once
// The lists of programs started at logon as a test sets them: the program each list's
// entry starts, in memory, and a machine-wide list that refuses the user as Windows'
// machine run key does without administrator rights.

#include "platform/Autostart.h"

#include <optional>
#include <string>

class MemoryAutostartLists : public platform::AutostartLists {
public:
    std::optional<std::u16string> machine; // the machine-wide entry's program
    std::optional<std::u16string> user;    // the user's own
    bool machineRefuses = false;           // adding and removing there are refused

    bool exists(const platform::AutostartList& list) const override { return entry(list).has_value(); }
    void add(const std::u16string& programPath, const platform::AutostartList& list) override
    {
        if (!list.user && machineRefuses)
            throw platform::AutostartRefused("Failed to set data for 'Saldomon'");
        entry(list) = programPath;
    }
    void remove(const platform::AutostartList& list) override
    {
        if (!list.user && machineRefuses)
            return; // refused, and only logged by the system's lists
        entry(list).reset();
    }

private:
    std::optional<std::u16string>& entry(const platform::AutostartList& list) { return list.user ? user : machine; }
    const std::optional<std::u16string>& entry(const platform::AutostartList& list) const
    {
        return list.user ? user : machine;
    }
};
