#pragma once
// settings.ini beside the program ("Настройки" section) and the password store.

#include "monitor/RunState.h"
#include "settings/PasswordStore.h"

#include <QString>
#include <functional>

// The controls the settings fill and are saved from.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual QString login() const = 0;
    virtual void setLogin(const QString&) = 0;
    virtual QString password() const = 0;
    virtual void setPassword(const QString&) = 0;
    virtual bool autoUpdate() const = 0;
    virtual void setAutoUpdate(bool) = 0;
};

QString SettingsFilePath(const QString& programFolder);

void LoadSettings(const QString& programFolder, SettingsView& view, RunState& state,
                  PasswordStore& store);

// Raises IniWriteError ("Unable to write to <path>") when the file cannot be written.
// passwordNotSaved is called when the store could not take the password; the legacy
// key then stays in the file as it was.
void SaveSettings(const QString& programFolder, const SettingsView& view, const RunState& state,
                  PasswordStore& store, const std::function<void()>& passwordNotSaved);
