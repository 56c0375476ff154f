#include "monitor/BalanceMonitor.h"

#include "http/HttpClient.h"
#include "money/Money.h"
#include "platform/Charsets.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "portal/PortalWire.h"
#include "text/Text.h"

#include <optional>
#include <stdexcept>

using namespace std::string_literals;

namespace {

const std::u16string kStatusConnecting = u"Соедининие с аккаунтом...";
const std::u16string kStatusChecking = u"Проверка баланса...";
const std::u16string kStatusDone = u"Готово.";
const std::u16string kStatusFailed(kBalanceCheckFailedText);

const std::u16string kPageCopyName = u"buf.txt";

constexpr int kReadTimeoutMs = 25000;
// A page fetched at most this long ago means the portal's cookies are still good.
constexpr std::int32_t kLoginLifetimeSeconds = 120;
constexpr int kNoticeTimeoutMs = 10000;
constexpr std::int64_t kShortestPeriodMs = 5000;
constexpr char16_t kCR = u'\r';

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

BalanceMonitor::BalanceMonitor(HttpClient& http, RunState& state, const MonitorSettings& settings,
                               StatusLine& status, BalanceView& view, const Clock& clock,
                               const Locale& locale, const Charsets& charsets,
                               std::u16string workFolder, std::u16string portalBase)
    : m_http(http)
    , m_state(state)
    , m_settings(settings)
    , m_status(status)
    , m_view(view)
    , m_clock(clock)
    , m_locale(locale)
    , m_charsets(charsets)
    , m_workFolder(std::move(workFolder))
    , m_portalBase(std::move(portalBase))
{
}

Amount BalanceMonitor::checkBalance()
{
    m_balanceRead = false;
    // Fields that hold only spaces count as filled: nothing is trimmed.
    if (m_view.password().empty() || m_view.login().empty()) {
        platform::Log(platform::LogLevel::Info, "balance check: no login or password, the portal is not asked");
        return 0;
    }

    Amount result = 0;
    try {
        // Other handlers may run inside each status report below (it processes pending
        // messages), a whole nested check included; never inside a request or between
        // writing and reading buf.txt.
        m_status.report(kStatusConnecting);

        m_http.setReadTimeout(kReadTimeoutMs);
        const std::u16string url = portal::mainPageUrl(m_portalBase);

        const std::int64_t now = m_clock.localSeconds();
        if (m_state.lastLoginTime == 0 || loginExpiry(m_state.lastLoginTime) < now) {
            m_http.post(url, { portal::formLine(portal::kLanguageField, portal::kRussianLanguage),
                               portal::formLine(portal::kLoginField, m_view.login()),
                               portal::formLine(portal::kPasswordField, m_view.password()) });
            m_http.post(url, {});
        }

        m_status.report(kStatusChecking);

        const std::u16string page = m_http.post(url, {});
        const std::u16string copyPath = m_workFolder + kPageCopyName;
        const std::string copy = writePageCopy(m_charsets, copyPath, page);
        // Marks the last page fetch, whether or not a login came before it and whether
        // or not the page holds a balance.
        m_state.lastLoginTime = low32Bits(m_clock.localSeconds());

        if (const std::optional<std::u16string> line = findBalanceLine(m_charsets, copy)) {
            const char16_t ds = m_locale.decimalSeparator();
            result = valueToAmount(parseAmount(textBetween(*line, portal::kAmountStart, portal::kAmountEnd), ds));
            m_balanceRead = true;
            platform::Log(platform::LogLevel::Info, "balance check: " + text::toUtf8(amountToText(result, u'.'))
                                                        + " roubles");
        } else {
            platform::LogWarning("balance check: the portal's page shows no balance (not logged in?)");
        }
        // A copy left behind is overwritten by the next check.
        if (!platform::RemoveFile(copyPath))
            platform::LogWarning("balance check: cannot delete the page copy " + text::toUtf8(copyPath));

        m_status.report(kStatusDone);
    } catch (const std::exception& error) {
        // The check never fails towards its caller; buf.txt stays for a look.
        platform::LogWarning("balance check: "s + error.what());
        m_status.report(kStatusFailed);
    } catch (...) {
        platform::LogWarning("balance check: an unknown failure");
        m_status.report(kStatusFailed);
    }
    return result;
}

std::u16string BalanceMonitor::shownAmount(Amount amount) const
{
    const char16_t ds = m_locale.decimalSeparator();
    return groupThousands(amountToText(amount, ds), ds);
}

void BalanceMonitor::refreshBalance()
{
    const Amount previous = m_state.lastBalance;
    m_state.lastBalance = checkBalance();
    const Amount balance = m_state.lastBalance;

    const char16_t ds = m_locale.decimalSeparator();
    m_view.setBalanceLabel(formatRublesKopecks(amountToText(balance, ds), ds));
    m_status.setStatus(u"Баланс: " + shownAmount(balance) + u" р.");
    m_view.setTrayHint(u"Баланс: " + shownAmount(balance) + u" рублей");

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
}

void BalanceMonitor::onCheckTick(CheckTimer& timer, const std::function<void()>& checkForUpdate)
{
    // A short interval is the start-up delay or the quick recheck after a payment: the
    // next period is the configured one. The product is kept whole; the timer stays
    // silent for values it cannot run.
    if (timer.interval() <= kShortestPeriodMs)
        timer.setInterval(std::int64_t(m_settings.checkPeriod) * 1000);

    // The low-balance notice comes at the first tick and then at every fifth one.
    const std::int64_t counter = std::int64_t(m_state.warnCounter) + 1;
    m_state.warnCounter = counter >= 5 ? 0 : std::int32_t(counter);

    if (m_state.updateSize == 0 && m_view.autoUpdateChecked() && checkForUpdate)
        checkForUpdate();

    refreshBalance();
}
