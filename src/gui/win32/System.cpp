/*
 * Test autostart lists that pass changes to the user's run key through to the system but refuse
 * the machine-wide key. Adding there throws AutostartRefused; removing there only logs and
 * returns.
 */
#include "gui/win32/System.h"

#include "platform/Log.h"

namespace gui::win32 {

void MachineListRefused::add(const std::u16string& programPath, const platform::AutostartList& list)
{
    // A list that is not the user's is the machine-wide run key.
    if (!list.user) {
        platform::LogWarning("autostart entry: the machine's run key: access denied (refused for the test)");
        throw platform::AutostartRefused("Failed to set data for 'Saldomon'");
    }
    SystemAutostartLists::add(programPath, list);
}

void MachineListRefused::remove(const platform::AutostartList& list)
{
    if (!list.user) {
        platform::LogWarning("autostart key: the machine's run key: access denied (refused for the test)");
        return;
    }
    SystemAutostartLists::remove(list);
}

} // namespace gui::win32
