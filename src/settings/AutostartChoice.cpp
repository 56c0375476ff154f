#include "settings/AutostartChoice.h"

#include "platform/Autostart.h"
#include "platform/Paths.h"

#include <QDir>

bool AutostartEnabled()
{
    return platform::AutostartValueExists();
}

void ApplyAutostartChoice(bool checked, const QString& programFolder,
                          const std::function<void()>& clearMark)
{
    if (!checked) {
        platform::RemoveAutostartValue();
        return;
    }
    // The fixed file name in the running program's folder, whatever name it runs under.
    const QString programPath = QDir(programFolder).filePath(QString::fromUtf8(platform::ExecutableName()));
    try {
        platform::AddAutostartValue(QDir::toNativeSeparators(programPath).toStdString());
    } catch (const platform::AutostartError&) {
        if (clearMark)
            clearMark();
        throw;
    }
}
