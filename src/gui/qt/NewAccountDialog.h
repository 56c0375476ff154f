#pragma once
// The small dialog of a new account ("Добавить...") on Qt: a modal dialog with the controls
// of window::kNewAccountDialog, made as the front end makes every window's (Controls.h).
// "Добавить" (the default button, Enter) answers it; "Отмена", Escape and the close button
// cancel it.

#include "gui/qt/Controls.h"
#include "gui/qt/shell/QtUi.h"
#include "platform/Ui.h"

#include <QDialog>

#include <optional>

namespace gui::qt {

class NewAccountDialog : public QDialog {
public:
    explicit NewAccountDialog(QWidget* owner = nullptr);

    // What the fields hold now.
    NewAccountFields fields() const;

private:
    Controls m_controls;
};

// The program's message boxes and its one dialog of its own, the new account's.
class WindowDialogs : public MessageBoxDialogs {
public:
    using MessageBoxDialogs::MessageBoxDialogs;
    std::optional<NewAccountFields> askNewAccount() override;
};

} // namespace gui::qt
