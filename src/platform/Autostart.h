#pragma once
// The machine-wide list of programs started at logon. Linux: a desktop entry
// "Saldomon.desktop" in the first folder of $XDG_CONFIG_DIRS (default /etc/xdg) +
// "/autostart". Windows: the value "Saldomon" of the HKEY_LOCAL_MACHINE run key.

#include <stdexcept>
#include <string>

namespace platform {

class AutostartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Read-only look: true when the entry exists and is switched on.
bool autostartValueExists();
// Writes the entry starting programPath, overwriting one that exists. Raises
// AutostartError("Failed to set data for 'Saldomon'") on failure, its reason logged.
void addAutostartValue(const std::u16string& programPath);
// Removes the entry if present; reports nothing.
void removeAutostartValue();

} // namespace platform
