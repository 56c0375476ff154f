#pragma once
// The program's modal boxes, shown with QMessageBox. Each box is application-modal, stays
// above the always-on-top main window and can be answered through AT-SPI (an "alert" with
// pressable buttons).

#include "monitor/WindowSeams.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class MessageBoxDialogs : public Dialogs {
public:
    // title: the program's title, the caption of the plain and error boxes.
    explicit MessageBoxDialogs(QString title, QWidget* owner = nullptr);

    const QString& title() const { return m_title; }

    void showMessage(const QString& text) override;
    Answer askYesNoCancel(const QString& caption, const QString& text) override;
    void showError(const QString& text) override;

private:
    QString m_title;
    QPointer<QWidget> m_owner;
};
