#pragma once
// Stand-ins for the window's controls, and a password store kept in memory for the
// tests about the file (the real store has its own tests against gnome-keyring).

#include "settings/PasswordStore.h"
#include "settings/Settings.h"

#include <optional>
#include <string>

struct TestView : SettingsView {
    std::u16string loginText;
    std::u16string passwordText;
    bool autoUpdateChecked = false;

    std::u16string login() const override { return loginText; }
    void setLogin(const std::u16string& text) override { loginText = text; }
    std::u16string password() const override { return passwordText; }
    void setPassword(const std::u16string& text) override { passwordText = text; }
    bool autoUpdate() const override { return autoUpdateChecked; }
    void setAutoUpdate(bool checked) override { autoUpdateChecked = checked; }
};

struct MemoryPasswordStore : PasswordStore {
    std::optional<std::u16string> entry;
    bool reachable = true;
    bool removeFails = false; // an entry the store will not give up

    std::optional<std::u16string> read() override { return reachable ? entry : std::nullopt; }
    bool write(const std::u16string& password) override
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
