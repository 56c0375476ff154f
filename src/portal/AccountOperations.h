#pragma once
// Card activation (sButton1) and promised payment (sButton2): read the balance, post the
// form to the portal's payment-actions page, wait, read the balance again and judge the
// outcome by the change alone.

#include "monitor/BalanceMonitor.h"
#include "monitor/Clock.h"
#include "monitor/HttpClient.h"
#include "monitor/WindowSeams.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

class OperationsView {
public:
    enum class Button { Activate, Claim }; // sButton1, sButton2
    virtual ~OperationsView() = default;
    virtual QString pinText() const = 0;    // sEdit2
    virtual QString amountText() const = 0; // sComboBox1
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // Focus sEdit2 and select its whole text.
    virtual void focusPin() = 0;
};

// Waits for the portal to apply an operation while the window stays responsive.
using PortalWait = std::function<void()>;
// Waits the given time in a local event loop: timers, clicks and repaints run meanwhile.
PortalWait EventLoopWait(std::chrono::milliseconds duration);
// 50 seconds in an event loop, other handlers running meanwhile.
PortalWait DefaultPortalWait();

class AccountOperations {
public:
    AccountOperations(HttpClient& http, BalanceMonitor& monitor, StatusLine& status,
                      OperationsView& view, Dialogs& dialogs, CheckTimer& timer, const Clock& clock,
                      QString portalBase, PortalWait wait = DefaultPortalWait());

    void sButton1Click();
    void sButton2Click();

private:
    struct Operation {
        OperationsView::Button button;
        QString startText;
        QStringList fields;
        QString unchangedText;
        // Box and status texts of a success, made from the grouped difference.
        std::function<QString(const QString&)> successBox;
        std::function<QString(const QString&)> successStatus;
    };

    // Steps from the first balance query to the judgement, under one failure guard.
    void runGuarded(const Operation& operation);
    void run(const Operation& operation);
    // Closing: the button back on, the PIN field focused with its text selected.
    void finish(OperationsView::Button button);

    HttpClient& m_http;
    BalanceMonitor& m_monitor;
    StatusLine& m_status;
    OperationsView& m_view;
    Dialogs& m_dialogs;
    CheckTimer& m_timer;
    const Clock& m_clock;
    QString m_portalBase;
    PortalWait m_wait;
};
