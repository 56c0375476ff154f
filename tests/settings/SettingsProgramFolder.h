#pragma once
// The program folder of the settings tests: a fresh folder, with a copy of a fixture as
// settings.ini when one is named.

#include "SettingsTestSupport.h"
#include "settings/Settings.h"

#include <string>
#include <string_view>

constexpr std::u16string_view kSection = u"Настройки";

// A program folder with a copy of a fixture as settings.ini (none for an empty name).
struct ProgramFolder {
    TempDir dir;
    explicit ProgramFolder(const std::string& fixture = {})
    {
        if (!fixture.empty())
            WriteBytes(iniFile(), ReadBytes(FixturePath(fixture)));
    }
    // The folder as the program is given it, with a trailing separator.
    std::u16string path() const { return dir.folder(); }
    std::u16string iniPath() const { return settings::settingsFilePath(path()); }
    std::string iniFile() const { return dir.file("settings.ini"); }
};
