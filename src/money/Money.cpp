#include "money/Money.h"
#include "money/AmountScaling.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Longer texts cannot be a balance figure; they are read as "not a number".
constexpr qsizetype kMaxTextLength = 255;

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Digits, DS, and "-" in a text longer than one character: the characters a number may hold.
bool HoldsOnlyNumberCharacters(const QString& text, QChar ds)
{
    const bool minusAllowed = text.size() > 1;
    for (QChar c : text) {
        if (!IsDigit(c) && c != ds && !(c == u'-' && minusAllowed))
            return false;
    }
    return true;
}

bool HasMinusAfterFirst(const QString& text)
{
    return text.indexOf(u'-', 1) >= 0;
}

// Groups of three from the right joined by a space; a leading "-" counts as a character.
QString GroupedByThree(const QString& part)
{
    QString grouped;
    const qsizetype n = part.size();
    for (qsizetype i = n - 1; i >= 0; --i) {
        const qsizetype count = n - i;
        if (count > 1 && (count - 1) % 3 == 0)
            grouped.prepend(u' ');
        grouped.prepend(part[i]);
    }
    return grouped;
}

[[noreturn]] void ThrowOutOfRange()
{
    throw InvalidOperationError("the amount is out of range");
}

} // namespace

QChar UserDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u',') : point.front();
}

QString NormalizeNumber(const QString& text, QChar ds)
{
    if (text.isEmpty() || text.size() > kMaxTextLength)
        return text;

    const bool signsAllowed = text.size() > 1;
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (IsDigit(c))
            result.append(c);
        else if (signsAllowed && (c == u',' || c == u'.'))
            result.append(ds);
        else if (signsAllowed && c == u'-')
            result.append(c);
        else
            return text;
    }

    if (result.contains(ds)) {
        while (result.endsWith(u'0'))
            result.chop(1);
        if (result.endsWith(ds))
            result.chop(1);
    }
    return result;
}

double ParseAmount(const QString& text, QChar ds)
{
    if (text.size() > kMaxTextLength)
        return 0;
    const QString t = NormalizeNumber(text, ds);
    if (t.isEmpty() || !HoldsOnlyNumberCharacters(t, ds))
        return 0;
    if (HasMinusAfterFirst(t) || t.count(ds) > 1)
        throw ConversionError(QStringLiteral("\"%1\" is not a valid number").arg(text).toStdString());

    // Only digits, at most one DS and a leading "-" remain; spell it for from_chars,
    // which reads independently of the C locale and rounds correctly.
    const bool negative = t.startsWith(u'-');
    const QString unsignedPart = negative ? t.mid(1) : t;
    const qsizetype dsAt = unsignedPart.indexOf(ds);
    const QString wholes = dsAt < 0 ? unsignedPart : unsignedPart.left(dsAt);
    const QString fraction = dsAt < 0 ? QString() : unsignedPart.mid(dsAt + 1);

    std::string plain = negative ? "-" : "";
    plain += wholes.isEmpty() ? std::string("0") : wholes.toStdString();
    if (!fraction.isEmpty())
        plain += "." + fraction.toStdString();

    double value = 0;
    std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return value;
}

Amount money_detail::ScaleToAmountExactly(double value)
{
    if (!std::isfinite(value))
        ThrowOutOfRange();
    if (value == 0)
        return 0;

    // value = mantissa * 2^(exponent - 53) with |mantissa| < 2^53, and
    // 10000 = 625 * 2^4, so value * 10000 = mantissa * 625 * 2^(exponent - 49)
    // where |mantissa * 625| < 2^63.
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    const bool negative = mantissa < 0;
    const std::uint64_t magnitude = (negative ? 0 - static_cast<std::uint64_t>(mantissa)
                                              : static_cast<std::uint64_t>(mantissa)) * 625;
    const int shift = exponent - 49;

    std::uint64_t scaled = 0;
    if (shift >= 0) {
        // The product is never exactly -2^63 (625 is odd), so both signs have 2^63 - 1 as limit.
        if (shift >= 63 || magnitude > (std::uint64_t(INT64_MAX) >> shift))
            ThrowOutOfRange();
        scaled = magnitude << shift;
    } else if (-shift < 64) {
        const int drop = -shift;
        const std::uint64_t half = std::uint64_t(1) << (drop - 1);
        const std::uint64_t rest = magnitude & ((half << 1) - 1);
        scaled = magnitude >> drop;
        if (rest > half || (rest == half && (scaled & 1)))
            ++scaled;
    } // else |value * 10000| < 1/2: zero
    return negative ? -static_cast<Amount>(scaled) : static_cast<Amount>(scaled);
}

Amount ValueToAmount(double value)
{
    if constexpr (std::numeric_limits<long double>::digits >= 63) {
        // A double has 53 significant bits and 10000 needs 10 more (625 * 2^4), so
        // with a 64-bit mantissa the product is exact before it is rounded.
        const long double product = static_cast<long double>(value) * 10000.0L;
        if (!(product >= -0x1p63L && product < 0x1p63L)) // NaN fails here too
            ThrowOutOfRange();
        long double rounded = std::floor(product);
        const long double above = product - rounded;
        if (above > 0.5L || (above == 0.5L && std::fmod(rounded, 2.0L) != 0))
            rounded += 1;
        return static_cast<Amount>(rounded);
    } else {
        return money_detail::ScaleToAmountExactly(value);
    }
}

QString AmountToText(Amount amount, QChar ds)
{
    // Unsigned magnitude, so that INT64_MIN has one as well.
    const std::uint64_t magnitude = amount < 0 ? 0 - static_cast<std::uint64_t>(amount)
                                               : static_cast<std::uint64_t>(amount);
    QString text = amount < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / kUnitsPerRouble);
    const auto fraction = static_cast<unsigned>(magnitude % kUnitsPerRouble);
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QChar(u'0'));
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += ds + digits;
    }
    return text;
}

QString NormalizeAmount(const QString& text, QChar ds)
{
    QString result = QStringLiteral("0");
    if (text.size() <= kMaxTextLength) {
        QString compact = text;
        compact.remove(u' ');
        const QString r = NormalizeNumber(compact, ds);
        if (!r.isEmpty() && HoldsOnlyNumberCharacters(r, ds) && r.count(ds) <= 1
            && !HasMinusAfterFirst(r))
            result = r;
    }

    const qsizetype dsAt = result.indexOf(ds);
    if (dsAt < 0)
        result += ds + QStringLiteral("00");
    else if (result.size() - dsAt - 1 < 2)
        result += u'0';
    return result;
}

QString FormatRublesKopecks(const QString& text, QChar ds)
{
    const QString s = NormalizeAmount(text, ds);
    const qsizetype dsAt = s.indexOf(ds);
    QString rubles = s.left(dsAt);
    const QString kopecks = s.mid(dsAt + 1);
    if (rubles.size() > 3)
        rubles = GroupedByThree(rubles);

    const bool noKopecks = kopecks == u"0" || kopecks == u"00";
    const bool noRubles = rubles == u"0";
    QString label;
    if (!noRubles) {
        // Long figures get the short word so the label keeps its width.
        const bool shortWord = !noKopecks || rubles.size() >= 7;
        label = rubles + (shortWord ? QStringLiteral(" р.") : QStringLiteral(" руб."));
    }
    if (!noKopecks)
        label += u' ' + kopecks + (noRubles ? QStringLiteral(" коп.") : QStringLiteral(" к."));
    if (label.isEmpty())
        label = QStringLiteral("0 руб.");
    return label;
}

QString GroupThousands(const QString& text, QChar ds)
{
    const QString s = NormalizeAmount(text, ds);
    if (s.size() <= 3)
        return s;
    const qsizetype dsAt = s.indexOf(ds);
    return GroupedByThree(s.left(dsAt)) + s.mid(dsAt);
}
