#include "monitor/BalanceMonitor.h"

#include "money/Money.h"
#include "platform/Paths.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <stdexcept>

namespace {

const QString kBalanceMarker = QStringLiteral("Актуальный баланс:");
const QString kAmountStart = QStringLiteral("<b>");
const QString kAmountEnd = QStringLiteral(" руб.");

const QString kStatusConnecting = QStringLiteral("Соедининие с аккаунтом...");
const QString kStatusChecking = QStringLiteral("Проверка баланса...");
const QString kStatusDone = QStringLiteral("Готово.");
const QString kStatusFailed = QStringLiteral("ОШИБКА! Не удалось проверить баланс.");

constexpr int kReadTimeoutMs = 25000;
// A page fetched at most this long ago means the portal's cookies are still good.
constexpr std::int32_t kLoginLifetimeSeconds = 120;
constexpr int kBalloonTimeoutMs = 10000;
constexpr std::int64_t kShortestPeriodMs = 5000;
const QChar kCR(13);

// A failure with the temporary page copy; caught by the check like any other.
class PageCopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 32-bit sum of the last login time and the lifetime: it wraps as the stored time
// itself is 32 bits wide.
std::int32_t LoginExpiry(std::int32_t lastLoginTime)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(lastLoginTime)
                                     + static_cast<std::uint32_t>(kLoginLifetimeSeconds));
}

std::int32_t Low32Bits(std::int64_t seconds)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
}

// The page copy is written in the system's 8-bit code page, so that characters it cannot
// hold are replaced the same way for the scan as for anyone looking at the file.
void WritePageCopy(const QString& path, const QString& page)
{
    QStringEncoder encoder(platform::AnsiCodePageName());
    if (!encoder.isValid())
        throw PageCopyError("no encoder for the system code page");
    const QByteArray bytes = encoder.encode(page + QStringLiteral("\r\n"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PageCopyError(("cannot create " + path + ": " + file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw PageCopyError(("cannot write " + path + ": " + file.errorString()).toStdString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw PageCopyError(("cannot write " + path + ": " + file.errorString()).toStdString());
}

// The first line of the copy that holds the balance marker, or an empty text when no line
// does. A line ends at LF or CR LF; a CR not followed by LF is dropped and joins its
// neighbours.
QString FindBalanceLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PageCopyError(("cannot open " + path + ": " + file.errorString()).toStdString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PageCopyError(("cannot read " + path + ": " + file.errorString()).toStdString());
    file.close();

    QStringDecoder decoder(platform::AnsiCodePageName());
    if (!decoder.isValid())
        throw PageCopyError("no decoder for the system code page");

    QByteArray line;
    auto holdsMarker = [&](QString* text) {
        *text = decoder.decode(line);
        line.clear();
        return text->contains(kBalanceMarker);
    };
    QString text;
    const qsizetype size = content.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = content.at(i);
        if (c == '\n') {
            if (holdsMarker(&text))
                return text;
        } else if (c == '\r') {
            if (i + 1 < size && content.at(i + 1) == '\n') {
                ++i;
                if (holdsMarker(&text))
                    return text;
            }
            // a lone CR is dropped
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty() && holdsMarker(&text))
        return text;
    return QString();
}

} // namespace

QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker)
{
    if (startMarker.isEmpty())
        return QString();
    const qsizetype start = text.indexOf(startMarker);
    if (start < 0)
        return QString();
    // The end marker is searched from the beginning, not from behind the start marker.
    const qsizetype end = text.indexOf(endMarker);
    if (end < 0)
        return QString();
    const qsizetype from = start + startMarker.size();
    if (end < from)
        return QString();
    return text.mid(from, end - from);
}

BalanceMonitor::BalanceMonitor(HttpClient& http, RunState& state, StatusLine& status,
                               BalanceView& view, const Clock& clock, QString programFolder,
                               QString portalBase)
    : m_http(http)
    , m_state(state)
    , m_status(status)
    , m_view(view)
    , m_clock(clock)
    , m_programFolder(std::move(programFolder))
    , m_portalBase(std::move(portalBase))
{
}

Amount BalanceMonitor::CheckBalance()
{
    // Fields that hold only spaces count as filled: nothing is trimmed.
    if (m_view.password().isEmpty())
        return 0;
    if (m_view.login().isEmpty())
        return 0;

    Amount result = 0;
    try {
        // Other handlers may run inside each status report below (it processes pending
        // messages), a whole nested check included; never inside a request or between
        // writing and reading buf.txt.
        m_status.report(kStatusConnecting);

        m_http.setReadTimeout(kReadTimeoutMs);
        const QString url = portalPageUrl();

        const std::int64_t now = m_clock.localSeconds();
        if (m_state.LastLoginTime == 0 || LoginExpiry(m_state.LastLoginTime) < now) {
            m_http.post(url, { QStringLiteral("Lang=2"),
                               QStringLiteral("oper_user=") + m_view.login(),
                               QStringLiteral("passwd=") + m_view.password() });
            m_http.post(url, {});
        }

        m_status.report(kStatusChecking);

        const QString page = m_http.post(url, {});
        const QString copyPath = m_programFolder + QStringLiteral("buf.txt");
        WritePageCopy(copyPath, page);
        // Marks the last page fetch, whether or not a login came before it and whether
        // or not the page holds a balance.
        m_state.LastLoginTime = Low32Bits(m_clock.localSeconds());

        const QString line = FindBalanceLine(copyPath);
        if (!line.isNull()) {
            const QChar ds = UserDecimalSeparator();
            result = ValueToAmount(ParseAmount(TextBetween(line, kAmountStart, kAmountEnd), ds));
        }
        QFile::remove(copyPath); // a copy left behind is overwritten by the next check

        m_status.report(kStatusDone);
    } catch (...) {
        // The check never fails towards its caller; buf.txt stays for a look.
        m_status.report(kStatusFailed);
    }
    return result;
}

void BalanceMonitor::RefreshBalance()
{
    const Amount previous = m_state.LastBalance;
    m_state.LastBalance = CheckBalance();
    const Amount balance = m_state.LastBalance;

    const QChar ds = UserDecimalSeparator();
    auto shown = [ds](Amount amount) { return GroupThousands(AmountToText(amount, ds), ds); };

    m_view.setBalanceLabel(FormatRublesKopecks(AmountToText(balance, ds), ds));
    m_status.setStatus(QStringLiteral("Баланс: ") + shown(balance) + QStringLiteral(" р."));
    m_view.setTrayHint(QStringLiteral("Баланс: ") + shown(balance) + QStringLiteral(" рублей"));

    if (previous != 0 && balance > previous) {
        Amount topUp = 0;
        // Only two amounts at opposite ends of the range could overflow; that is a fault,
        // left to the default error display like any other failure here.
        if (__builtin_sub_overflow(balance, previous, &topUp))
            throw std::overflow_error("the balance change does not fit an amount");
        m_view.showBalloon(QStringLiteral("Пополнение баланса: ") + shown(topUp) + QStringLiteral(" р.")
                               + kCR + QStringLiteral("Баланс составил: ") + shown(balance)
                               + QStringLiteral(" р.") + kCR + QStringLiteral("Благодарим Вас!"),
                           kBalloonTimeoutMs);
    }

    if (balance < Amount(m_state.WarnThreshold) * kUnitsPerRouble && m_state.WarnCounter == 0) {
        m_view.showBalloon(QStringLiteral("Ваш баланс ") + shown(balance) + QStringLiteral(" р.") + kCR
                               + QStringLiteral("Рекомендуется ПОПОЛНИТЬ ЕГО."),
                           kBalloonTimeoutMs);
    }
}

void BalanceMonitor::Timer1Timer(CheckTimer& timer, const std::function<void()>& checkForUpdate)
{
    // A short interval is the start-up delay or the quick recheck after a payment: the
    // next period is the configured one. The product is kept whole; the timer stays
    // silent for values it cannot run.
    if (timer.interval() <= kShortestPeriodMs)
        timer.setInterval(std::int64_t(m_state.CheckPeriod) * 1000);

    // The low-balance notice comes at the first tick and then at every fifth one.
    const std::int64_t counter = std::int64_t(m_state.WarnCounter) + 1;
    m_state.WarnCounter = counter >= 5 ? 0 : std::int32_t(counter);

    if (m_state.UpdateSize == 0 && m_view.autoUpdateChecked() && checkForUpdate)
        checkForUpdate();

    RefreshBalance();
}
