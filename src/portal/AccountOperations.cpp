/*
 * Runs the two account operations behind the main window's buttons: card activation and promised
 * payment. Each handler fills an Operation with form fields and texts, then hands it to
 * runGuarded. runGuarded wraps run in a catch-all that logs the error and reports one fixed
 * failure text. run reads the balance, posts to the portal, waits, reads the balance again, and
 * judges the outcome only by how the balance changed. Each handler turns its button off first and
 * ends with finish, so the button stays off for the whole wait.
 */
#include "portal/AccountOperations.h"

#include "http/HttpClient.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "wire/PortalWire.h"

#include <stdexcept>
#include <utility>

using namespace std::string_literals;

namespace portal {

namespace {

using Button = OperationsView::Button;

constexpr char16_t kLineBreak = u'\r'; // message boxes break lines at a lone CR

const std::u16string kPinTooShort = u"Необходимо указать 16-ти значный пин-код с карточки.";
const std::u16string kProcessing = u"Обработка данных, ждём минутку...";
const std::u16string kFailure = u"ОШИБКА во время выполнения активации.";
const std::u16string kConfirmCaption = u"ВНИМАНИЕ!!!";

// The lines are joined with kLineBreak between them and none after the last: eight lines give
// seven breaks.
std::u16string claimQuestion()
{
    const std::u16string lines[] = {
        u"Вы собираетесь активировать обещанный платеж.",
        u"Период действия обещанного платежа равен 3 суткам. В случае не подтверждения",
        u"обещанного платежа реальным платежом по истечении указанного периода,",
        u"обещанный платеж будет снят с вашего лицевого счета",
        u"и недоступен для повторного использования. Для полного погашения",
        u"обещанного платежа, сумма реального платежа должны быть равна или больше",
        u"обещанного платежа. (от 1 до 5,5 рублей)",
        u"ПРОДОЛЖИТЬ?",
    };
    std::u16string joined;
    for (const std::u16string& line : lines) {
        if (!joined.empty())
            joined += kLineBreak;
        joined += line;
    }
    return joined;
}

// Delay handed to m_timer.restart after a success, so the next balance check comes five seconds
// later.
constexpr std::int64_t kRefreshSoonMs = 5000;
// The shortest PIN accepted; the PIN is posted whole and also as two 8-unit halves, units 0 to 7
// and 8 to 15.
constexpr std::size_t kPinLength = 16;
// Added to today's date for the repay date that the promised payment's success box shows.
constexpr int kDaysToRepay = 3;

} // namespace

AccountOperations::AccountOperations(HttpClient& http, BalanceAccess balance, StatusLine& status,
                                     OperationsView& view, Dialogs& dialogs, CheckTimer& timer,
                                     const Clock& clock, const Locale& locale, std::u16string portalBase,
                                     Wait wait)
    : m_http(http), m_balance(std::move(balance)), m_status(status), m_view(view), m_dialogs(dialogs),
      m_timer(timer), m_clock(clock), m_locale(locale), m_portalBase(std::move(portalBase)),
      m_wait(std::move(wait))
{
}

// Amount difference as the status line and boxes show amounts: plain text, then grouped.
std::u16string AccountOperations::differenceText(Amount difference) const
{
    // The same separator goes to both calls, so the grouping works on text written with that
    // separator.
    const char16_t ds = m_locale.decimalSeparator();
    return groupThousands(amountToText(difference, ds), ds);
}

void AccountOperations::activateCard()
{
    // The button goes off before the PIN check, so the short-PIN path also passes through finish
    // to switch it back on.
    m_view.setButtonEnabled(Button::ActivateCard, false);
    const std::u16string pin = m_view.pinText();
    // A PIN shorter than 16 units ends here, with no balance read and no post.
    if (pin.size() < kPinLength) {
        m_dialogs.showMessage(kPinTooShort);
        finish(Button::ActivateCard);
        return;
    }

    Operation card;
    card.button = Button::ActivateCard;
    card.name = "card activation";
    card.startText = u"Активация карты...";
    card.fields = {
        portal::formLine(portal::kActionField, portal::kCardAction),
        portal::formLine(portal::kCardPinField, pin),
        portal::formLine(portal::kCardPinFirstHalfField, pin.substr(0, 8)),
        portal::formLine(portal::kCardPinSecondHalfField, pin.substr(8, 8)),
    };
    card.unchangedText = u"ОШИБКА. Некорректные данные.";
    // Both texts receive the difference already grouped by differenceText; the box text puts its
    // second part on a new line through kLineBreak.
    card.successBox = [](const std::u16string& difference) {
        return u"Карта номиналом " + difference + u" р. " + kLineBreak + u"успешно активирована!";
    };
    card.successStatus = [](const std::u16string& difference) {
        return u"Карта, номиналом " + difference + u" рублей " + u"успешно активирована!";
    };
    runGuarded(card);
    finish(Button::ActivateCard);
}

void AccountOperations::claimPromisedPayment()
{
    // Any answer but Yes, Cancel included, returns before the button is disabled, so only the
    // focus is reset.
    if (m_dialogs.askYesNoCancel(kConfirmCaption, claimQuestion()) != Dialogs::Answer::Yes) {
        m_view.focusPin();
        return;
    }
    m_view.setButtonEnabled(Button::ClaimPayment, false);

    Operation claim;
    claim.button = Button::ClaimPayment;
    claim.name = "promised payment";
    claim.startText = u"Пробуем одолжить грошей...";
    claim.fields = {
        portal::formLine(portal::kActionField, portal::kClaimAction),
        portal::formLine(portal::kClaimAmountField, m_view.amountText()),
    };
    claim.unchangedText = u"ОШИБКА. Непрокатило, грошей не дали :(";
    // Captures this: the due date is computed when the box text is built, after the wait, as today
    // plus kDaysToRepay (today plus three days).
    claim.successBox = [this](const std::u16string& difference) {
        const Date due = AddDays(m_clock.today(), kDaysToRepay);
        return u"Обещанный платеж, на сумму " + difference + u" р. успешно активирован!" + kLineBreak
            + u"Деньги НЕОБХОДИМО ВЕРНУТЬ не позднее чем " + m_locale.shortDate(due) + u"г.";
    };
    claim.successStatus = [](const std::u16string& difference) {
        return u"Обещанный платеж, на сумму " + difference + u" р. " + u"успешно активирован!";
    };
    runGuarded(claim);
    finish(Button::ClaimPayment);
}

void AccountOperations::runGuarded(const Operation& operation)
{
    // Whatever went wrong (chiefly a POST that failed), the user gets one fixed text; the
    // rest of the sequence, the wait included, is skipped.
    try {
        // The return skips the failure report; the lines after the catches run only when run
        // threw.
        run(operation);
        return;
    } catch (const std::exception& error) {
        platform::LogWarning(operation.name + ": "s + error.what());
    } catch (...) {
        platform::LogWarning(operation.name + ": an unknown failure"s);
    }
    m_status.report(kFailure);
}

void AccountOperations::run(const Operation& operation)
{
    // The operation changes the balance: a failure after it is tried again from the
    // first delay.
    if (m_balance.changing)
        m_balance.changing();
    // The balance is read before anything is posted; a missing balance does not stop the posts and
    // is only checked after the wait.
    const std::optional<Amount> balanceBefore = m_balance.read();

    m_status.report(operation.startText);

    // The portal's answers say nothing reliable; only the balance change counts.
    const std::u16string actionsPage = portal::paymentActionsPageUrl(m_portalBase);
    // The first post carries no fields and the second carries the operation's fields; neither
    // answer is examined.
    m_http.post(actionsPage, {});
    m_http.post(actionsPage, operation.fields);

    m_status.report(kProcessing);

    // With no wait given, the second balance read follows the posts at once.
    if (m_wait)
        m_wait(kPortalApplyTime);

    const std::optional<Amount> balanceAfter = m_balance.read();
    // Without both balances the change cannot be told: the operation ends as failed.
    if (!balanceBefore || !balanceAfter)
        throw std::runtime_error("the balance could not be read");
    const Amount before = *balanceBefore;
    const Amount after = *balanceAfter;

    // No change means the portal did not apply the operation: the same text goes to the box and to
    // the status line.
    if (after == before) {
        m_dialogs.showMessage(operation.unchangedText);
        m_status.report(operation.unchangedText);
    } else if (after > before) {
        // after is greater than before here, so the difference is positive; for example, before 10
        // and after 60 give a difference of 50.
        const std::u16string difference = differenceText(amountDifference(after, before));
        m_dialogs.showMessage(operation.successBox(difference));
        m_status.report(operation.successStatus(difference));
        // The balance monitor's next tick refreshes the display, then returns to its period.
        m_timer.restart(kRefreshSoonMs);
    }
    // A lower balance (a charge posted meanwhile) is left without a word: the status line
    // keeps the balance query's last text.
}

// Called after runGuarded returns, whether the operation failed or not, so the button always comes
// back on.
void AccountOperations::finish(Button button)
{
    m_view.setButtonEnabled(button, true);
    m_view.focusPin();
}

} // namespace portal
