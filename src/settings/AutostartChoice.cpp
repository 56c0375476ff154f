#include "settings/AutostartChoice.h"

#include "platform/Autostart.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "settings/PathNames.h"

bool autostartEnabled()
{
    return platform::autostartValueExists();
}

void applyAutostartChoice(bool checked, const std::u16string& programFolder,
                          const std::function<void()>& clearMark)
{
    if (!checked) {
        platform::removeAutostartValue();
        return;
    }
    // The fixed file name in the running program's folder, whatever name it runs under.
    const std::u16string programPath = nativePath(pathInFolder(programFolder, platform::executableName()));
    try {
        platform::addAutostartValue(programPath);
    } catch (const platform::AutostartError& error) {
        platform::LogWarning(std::string("autostart choice: ") + error.what());
        if (clearMark)
            clearMark();
        throw;
    }
}
