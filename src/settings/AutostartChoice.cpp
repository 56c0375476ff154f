/*
 * Turns the autostart check box into entries in the system's autostart lists. A target names a
 * main list and, optionally, a fallback list that is used when the main list refuses the entry.
 * The box counts as checked when either list holds the entry.
 */
#include "settings/AutostartChoice.h"

#include "platform/Log.h"

namespace settings {

bool autostartEnabled(const AutostartTarget& target, const platform::AutostartLists& lists)
{
    // The fallback counts too, so an entry the user's own list took after a refusal still shows as
    // enabled.
    return lists.exists(target.list) || (target.fallback && lists.exists(*target.fallback));
}

bool autostartEnabled(const platform::AutostartList& list)
{
    return platform::SystemAutostartLists().exists(list);
}

void applyAutostartChoice(bool checked, const AutostartTarget& target, const std::function<void()>& clearMark,
                          platform::AutostartLists& lists)
{
    // Unchecking removes the entry from both lists, since either one may hold it.
    if (!checked) {
        lists.remove(target.list);
        if (target.fallback)
            lists.remove(*target.fallback);
        return;
    }
    try {
        try {
            lists.add(target.programPath, target.list);
        } catch (const platform::AutostartRefused&) {
            if (!target.fallback)
                throw;
            // Windows refuses the machine's run key to a user without administrator
            // rights: the user's own key starts the program at this user's logon.
            platform::Log(platform::LogLevel::Info,
                          "autostart choice: the machine-wide list refused the entry; it goes to the user's own list");
            lists.add(target.programPath, *target.fallback);
        }
    } catch (const platform::AutostartError& error) {
        platform::LogWarning(std::string("autostart choice: ") + error.what());
        if (clearMark)
            clearMark();
        throw;
    }
}

void applyAutostartChoice(bool checked, const AutostartTarget& target, const std::function<void()>& clearMark)
{
    // Binds the choice to the system's lists; the overload above accepts any AutostartLists.
    platform::SystemAutostartLists lists;
    applyAutostartChoice(checked, target, clearMark, lists);
}

} // namespace settings
