#pragma once
// Card activation and promised payment: read the balance, post the form to the portal's
// payment actions page, wait, read the balance again and judge the outcome by the change
// alone.

#include "money/Money.h"
#include "platform/Ui.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Clock;
class HttpClient;
class Locale;

namespace portal {

// The controls of the two commands in the main window.
class OperationsView {
public:
    enum class Button { ActivateCard, ClaimPayment };
    virtual ~OperationsView() = default;
    virtual std::u16string pinText() const = 0;    // the card PIN field
    virtual std::u16string amountText() const = 0; // the promised amount box
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // Focuses the PIN field and selects its whole text.
    virtual void focusPin() = 0;
};

class AccountOperations {
public:
    // The balance check behind the operations. read: the balance from the portal as the
    // balance check reads it (logging in when due), none when the check failed; never
    // throws. changing: told before an operation changes the balance (a check that fails
    // after it is tried again from the first delay).
    struct BalanceAccess {
        std::function<std::optional<Amount>()> read;
        std::function<void()> changing;
    };

    // How long the portal is given to apply an operation before the balance is read again.
    static constexpr std::chrono::milliseconds kPortalApplyTime = std::chrono::seconds(50);

    // Everything given must outlive the operations. wait runs for kPortalApplyTime with the
    // window responsive (other handlers run meanwhile).
    AccountOperations(HttpClient& http, BalanceAccess balance, StatusLine& status, OperationsView& view,
                      Dialogs& dialogs, CheckTimer& timer, const Clock& clock, const Locale& locale,
                      std::u16string portalBase, Wait wait);

    // The "activate card" button.
    void activateCard();
    // The "promised payment" button.
    void claimPromisedPayment();

private:
    struct Operation {
        OperationsView::Button button;
        const char* name; // for the log
        std::u16string startText;
        std::vector<std::u16string> fields;
        std::u16string unchangedText;
        // Box and status texts of a success, made from the grouped difference.
        std::function<std::u16string(const std::u16string&)> successBox;
        std::function<std::u16string(const std::u16string&)> successStatus;
    };

    // Steps from the first balance query to the judgement, under one failure guard.
    void runGuarded(const Operation& operation);
    void run(const Operation& operation);
    // Closing: the button back on, the PIN field focused with its text selected.
    void finish(OperationsView::Button button);
    std::u16string differenceText(Amount difference) const;

    HttpClient& m_http;
    BalanceAccess m_balance;
    StatusLine& m_status;
    OperationsView& m_view;
    Dialogs& m_dialogs;
    CheckTimer& m_timer;
    const Clock& m_clock;
    const Locale& m_locale;
    std::u16string m_portalBase;
    Wait m_wait;
};

} // namespace portal
