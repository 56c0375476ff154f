#pragma once
// What the controller and its modules read from and show in the main window, as one set of
// interfaces: the status line, the balance, the settings' fields, the operations' fields
// and buttons (the modules' views) and what the controller itself sets. The front ends
// implement them on the described controls (WindowViews), the tests with a fake window.

#include "monitor/BalanceDisplay.h"
#include "platform/Ui.h"
#include "portal/AccountOperations.h"
#include "settings/Settings.h"

#include <string>
#include <vector>

namespace controller {

// What the controller sets in the main window beyond the views of the modules.
class MainView {
public:
    virtual ~MainView() = default;
    virtual void setCaption(const std::u16string& text) = 0;
    // The label beside the login field.
    virtual void setDomainText(const std::u16string& text) = 0;
    // The autostart box's check mark, set without running the box's click handler.
    virtual void setAutostartMark(bool checked) = 0;
    // The installed program: the auto-update box unchecked and disabled, with the hint why.
    virtual void disableSelfUpdate(const std::u16string& hint) = 0;
    // The forecast under the balance: "Хватит на 12 дн.", or empty without one.
    virtual void setForecastText(const std::u16string& text) = 0;
    // The combo box "Аккаунт": the accounts' names in order, the chosen one shown; whether
    // "Удалить" may remove the chosen one (the first account stays).
    virtual void setAccounts(const std::vector<std::u16string>& names, std::size_t chosen, bool removable)
    {
        (void)names, (void)chosen, (void)removable;
    }
};

// The front end's history window ("История баланса..."): one at a time, made when it is
// opened and gone with everything it read once it is closed. It shows what
// MainController::browseHistory gives it.
class HistoryWindowOpener {
public:
    virtual ~HistoryWindowOpener() = default;
    // Shown and to the front; made first when there is none.
    virtual void showHistory() = 0;
    // A check was recorded: an open window reads the history again.
    virtual void historyChanged() = 0;
};

// The window's views that the controller and its modules read and show: one object in
// each front end (WindowViews on the described controls) and in the tests (the fake window).
class ProgramViews : public StatusLine,
                     public monitor::BalanceView,
                     public settings::SettingsView,
                     public portal::OperationsView,
                     public MainView {
public:
    // The login and password fields, which the balance's view and the settings' view share.
    std::u16string login() const override = 0;
    std::u16string password() const override = 0;
};

} // namespace controller
