#include "portal/AccountOperations.h"

#include "money/Money.h"

#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include <stdexcept>

namespace {

using Button = OperationsView::Button;

const QChar kLineBreak = QChar(u'\r'); // message boxes break lines at a lone CR

const QString kPinTooShort = QStringLiteral("Необходимо указать 16-ти значный пин-код с карточки.");
const QString kProcessing = QStringLiteral("Обработка данных, ждём минутку...");
const QString kFailure = QStringLiteral("ОШИБКА во время выполнения активации.");
const QString kConfirmCaption = QStringLiteral("ВНИМАНИЕ!!!");

QString ClaimQuestion()
{
    const QString lines[] = {
        QStringLiteral("Вы собираетесь активировать обещанный платеж."),
        QStringLiteral("Период действия обещанного платежа равен 3 суткам. В случае не подтверждения"),
        QStringLiteral("обещанного платежа реальным платежом по истечении указанного периода,"),
        QStringLiteral("обещанный платеж будет снят с вашего лицевого счета"),
        QStringLiteral("и недоступен для повторного использования. Для полного погашения"),
        QStringLiteral("обещанного платежа, сумма реального платежа должны быть равна или больше"),
        QStringLiteral("обещанного платежа. (от 1 до 5,5 рублей)"),
        QStringLiteral("ПРОДОЛЖИТЬ?"),
    };
    QStringList joined(std::begin(lines), std::end(lines));
    return joined.join(kLineBreak);
}

// Amount difference as the status line and boxes show amounts: plain text, then grouped.
QString DifferenceText(Amount difference)
{
    const QChar ds = UserDecimalSeparator();
    return GroupThousands(AmountToText(difference, ds), ds);
}

constexpr std::int64_t kRefreshSoonMs = 5000;
constexpr int kPinLength = 16;

} // namespace

PortalWait EventLoopWait(std::chrono::milliseconds duration)
{
    return [duration] {
        // A local loop rather than sleeping: the window repaints, timers tick and the
        // other operation's button can run to its end inside the wait.
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
    };
}

PortalWait DefaultPortalWait() { return EventLoopWait(std::chrono::seconds(50)); }

AccountOperations::AccountOperations(HttpClient& http, BalanceMonitor& monitor, StatusLine& status,
                                     OperationsView& view, Dialogs& dialogs, CheckTimer& timer,
                                     const Clock& clock, QString portalBase, PortalWait wait)
    : m_http(http), m_monitor(monitor), m_status(status), m_view(view), m_dialogs(dialogs),
      m_timer(timer), m_clock(clock), m_portalBase(std::move(portalBase)), m_wait(std::move(wait))
{
}

void AccountOperations::sButton1Click()
{
    m_view.setButtonEnabled(Button::Activate, false);
    const QString pin = m_view.pinText();
    if (pin.size() < kPinLength) {
        m_dialogs.showMessage(kPinTooShort);
        finish(Button::Activate);
        return;
    }

    Operation card;
    card.button = Button::Activate;
    card.startText = QStringLiteral("Активация карты...");
    card.fields = {
        QStringLiteral("live=formexpay"),
        QStringLiteral("expay=") + pin,
        QStringLiteral("expay1=") + pin.mid(0, 8),
        QStringLiteral("expay2=") + pin.mid(8, 8),
    };
    card.unchangedText = QStringLiteral("ОШИБКА. Некорректные данные.");
    card.successBox = [](const QString& difference) {
        return QStringLiteral("Карта номиналом ") + difference + QStringLiteral(" р. ") + kLineBreak
            + QStringLiteral("успешно активирована!");
    };
    card.successStatus = [](const QString& difference) {
        return QStringLiteral("Карта, номиналом ") + difference + QStringLiteral(" рублей ")
            + QStringLiteral("успешно активирована!");
    };
    runGuarded(card);
    finish(Button::Activate);
}

void AccountOperations::sButton2Click()
{
    if (m_dialogs.askYesNoCancel(kConfirmCaption, ClaimQuestion()) != Dialogs::Answer::Yes) {
        m_view.focusPin();
        return;
    }
    m_view.setButtonEnabled(Button::Claim, false);

    Operation claim;
    claim.button = Button::Claim;
    claim.startText = QStringLiteral("Пробуем одолжить грошей...");
    claim.fields = {
        QStringLiteral("live=claimpay"),
        QStringLiteral("clpay=") + m_view.amountText(),
    };
    claim.unchangedText = QStringLiteral("ОШИБКА. Непрокатило, грошей не дали :(");
    const Clock& clock = m_clock;
    claim.successBox = [&clock](const QString& difference) {
        const QDate due = clock.today().addDays(3);
        return QStringLiteral("Обещанный платеж, на сумму ") + difference
            + QStringLiteral(" р. успешно активирован!") + kLineBreak
            + QStringLiteral("Деньги НЕОБХОДИМО ВЕРНУТЬ не позднее чем ")
            + QLocale::system().toString(due, QLocale::ShortFormat) + QStringLiteral("г.");
    };
    claim.successStatus = [](const QString& difference) {
        return QStringLiteral("Обещанный платеж, на сумму ") + difference + QStringLiteral(" р. ")
            + QStringLiteral("успешно активирован!");
    };
    runGuarded(claim);
    finish(Button::Claim);
}

void AccountOperations::runGuarded(const Operation& operation)
{
    try {
        run(operation);
    } catch (...) {
        // Whatever went wrong (chiefly a POST that failed), the user gets one fixed text;
        // the rest of the sequence, the wait included, is skipped.
        m_status.report(kFailure);
    }
}

void AccountOperations::run(const Operation& operation)
{
    const Amount before = m_monitor.CheckBalance();

    m_status.report(operation.startText);

    // The portal's answers say nothing reliable; only the balance change counts.
    const QString actionsPage = m_portalBase + QStringLiteral("/payact.html");
    m_http.post(actionsPage, {});
    m_http.post(actionsPage, operation.fields);

    m_status.report(kProcessing);

    if (m_wait)
        m_wait();

    const Amount after = m_monitor.CheckBalance();

    if (after == before) {
        m_dialogs.showMessage(operation.unchangedText);
        m_status.report(operation.unchangedText);
    } else if (after > before) {
        Amount rise = 0;
        if (__builtin_sub_overflow(after, before, &rise))
            throw std::overflow_error("balance difference out of range");
        const QString difference = DifferenceText(rise);
        m_dialogs.showMessage(operation.successBox(difference));
        m_status.report(operation.successStatus(difference));
        // The balance monitor's next tick refreshes the display, then returns to its period.
        m_timer.restart(kRefreshSoonMs);
    }
    // A lower balance (a charge posted meanwhile) is left without a word: the status line
    // keeps the balance query's last text.
}

void AccountOperations::finish(Button button)
{
    m_view.setButtonEnabled(button, true);
    m_view.focusPin();
}
