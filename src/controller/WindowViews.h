#pragma once
// What the controller and the modules read from and show in the main window (the status
// line, the balance, the settings' fields, the operations' fields and buttons, the caption,
// the domain label, the autostart mark), mapped once onto the controls of the window
// description. Each front end only gives its controls by their IDs (ControlSurface, made
// once for every window) and the window's own texts (WindowSurface).

#include "controller/MainController.h"
#include "window/WindowDescription.h"

#include <string>
#include <vector>

namespace controller {

// A window's controls, named by the window description: each front end's control factory
// (Controls), for every window.
class ControlSurface {
public:
    virtual ~ControlSurface() = default;
    // An edit field's or a combo box's text, a label's, the status line's.
    virtual std::u16string text(window::Control control) const = 0;
    // A label that sizes itself to its text does so; a line break as the system shows it.
    virtual void setText(window::Control control, const std::u16string& text) = 0;
    virtual bool checked(window::Control control) const = 0;
    // The mark alone: the box's command does not run.
    virtual void setChecked(window::Control control, bool checked) = 0;
    virtual void enable(window::Control control, bool enabled) = 0;
    // The keyboard focus to the field, its whole text selected.
    virtual void focus(window::Control control) = 0;
    // The control's hint, shown at the pointer even while the control is disabled.
    virtual void setHint(window::Control control, const std::u16string& hint) = 0;
    // A drop-down list's items, the chosen one shown; its command does not run.
    virtual void setItems(window::Control control, const std::vector<std::u16string>& items, std::size_t chosen) = 0;
    // The item chosen in a drop-down list (0 when it has none).
    virtual std::size_t chosenItem(window::Control control) const = 0;
};

// The main window's own texts besides its controls: its caption, its tray icon and notices.
class WindowSurface {
public:
    virtual ~WindowSurface() = default;
    virtual void setCaption(const std::u16string& text) = 0;
    // The tray icon's hint; lone CRs and CR LFs as line breaks.
    virtual void setTrayHint(const std::u16string& text) = 0;
    // The tray icon's picture dimmed (the shown balance is stale) or the program's own.
    virtual void setTrayDimmed(bool dimmed) = 0;
    // A notice (a balloon, or the desktop's notification), no title and no icon.
    virtual void showNotice(const std::u16string& text, int timeoutMs) = 0;
    // The window system's pending messages are handled now.
    virtual void processEvents() = 0;
};

class WindowViews : public ProgramViews {
public:
    WindowViews(ControlSurface& controls, WindowSurface& window) : m_controls(controls), m_window(window) {}

    // StatusLine
    void setStatus(const std::u16string& text) override;
    std::u16string status() const override;
    void processEvents() override;
    // BalanceView and SettingsView
    std::u16string login() const override;
    std::u16string password() const override;
    bool autoUpdateChecked() const override;
    void setBalanceLabel(const std::u16string& text) override;
    void setTrayHint(const std::u16string& text) override;
    void setBalanceStale(bool stale) override;
    void showNotice(const std::u16string& text, int timeoutMs) override;
    void setLogin(const std::u16string& text) override;
    void setPassword(const std::u16string& text) override;
    bool autoUpdate() const override;
    void setAutoUpdate(bool checked) override;
    // OperationsView
    std::u16string pinText() const override;
    std::u16string amountText() const override;
    void setButtonEnabled(Button button, bool enabled) override;
    void focusPin() override;
    // MainView
    void setCaption(const std::u16string& text) override;
    void setDomainText(const std::u16string& text) override;
    void setAutostartMark(bool checked) override;
    void disableSelfUpdate(const std::u16string& hint) override;
    void setForecastText(const std::u16string& text) override;
    void setAccounts(const std::vector<std::u16string>& names, std::size_t chosen, bool removable) override;
    std::size_t selectedAccount() const override;

private:
    ControlSurface& m_controls;
    WindowSurface& m_window;
};

} // namespace controller
