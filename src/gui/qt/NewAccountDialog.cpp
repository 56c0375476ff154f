/*
 * Runs a modal dialog with the new-account description's controls, where the Accept and Cancel
 * commands end it as accepted or rejected. askNewAccount shows it and returns the name, login and
 * password fields only when the user accepted.
 */
#include "gui/qt/NewAccountDialog.h"

#include <QPushButton>

namespace gui::qt {

using window::Control;

NewAccountDialog::NewAccountDialog(QWidget* owner)
    : QDialog(owner),
      m_controls(window::kNewAccountDialog, *this, [this](const window::ControlDescription& control, bool) {
          if (control.command == window::Command::Accept)
              accept();
          else if (control.command == window::Command::Cancel)
              reject();
      })
{
    // Above the always-on-top main window, as the program's boxes are.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Blocks input to every other window of the program until the dialog ends.
    setWindowModality(Qt::ApplicationModal);
    // Pressing Enter in the fields activates the accept button.
    m_controls.at<QPushButton>(Control::NewAccountAcceptButton)->setDefault(true);
    m_controls.focus(Control::NewAccountNameEdit);
}

NewAccountFields NewAccountDialog::fields() const
{
    return NewAccountFields{m_controls.text(Control::NewAccountNameEdit),
                            m_controls.text(Control::NewAccountLoginEdit),
                            m_controls.text(Control::NewAccountPasswordEdit)};
}

std::optional<NewAccountFields> WindowDialogs::askNewAccount()
{
    // A hidden owner is not used, and the dialog then has no parent.
    QWidget* shownOwner = owner() && owner()->isVisible() ? owner() : nullptr;
    NewAccountDialog dialog(shownOwner);
    // Any ending other than Accepted, whether cancelling or closing the dialog, gives nothing.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.fields();
}

} // namespace gui::qt
