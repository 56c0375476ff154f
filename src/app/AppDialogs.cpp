#include "app/AppDialogs.h"

#include "app/ProgramTexts.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// A box owned by the main window while it is shown (so it stands over it); otherwise a
// free box in the middle of the screen. Either way it stays above other windows, as the
// main window does.
int runBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
           QMessageBox::StandardButton escapeButton)
{
    QWidget* parent = owner && owner->isVisible() ? owner : nullptr;
    QMessageBox box(icon, caption, DisplayText(text), buttons, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    // The answers in the user's language; the plain box keeps its "OK".
    const std::pair<QMessageBox::StandardButton, const char16_t*> answers[] = {
        {QMessageBox::Yes, u"Да"}, {QMessageBox::No, u"Нет"}, {QMessageBox::Cancel, u"Отмена"}};
    for (const auto& [button, text] : answers)
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromUtf16(text));
    return box.exec();
}

} // namespace

MessageBoxDialogs::MessageBoxDialogs(QString title, QWidget* owner)
    : m_title(std::move(title)), m_owner(owner)
{
}

void MessageBoxDialogs::showMessage(const QString& text)
{
    runBox(m_owner, QMessageBox::NoIcon, m_title, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

Dialogs::Answer MessageBoxDialogs::askYesNoCancel(const QString& caption, const QString& text)
{
    const int result = runBox(m_owner, QMessageBox::Question, caption, text,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                              QMessageBox::Yes, QMessageBox::Cancel);
    switch (result) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return Answer::Closed;
    }
}

void MessageBoxDialogs::showError(const QString& text)
{
    runBox(m_owner, QMessageBox::Critical, m_title, ErrorDisplayText(text), QMessageBox::Ok,
           QMessageBox::Ok, QMessageBox::Ok);
}
