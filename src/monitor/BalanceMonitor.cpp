#include "monitor/BalanceMonitor.h"

#include "http/HttpClient.h"
#include "money/Money.h"
#include "platform/Charsets.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "text/Text.h"
#include "wire/PortalWire.h"

#include <optional>
#include <stdexcept>

using namespace std::string_literals;

namespace {

const std::u16string kStatusConnecting = u"Соедининие с аккаунтом...";
const std::u16string kStatusChecking = u"Проверка баланса...";
const std::u16string kStatusDone = u"Готово.";
const std::u16string kStatusFailed = u"ОШИБКА! Не удалось проверить баланс.";
const std::u16string kStatusLoginRefused = u"Портал не принял логин или пароль.";
const std::u16string kStatusNoBalanceLine = u"Баланс не найден на странице портала.";
const std::u16string kStatusEmptyFields = u"Введите логин и пароль.";

const std::u16string kPageCopyName = u"buf.txt";

constexpr int kReadTimeoutMs = 25000;
// A page fetched at most this long ago means the portal's cookies are still good.
constexpr std::int32_t kLoginLifetimeSeconds = 120;
constexpr int kNoticeTimeoutMs = 10000;
constexpr std::int64_t kShortestPeriodMs = 5000;
constexpr char16_t kCR = u'\r';
// The longest interval the event loop's timer runs (about 24.8 days).
constexpr std::int64_t kLongestTimerMs = 2147483647;
// Reconnects this soon after one that brought a check bring no other.
constexpr std::int64_t kReconnectCalmSeconds = 10;

// A failure of a known kind, with its reason for the log.
class CheckFailed : public std::runtime_error {
public:
    CheckFailed(CheckFailure failure, const char* reason) : std::runtime_error(reason), failure(failure) {}
    CheckFailure failure;
};

} // namespace

std::u16string checkFailureText(CheckFailure failure)
{
    switch (failure) {
    case CheckFailure::LoginRefused:
        return kStatusLoginRefused;
    case CheckFailure::NoBalanceLine:
        return kStatusNoBalanceLine;
    case CheckFailure::EmptyFields:
        return kStatusEmptyFields;
    default:
        return kStatusFailed;
    }
}

namespace {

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

// A failure with the temporary page copy; caught by the check like any other.
class PageCopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 32-bit sum of the last login time and the lifetime: it wraps as the stored time
// itself is 32 bits wide.
std::int32_t loginExpiry(std::int32_t lastLoginTime)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lastLoginTime)
                                     + static_cast<std::uint32_t>(kLoginLifetimeSeconds));
}

std::int32_t low32Bits(std::int64_t seconds)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
}

// The page copy is written in the system's 8-bit code page, so that characters it cannot
// hold are replaced the same way for the scan as for anyone looking at the file. It holds
// the account page (name, contract, balance): readable by the user alone, and a new file
// each time, so a link planted under its name is replaced, never written through. The
// bytes written are the bytes scanned.
std::string writePageCopy(const Charsets& charsets, const std::u16string& path, const std::u16string& page)
{
    const std::string codePage = platform::ansiCodePageName();
    std::optional<Charsets::Encoded> encoded = charsets.encode(page + u"\r\n", codePage);
    if (!encoded)
        throw PageCopyError("no encoder for the system code page " + codePage);
    platform::WriteOptions options;
    options.mode = 0600;
    std::string error;
    if (!platform::WriteFileWhole(path, encoded->bytes, options, &error))
        throw PageCopyError(error);
    return std::move(encoded->bytes);
}

// The first line of the copy that holds the balance marker, or nothing when no line does.
// A line ends at LF or CR LF; a CR not followed by LF is dropped and joins its neighbours.
// The copy is scanned as it was written, not read back by its name, which someone could
// have pointed elsewhere meanwhile.
std::optional<std::u16string> findBalanceLine(const Charsets& charsets, const std::string& content)
{
    const std::string codePage = platform::ansiCodePageName();
    if (!charsets.decode(std::string(), codePage))
        throw PageCopyError("no decoder for the system code page " + codePage);

    std::string line;
    std::u16string text;
    auto holdsMarker = [&] {
        std::optional<std::u16string> decoded = charsets.decode(line, codePage);
        line.clear();
        if (!decoded)
            throw PageCopyError("cannot decode the page copy from " + codePage);
        text = std::move(*decoded);
        return text.find(portal::kBalanceMarker) != std::u16string::npos;
    };
    const std::size_t size = content.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = content[i];
        if (c == '\n') {
            if (holdsMarker())
                return text;
        } else if (c == '\r') {
            if (i + 1 < size && content[i + 1] == '\n') {
                ++i;
                if (holdsMarker())
                    return text;
            }
            // a lone CR is dropped
        } else {
            line += c;
        }
    }
    if (!line.empty() && holdsMarker())
        return text;
    return std::nullopt;
}

} // namespace

std::u16string textBetween(std::u16string_view text, std::u16string_view startMarker,
                           std::u16string_view endMarker)
{
    if (startMarker.empty())
        return {};
    const std::size_t start = text.find(startMarker);
    if (start == std::u16string_view::npos)
        return {};
    // The end marker is searched from the beginning, not from behind the start marker.
    const std::size_t end = text.find(endMarker);
    if (end == std::u16string_view::npos)
        return {};
    const std::size_t from = start + startMarker.size();
    if (end < from)
        return {};
    return std::u16string(text.substr(from, end - from));
}

BalanceMonitor::BalanceMonitor(HttpClient& http, MonitorState& state, const MonitorSettings& settings,
                               StatusLine& status, BalanceView& view, CheckTimer& timer, const Clock& clock,
                               const Locale& locale, const Charsets& charsets,
                               std::u16string workFolder, std::u16string portalBase)
    : m_http(http)
    , m_state(state)
    , m_settings(settings)
    , m_status(status)
    , m_view(view)
    , m_timer(timer)
    , m_clock(clock)
    , m_locale(locale)
    , m_charsets(charsets)
    , m_workFolder(std::move(workFolder))
    , m_portalBase(std::move(portalBase))
{
}

CheckOutcome BalanceMonitor::checkBalance()
{
    CheckOutcome outcome = runCheck();
    outcome.time = m_clock.localSeconds();
    m_planner.record(outcome, m_view.login(), m_view.password());
    if (m_observer)
        m_observer(outcome);
    return outcome;
}

CheckOutcome BalanceMonitor::runCheck()
{
    // Fields that hold only spaces count as filled: nothing is trimmed.
    if (m_view.password().empty() || m_view.login().empty()) {
        platform::Log(platform::LogLevel::Info, "balance check: no login or password, the portal is not asked");
        return {CheckFailure::EmptyFields};
    }

    // A sleep reported at any point where messages are processed ends the check: its
    // connection is gone with the sleep, and the wake brings a new one.
    const std::uint64_t sleepsAtStart = m_sleeps;
    auto checkpoint = [&] {
        if (m_sleeps != sleepsAtStart)
            throw CheckFailed(CheckFailure::Interrupted, "the system went to sleep during the check");
    };

    CheckFailure failure = CheckFailure::Connection;
    try {
        // Other handlers may run inside each status report below (it processes pending
        // messages), a whole nested check included; never inside a request or between
        // writing and reading buf.txt.
        m_status.report(kStatusConnecting);
        checkpoint();

        m_http.setReadTimeout(kReadTimeoutMs);
        const std::u16string url = portal::mainPageUrl(m_portalBase);
        auto logIn = [&] {
            m_http.post(url, { portal::formLine(portal::kLanguageField, portal::kRussianLanguage),
                               portal::formLine(portal::kLoginField, m_view.login()),
                               portal::formLine(portal::kPasswordField, m_view.password()) });
            m_http.post(url, {});
        };

        bool loggedIn = false;
        const std::int64_t now = m_clock.localSeconds();
        if (m_state.lastLoginTime == 0 || loginExpiry(m_state.lastLoginTime) < now) {
            logIn();
            loggedIn = true;
        }

        m_status.report(kStatusChecking);
        checkpoint();

        for (;;) {
            const std::u16string page = m_http.post(url, {});
            const std::u16string copyPath = m_workFolder + kPageCopyName;
            const std::string copy = writePageCopy(m_charsets, copyPath, page);
            // Marks the last page fetch, whether or not a login came before it and whether
            // or not the page holds a balance.
            m_state.lastLoginTime = low32Bits(m_clock.localSeconds());

            if (const std::optional<std::u16string> line = findBalanceLine(m_charsets, copy)) {
                const char16_t ds = m_locale.decimalSeparator();
                const Amount balance =
                    valueToAmount(parseAmount(textBetween(*line, portal::kAmountStart, portal::kAmountEnd), ds));
                platform::Log(platform::LogLevel::Info, "balance check: " + text::toUtf8(amountToText(balance, u'.'))
                                                            + " roubles");
                // A copy left behind is overwritten by the next check.
                if (!platform::RemoveFile(copyPath))
                    platform::LogWarning("balance check: cannot delete the page copy " + text::toUtf8(copyPath));
                m_status.report(kStatusDone);
                return {CheckFailure::None, balance};
            }
            // The login form instead of the balance: refused when this check has just
            // logged in, otherwise the portal's session ended and one new login follows.
            if (page.find(portal::kLoginField) == std::u16string::npos)
                throw CheckFailed(CheckFailure::NoBalanceLine, "no balance line on the portal's page");
            if (loggedIn)
                throw CheckFailed(CheckFailure::LoginRefused, "the portal refused the login");
            platform::Log(platform::LogLevel::Info, "balance check: the portal's session ended, logging in again");
            logIn();
            loggedIn = true;
        }
    } catch (const CheckFailed& error) {
        platform::LogWarning("balance check: "s + error.what());
        failure = error.failure;
    } catch (const std::exception& error) {
        // The check never fails towards its caller; buf.txt stays for a look.
        platform::LogWarning("balance check: "s + error.what());
    } catch (...) {
        platform::LogWarning("balance check: an unknown failure");
    }
    m_status.report(checkFailureText(failure));
    return {failure};
}

std::u16string BalanceMonitor::shownAmount(Amount amount) const
{
    const char16_t ds = m_locale.decimalSeparator();
    return groupThousands(amountToText(amount, ds), ds);
}

void BalanceMonitor::refreshBalance()
{
    const Amount previous = m_state.lastBalance;
    const CheckOutcome outcome = checkBalance();
    const Additions additions = m_additions ? m_additions(outcome) : Additions{};
    if (!outcome.succeeded()) {
        showFailure(outcome);
    } else {
        m_state.lastBalance = outcome.balance;
        returnToPeriod();
        showSuccess(previous, outcome.balance, additions);
    }
    if (!additions.status.empty())
        m_status.setStatus(additions.status);
}

void BalanceMonitor::returnToPeriod()
{
    if (!m_onRetryDelay)
        return;
    m_onRetryDelay = false;
    const std::int64_t period = std::int64_t(m_settings.checkPeriod) * 1000;
    if (m_timer.interval() != period)
        m_timer.setInterval(period);
}

void BalanceMonitor::showSuccess(Amount previous, Amount balance, const Additions& additions)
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
        Amount topUp = 0;
        // Only two amounts at opposite ends of the range could overflow; that is a fault,
        // left to the default error display like any other failure here.
        if (__builtin_sub_overflow(balance, previous, &topUp))
            throw std::overflow_error("the balance change does not fit an amount");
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

void BalanceMonitor::showFailure(const CheckOutcome& outcome)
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

void BalanceMonitor::onCheckTick(const TickUpdate& update)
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

    if (update.due && update.due() && m_view.autoUpdateChecked() && update.run)
        update.run();

    refreshBalance();
}

void BalanceMonitor::onSleep()
{
    ++m_sleeps;
}

void BalanceMonitor::onResume(bool networkUsable)
{
    if (credentialsRefused())
        return;
    if (networkUsable)
        checkSoon();
    else
        m_planner.checkAtReconnect();
}

void BalanceMonitor::onNetworkUp()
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

void BalanceMonitor::checkSoon()
{
    m_soonCheckDue = true;
    m_lastSoonCheck = m_clock.localSeconds();
    m_timer.restart(kSoonCheckMs);
}

bool BalanceMonitor::credentialsRefused() const
{
    return m_planner.refused(m_view.login(), m_view.password());
}
