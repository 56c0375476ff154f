#include "controller/WindowViews.h"

namespace controller {

using window::Control;

void WindowViews::setStatus(const std::u16string& text)
{
    m_surface.setText(Control::StatusBar, text);
}

std::u16string WindowViews::status() const
{
    return m_surface.text(Control::StatusBar);
}

void WindowViews::processEvents()
{
    m_surface.processEvents();
}

std::u16string WindowViews::login() const
{
    return m_surface.text(Control::LoginEdit);
}

std::u16string WindowViews::password() const
{
    return m_surface.text(Control::PasswordEdit);
}

bool WindowViews::autoUpdateChecked() const
{
    return m_surface.checked(Control::AutoUpdateBox);
}

void WindowViews::setBalanceLabel(const std::u16string& text)
{
    m_surface.setText(Control::BalanceLabel, text);
}

void WindowViews::setTrayHint(const std::u16string& text)
{
    m_surface.setTrayHint(text);
}

void WindowViews::setBalanceStale(bool stale)
{
    m_surface.setTrayDimmed(stale);
}

void WindowViews::showNotice(const std::u16string& text, int timeoutMs)
{
    m_surface.showNotice(text, timeoutMs);
}

void WindowViews::setLogin(const std::u16string& text)
{
    m_surface.setText(Control::LoginEdit, text);
}

void WindowViews::setPassword(const std::u16string& text)
{
    m_surface.setText(Control::PasswordEdit, text);
}

bool WindowViews::autoUpdate() const
{
    return m_surface.checked(Control::AutoUpdateBox);
}

void WindowViews::setAutoUpdate(bool checked)
{
    m_surface.setChecked(Control::AutoUpdateBox, checked);
}

std::u16string WindowViews::pinText() const
{
    return m_surface.text(Control::PinEdit);
}

std::u16string WindowViews::amountText() const
{
    return m_surface.text(Control::PromisedAmountBox);
}

void WindowViews::setButtonEnabled(Button button, bool enabled)
{
    m_surface.enable(button == Button::ActivateCard ? Control::ActivateCardButton : Control::ClaimPaymentButton,
                         enabled);
}

void WindowViews::focusPin()
{
    m_surface.focus(Control::PinEdit);
}

void WindowViews::setCaption(const std::u16string& text)
{
    m_surface.setCaption(text);
}

void WindowViews::setDomainText(const std::u16string& text)
{
    m_surface.setText(Control::DomainLabel, text);
}

void WindowViews::setAutostartMark(bool checked)
{
    m_surface.setChecked(Control::AutostartBox, checked);
}

void WindowViews::disableSelfUpdate(const std::u16string& hint)
{
    m_surface.setChecked(Control::AutoUpdateBox, false);
    m_surface.enable(Control::AutoUpdateBox, false);
    m_surface.setHint(Control::AutoUpdateBox, hint);
}

void WindowViews::setForecastText(const std::u16string& text)
{
    m_surface.setText(Control::ForecastLabel, text);
}

void WindowViews::setAccounts(const std::vector<std::u16string>& names, std::size_t chosen, bool removable)
{
    m_surface.setItems(Control::AccountBox, names, chosen);
    m_surface.enable(Control::RemoveAccountButton, removable);
}

std::size_t WindowViews::selectedAccount() const
{
    return m_surface.chosenItem(Control::AccountBox);
}

} // namespace controller
