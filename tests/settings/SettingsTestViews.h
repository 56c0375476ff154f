#pragma once
// Stand-ins for the window's controls (the password store in memory is the shared one of
// tests/support).

#include "MemoryPasswordStore.h"
#include "platform/PasswordStore.h"
#include "settings/Settings.h"

#include <optional>
#include <string>

struct TestView : settings::SettingsView {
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
