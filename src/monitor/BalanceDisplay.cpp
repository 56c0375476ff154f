#include "monitor/BalanceDisplay.h"

#include "platform/Clock.h"
#include "platform/Ui.h"
#include "text/Text.h"

namespace monitor {

namespace {

constexpr int kNoticeTimeoutMs = 10000;
constexpr std::int64_t kShortestPeriodMs = 5000;
constexpr char16_t kCR = u'\r';
// The longest interval the event loop's timer runs (about 24.8 days).
constexpr std::int64_t kLongestTimerMs = 2147483647;
// Reconnects this soon after one that brought a check bring no other.
constexpr std::int64_t kReconnectCalmSeconds = 10;

std::u16string twoDigits(std::int64_t value)
{
    return text::fromUtf8((value < 10 ? "0" : "") + std::to_string(value));
}

std::int64_t dayOf(std::int64_t localSeconds)
{
    return (localSeconds >= 0 ? localSeconds : localSeconds - 86399) / 86400;
}

// "10:47" of local wall-clock seconds.
std::u16string clockText(std::int64_t localSeconds)
{
    const std::int64_t second = localSeconds - dayOf(localSeconds) * 86400;
    return twoDigits(second / 3600) + u":" + twoDigits(second / 60 % 60);
}

// The tray hint of a balance seen earlier: "Баланс на 10:15: 123,45 рублей" when it was
// seen today, "Баланс на 16.12 10:15: 123,45 рублей" on an earlier day.
std::u16string staleHint(std::int64_t seen, std::int64_t now, const std::u16string& amount)
{
    std::u16string when;
    if (dayOf(seen) != dayOf(now)) {
        const Date date = DateOfDays(dayOf(seen));
        when = twoDigits(date.day) + u"." + twoDigits(date.month) + u" ";
    }
    return u"Баланс на " + when + clockText(seen) + u": " + amount + u" рублей";
}

} // namespace

BalanceDisplay::BalanceDisplay(MonitorState& state, const settings::MonitorSettings& settings, StatusLine& status,
                               BalanceView& view, CheckTimer& timer, const Clock& clock, const Locale& locale)
    : m_state(state), m_settings(settings), m_status(status), m_view(view), m_timer(timer), m_clock(clock),
      m_locale(locale)
{
}

void BalanceDisplay::learn(const CheckOutcome& outcome, const Credentials& credentials)
{
    m_planner.record(outcome, credentials.login, credentials.password);
}

void BalanceDisplay::show(const CheckOutcome& outcome, const DisplayAdditions& additions)
{
    if (!outcome.succeeded()) {
        showFailure(outcome);
    } else {
        const Amount previous = m_state.lastBalance;
        m_state.lastBalance = outcome.balance;
        returnToPeriod();
        showSuccess(previous, outcome.balance, additions);
    }
    if (!additions.status.empty())
        m_status.setStatus(additions.status);
}

void BalanceDisplay::tickStarted()
{
    m_soonCheckDue = false;
    // A short interval is the start-up delay, the check after a wake or a reconnect or the
    // quick recheck after a payment: the next period is the configured one. The product is
    // kept whole; the timer stays silent for values it cannot run.
    if (m_timer.interval() <= kShortestPeriodMs)
        m_timer.setInterval(std::int64_t(m_settings.checkPeriod) * 1000);

    // The low-balance notice comes at the first tick and then at every fifth one.
    const std::int64_t counter = std::int64_t(m_state.warnCounter) + 1;
    m_state.warnCounter = counter >= 5 ? 0 : std::int32_t(counter);
}

std::u16string shownAmount(Amount amount, char16_t decimalSeparator)
{
    return groupThousands(amountToText(amount, decimalSeparator), decimalSeparator);
}

std::u16string BalanceDisplay::shownAmount(Amount amount) const
{
    return monitor::shownAmount(amount, m_locale.decimalSeparator());
}

void BalanceDisplay::returnToPeriod()
{
    if (!m_onRetryDelay)
        return;
    m_onRetryDelay = false;
    const std::int64_t period = std::int64_t(m_settings.checkPeriod) * 1000;
    if (m_timer.interval() != period)
        m_timer.setInterval(period);
}

void BalanceDisplay::showSuccess(Amount previous, Amount balance, const DisplayAdditions& additions)
{
    const char16_t ds = m_locale.decimalSeparator();
    m_view.setBalanceLabel(formatRublesKopecks(amountToText(balance, ds), ds));
    m_status.setStatus(u"Баланс: " + shownAmount(balance) + u" р.");
    std::u16string hint = u"Баланс: " + shownAmount(balance) + u" рублей";
    if (!additions.hintLine.empty())
        hint += kCR + additions.hintLine;
    m_view.setTrayHint(hint);
    m_view.setBalanceStale(false);

    if (previous != 0 && balance > previous) {
        // Only two amounts at opposite ends of the range could overflow; that is a fault,
        // left to the default error display like any other failure here.
        const Amount topUp = amountDifference(balance, previous);
        m_view.showNotice(u"Пополнение баланса: " + shownAmount(topUp) + u" р." + kCR + u"Баланс составил: "
                              + shownAmount(balance) + u" р." + kCR + u"Благодарим Вас!",
                          kNoticeTimeoutMs);
    }

    if (balance < Amount(m_settings.warnThreshold) * kUnitsPerRouble && m_state.warnCounter == 0) {
        m_view.showNotice(u"Ваш баланс " + shownAmount(balance) + u" р." + kCR + u"Рекомендуется ПОПОЛНИТЬ ЕГО.",
                          kNoticeTimeoutMs);
    }
    if (!additions.notice.empty())
        m_view.showNotice(additions.notice, kNoticeTimeoutMs);
}

void BalanceDisplay::showFailure(const CheckOutcome& outcome)
{
    // The balance, the label and the top-up tracking stay as the last success left them;
    // a failure raises no notice.
    std::u16string status = checkFailureText(outcome.failure);
    if (outcome.failure == CheckFailure::EmptyFields) {
        m_status.setStatus(status);
        returnToPeriod();
        return;
    }

    const std::int32_t period = m_settings.checkPeriod;
    std::optional<std::int64_t> nextTry = m_planner.retryDelay(period);
    m_onRetryDelay = true;
    if (nextTry) {
        m_timer.restart(*nextTry * 1000);
    } else {
        // A refused login waits for the whole period, counted from now.
        m_timer.restart(std::int64_t(period) * 1000);
        if (period > 0 && std::int64_t(period) * 1000 <= kLongestTimerMs)
            nextTry = period;
    }
    if (nextTry)
        status += u" Следующая попытка в " + clockText(outcome.time + *nextTry) + u".";
    m_status.setStatus(status);

    if (const std::optional<std::int64_t> seen = m_planner.lastSuccessTime()) {
        m_view.setTrayHint(staleHint(*seen, outcome.time, shownAmount(m_state.lastBalance)));
        m_view.setBalanceStale(true);
    } else {
        m_view.setTrayHint(checkFailureText(outcome.failure));
    }
}

void BalanceDisplay::onResume(bool networkUsable)
{
    if (credentialsRefused())
        return;
    if (networkUsable)
        checkSoon();
    else
        m_planner.checkAtReconnect();
}

void BalanceDisplay::onNetworkUp()
{
    if (credentialsRefused() || m_soonCheckDue)
        return;
    const std::int64_t now = m_clock.localSeconds();
    // One check for a burst of reconnects (a network that flaps, two adapters).
    if (m_lastSoonCheck && now >= *m_lastSoonCheck && now - *m_lastSoonCheck < kReconnectCalmSeconds)
        return;
    if (m_planner.wantsCheckOnReconnect(now, m_settings.checkPeriod))
        checkSoon();
}

void BalanceDisplay::checkSoon()
{
    m_soonCheckDue = true;
    m_lastSoonCheck = m_clock.localSeconds();
    m_timer.restart(kSoonCheckMs);
}

bool BalanceDisplay::credentialsRefused() const
{
    return m_planner.refused(m_view.login(), m_view.password());
}

} // namespace monitor
