/*
 * Maps each of the program's view calls onto the window's controls by their control IDs (through
 * ControlSurface) or onto the window's own caption, tray icon and notices (through WindowSurface).
 * It holds nothing but those two references, so every read asks the control for its current value
 * and every write goes straight to it.
 */
#include "controller/WindowViews.h"

namespace controller {

using window::Control;

void WindowViews::setStatus(const std::u16string& text)
{
    m_controls.setText(Control::StatusBar, text);
}

std::u16string WindowViews::status() const
{
    return m_controls.text(Control::StatusBar);
}

void WindowViews::processEvents()
{
    m_window.processEvents();
}

std::u16string WindowViews::login() const
{
    return m_controls.text(Control::LoginEdit);
}

std::u16string WindowViews::password() const
{
    return m_controls.text(Control::PasswordEdit);
}

// Reads the same box as autoUpdate(), so both always agree.
bool WindowViews::autoUpdateChecked() const
{
    return m_controls.checked(Control::AutoUpdateBox);
}

void WindowViews::setBalanceLabel(const std::u16string& text)
{
    m_controls.setText(Control::BalanceLabel, text);
}

void WindowViews::setTrayHint(const std::u16string& text)
{
    m_window.setTrayHint(text);
}

// A stale balance shows only as the tray picture dimmed; the balance label keeps its text.
void WindowViews::setBalanceStale(bool stale)
{
    m_window.setTrayDimmed(stale);
}

void WindowViews::showNotice(const std::u16string& text, int timeoutMs)
{
    m_window.showNotice(text, timeoutMs);
}

void WindowViews::setLogin(const std::u16string& text)
{
    m_controls.setText(Control::LoginEdit, text);
}

void WindowViews::setPassword(const std::u16string& text)
{
    m_controls.setText(Control::PasswordEdit, text);
}

bool WindowViews::autoUpdate() const
{
    return m_controls.checked(Control::AutoUpdateBox);
}

void WindowViews::setAutoUpdate(bool checked)
{
    m_controls.setChecked(Control::AutoUpdateBox, checked);
}

std::u16string WindowViews::pinText() const
{
    return m_controls.text(Control::PinEdit);
}

std::u16string WindowViews::amountText() const
{
    return m_controls.text(Control::PromisedAmountBox);
}

// Any button other than ActivateCard maps to the claim-payment button, so a new Button value would
// land there too.
void WindowViews::setButtonEnabled(Button button, bool enabled)
{
    m_controls.enable(button == Button::ActivateCard ? Control::ActivateCardButton : Control::ClaimPaymentButton,
                      enabled);
}

void WindowViews::focusPin()
{
    m_controls.focus(Control::PinEdit);
}

void WindowViews::setCaption(const std::u16string& text)
{
    m_window.setCaption(text);
}

void WindowViews::setDomainText(const std::u16string& text)
{
    m_controls.setText(Control::DomainLabel, text);
}

void WindowViews::setAutostartMark(bool checked)
{
    m_controls.setChecked(Control::AutostartBox, checked);
}

// The mark is cleared before the box is disabled; setChecked does not run the box's command, so
// clearing it starts nothing. The hint stays visible on the disabled box and gives the reason.
void WindowViews::disableSelfUpdate(const std::u16string& hint)
{
    m_controls.setChecked(Control::AutoUpdateBox, false);
    m_controls.enable(Control::AutoUpdateBox, false);
    m_controls.setHint(Control::AutoUpdateBox, hint);
}

void WindowViews::setForecastText(const std::u16string& text)
{
    m_controls.setText(Control::ForecastLabel, text);
}

// Refilling the list does not run its command. The remove button's state comes from removable
// alone, not from the number of names.
void WindowViews::setAccounts(const std::vector<std::u16string>& names, std::size_t chosen, bool removable)
{
    m_controls.setItems(Control::AccountBox, names, chosen);
    m_controls.enable(Control::RemoveAccountButton, removable);
}

// Gives 0 when the list has no items, the same as when the first item is chosen.
std::size_t WindowViews::selectedAccount() const
{
    return m_controls.chosenItem(Control::AccountBox);
}

} // namespace controller
