#pragma once
// The lists of programs started at logon. The machine-wide list: on Linux a desktop entry
// "Saldomon.desktop" in the first folder of $XDG_CONFIG_DIRS (default /etc/xdg) +
// "/autostart"; on Windows the value "Saldomon" of the HKEY_LOCAL_MACHINE run key. The
// user's own list: on Linux the same entry in the folder given (the user's
// $XDG_CONFIG_HOME/autostart, which overrides an entry of the same name in the machine's
// list); on Windows the HKEY_CURRENT_USER run key.

#include <stdexcept>
#include <string>

namespace platform {

class AutostartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system refused this user the list (Windows: the machine's run key without
// administrator rights, ERROR_ACCESS_DENIED).
class AutostartRefused : public AutostartError {
public:
    using AutostartError::AutostartError;
};

// Which list: the machine-wide one unless user is set.
struct AutostartList {
    bool user = false;
    std::u16string userFolder; // Linux: the folder of the user's entries
};

// Read-only look: true when the entry exists and is switched on.
bool autostartValueExists(const AutostartList& list = {});
// Writes the entry starting programPath, overwriting one that exists. Raises
// AutostartError("Failed to set data for 'Saldomon'") on failure, its reason logged;
// AutostartRefused when the system denied the user the list.
void addAutostartValue(const std::u16string& programPath, const AutostartList& list = {});
// Removes the entry if present; reports nothing.
void removeAutostartValue(const AutostartList& list = {});

// The lists as the program's commands reach them, so that a test can stand in for the
// system (one whose machine-wide list refuses the user, say).
class AutostartLists {
public:
    virtual ~AutostartLists() = default;
    virtual bool exists(const AutostartList& list) const = 0;
    virtual void add(const std::u16string& programPath, const AutostartList& list) = 0;
    virtual void remove(const AutostartList& list) = 0;
};

// The system's lists: the functions above.
class SystemAutostartLists : public AutostartLists {
public:
    bool exists(const AutostartList& list) const override { return autostartValueExists(list); }
    void add(const std::u16string& programPath, const AutostartList& list) override
    {
        addAutostartValue(programPath, list);
    }
    void remove(const AutostartList& list) override { removeAutostartValue(list); }
};

} // namespace platform
