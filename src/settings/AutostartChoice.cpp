#include "settings/AutostartChoice.h"

#include "platform/Log.h"

bool autostartEnabled(const platform::AutostartList& list)
{
    return platform::autostartValueExists(list);
}

void applyAutostartChoice(bool checked, const AutostartTarget& target, const std::function<void()>& clearMark)
{
    if (!checked) {
        platform::removeAutostartValue(target.list);
        return;
    }
    try {
        platform::addAutostartValue(target.programPath, target.list);
    } catch (const platform::AutostartError& error) {
        platform::LogWarning(std::string("autostart choice: ") + error.what());
        if (clearMark)
            clearMark();
        throw;
    }
}
