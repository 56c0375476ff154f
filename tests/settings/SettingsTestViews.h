#pragma once
// Stand-ins for the window's controls, and a password store kept in memory for the
// tests about the file (the real store has its own tests against gnome-keyring).

#include "settings/PasswordStore.h"
#include "settings/Settings.h"

#include <QString>
#include <optional>

struct TestView : SettingsView {
    QString loginText;
    QString passwordText;
    bool autoUpdateChecked = false;

    QString login() const override { return loginText; }
    void setLogin(const QString& text) override { loginText = text; }
    QString password() const override { return passwordText; }
    void setPassword(const QString& text) override { passwordText = text; }
    bool autoUpdate() const override { return autoUpdateChecked; }
    void setAutoUpdate(bool checked) override { autoUpdateChecked = checked; }
};

struct MemoryPasswordStore : PasswordStore {
    std::optional<QString> entry;
    bool reachable = true;
    bool removeFails = false; // an entry the store will not give up

    std::optional<QString> read() override { return reachable ? entry : std::nullopt; }
    bool write(const QString& password) override
    {
        if (reachable)
            entry = password;
        return reachable;
    }
    bool remove() override
    {
        if (!reachable || removeFails)
            return false;
        entry.reset();
        return true;
    }
};
