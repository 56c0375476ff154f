#include "monitor/BalanceCheck.h"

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

namespace monitor {

namespace {

const std::u16string kStatusConnecting = u"Соедининие с аккаунтом...";
const std::u16string kStatusChecking = u"Проверка баланса...";
const std::u16string kStatusDone = u"Готово.";

const std::u16string kPageCopyName = u"buf.txt";

constexpr int kReadTimeoutMs = 25000;
// A page fetched at most this long ago means the portal's cookies are still good.
constexpr std::int32_t kLoginLifetimeSeconds = 120;

// A failure of a known kind, with its reason for the log.
class CheckFailed : public std::runtime_error {
public:
    CheckFailed(CheckFailure failure, const char* reason) : std::runtime_error(reason), failure(failure) {}
    CheckFailure failure;
};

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

BalanceCheck::BalanceCheck(HttpClient& http, MonitorState& state, const Clock& clock, const Locale& locale,
                           const Charsets& charsets, std::u16string workFolder, std::u16string portalBase,
                           StatusLine* progress)
    : m_http(http)
    , m_state(state)
    , m_clock(clock)
    , m_locale(locale)
    , m_charsets(charsets)
    , m_workFolder(std::move(workFolder))
    , m_portalBase(std::move(portalBase))
    , m_progress(progress)
{
}

CheckOutcome BalanceCheck::run(const Credentials& credentials)
{
    CheckOutcome outcome = ask(credentials);
    outcome.time = m_clock.localSeconds();
    return outcome;
}

void BalanceCheck::report(const std::u16string& text)
{
    if (m_progress)
        m_progress->report(text);
}

CheckOutcome BalanceCheck::ask(const Credentials& credentials)
{
    // Fields that hold only spaces count as filled: nothing is trimmed.
    if (credentials.password.empty() || credentials.login.empty()) {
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
        report(kStatusConnecting);
        checkpoint();

        m_http.setReadTimeout(kReadTimeoutMs);
        const std::u16string url = portal::mainPageUrl(m_portalBase);
        auto logIn = [&] {
            m_http.post(url, { portal::formLine(portal::kLanguageField, portal::kRussianLanguage),
                               portal::formLine(portal::kLoginField, credentials.login),
                               portal::formLine(portal::kPasswordField, credentials.password) });
            m_http.post(url, {});
        };

        bool loggedIn = false;
        const std::int64_t now = m_clock.localSeconds();
        if (m_state.lastLoginTime == 0 || loginExpiry(m_state.lastLoginTime) < now) {
            logIn();
            loggedIn = true;
        }

        report(kStatusChecking);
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
                report(kStatusDone);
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
    report(checkFailureText(failure));
    return {failure};
}

} // namespace monitor
