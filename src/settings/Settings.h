#pragma once
// settings.ini ("Настройки" section) in the settings folder (ProgramFiles::settingsFolder:
// beside the program, or the user's own when installed) and the password store.

#include "platform/PasswordStore.h"
#include "settings/MonitorSettings.h"

#include <functional>
#include <string>

namespace settings {

// The controls the settings fill and are saved from.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual std::u16string login() const = 0;
    virtual void setLogin(const std::u16string&) = 0;
    virtual std::u16string password() const = 0;
    virtual void setPassword(const std::u16string&) = 0;
    virtual bool autoUpdate() const = 0;
    virtual void setAutoUpdate(bool) = 0;
};

// settings.ini in the settings folder.
std::u16string settingsFilePath(const std::u16string& settingsFolder);

// The login saved in settings.ini ("Логин"), read without touching the file.
std::u16string savedLogin(const std::u16string& settingsFolder);

// The password the program would use, read without touching the file: the store's, or,
// when it holds none (or cannot be reached), the legacy key "Пароль" of the file.
std::u16string savedPassword(const std::u16string& settingsFolder, PasswordStore& store);

// Fills the controls and the settings from the file and the store. The password comes
// from the store; only when it holds none (or cannot be reached) from the legacy key
// "Пароль" of the file.
void loadSettings(const std::u16string& settingsFolder, SettingsView& view, MonitorSettings& settings,
                  PasswordStore& store);

// Stores the password first, then writes all keys in one atomic write. Raises
// IniWriteError ("Unable to write to <path>") when the file cannot be written; the file
// then stays as it was. passwordNotSaved is called when the store could not take the
// password (the legacy key then stays in the file as it was; the password is written
// nowhere else), or when a cleared field could not remove an entry that the store still
// shows. A cleared field always takes the legacy key out of the file.
void saveSettings(const std::u16string& settingsFolder, const SettingsView& view,
                  const MonitorSettings& settings, PasswordStore& store,
                  const std::function<void()>& passwordNotSaved);

} // namespace settings
