/*
 * Converts between texts, doubles and fixed-point amounts in 1/10000 rouble, and formats amounts
 * for display. normalizeNumber maps both "," and "." to the caller's decimal separator and drops
 * trailing fractional zeros. parseAmount and normalizeAmount both start from it, then check the
 * result with holdsOnlyNumberCharacters and hasMinusAfterFirst. valueToAmount scales a double by
 * 10000 exactly, rounding ties to even, either in long double or through scaleToAmountExactly.
 * formatRublesKopecks and groupThousands build on normalizeAmount's fixed form, which has at least
 * two fraction digits.
 */
#include "money/Money.h"
#include "money/AmountScaling.h"

#include "text/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Longer texts cannot be a balance figure; they are read as "not a number".
constexpr std::size_t kMaxTextLength = 255;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool contains(std::u16string_view text, char16_t c) { return text.find(c) != std::u16string_view::npos; }

bool endsWith(std::u16string_view text, char16_t c) { return !text.empty() && text.back() == c; }

// Digits, DS, and "-" in a text longer than one character: the characters a number may hold.
bool holdsOnlyNumberCharacters(std::u16string_view text, char16_t ds)
{
    const bool minusAllowed = text.size() > 1;
    for (char16_t c : text) {
        if (!isDigit(c) && c != ds && !(c == u'-' && minusAllowed))
            return false;
    }
    return true;
}

bool hasMinusAfterFirst(std::u16string_view text)
{
    return text.size() > 1 && text.find(u'-', 1) != std::u16string_view::npos;
}

// Groups of three from the right joined by a space; a leading "-" counts as a character.
std::u16string groupedByThree(std::u16string_view part)
{
    // Builds the text backwards and puts a space before every fourth, seventh and later third
    // character from the right: "1234567" gives "1 234 567", and "-123" gives "- 123".
    std::u16string reversed;
    const std::size_t n = part.size();
    for (std::size_t count = 1; count <= n; ++count) {
        if (count > 1 && (count - 1) % 3 == 0)
            reversed += u' ';
        reversed += part[n - count];
    }
    return std::u16string(reversed.rbegin(), reversed.rend());
}

[[noreturn]] void throwOutOfRange()
{
    throw InvalidOperationError("the amount is out of range");
}

} // namespace

std::u16string normalizeNumber(std::u16string_view text, char16_t ds)
{
    // Empty and over-long texts, and any text with a foreign character, come back unchanged. In a
    // one-character text only a digit passes, so "," alone is returned as it is.
    if (text.empty() || text.size() > kMaxTextLength)
        return std::u16string(text);

    const bool signsAllowed = text.size() > 1;
    std::u16string result;
    result.reserve(text.size());
    for (char16_t c : text) {
        if (isDigit(c))
            result += c;
        else if (signsAllowed && (c == u',' || c == u'.'))
            result += ds;
        else if (signsAllowed && c == u'-')
            result += c;
        else
            return std::u16string(text);
    }

    // Trailing zeros are dropped only after a separator: with "," as separator, "1.500" gives
    // "1,5" and "1.00" gives "1", while "100" stays.
    if (contains(result, ds)) {
        while (endsWith(result, u'0'))
            result.pop_back();
        if (endsWith(result, ds))
            result.pop_back();
    }
    return result;
}

double parseAmount(std::u16string_view text, char16_t ds)
{
    if (text.size() > kMaxTextLength)
        return 0;
    const std::u16string t = normalizeNumber(text, ds);
    // Text that is no number at all reads as 0; text made of number characters but shaped wrongly,
    // such as "1.2.3" or "1-2", throws instead.
    if (t.empty() || !holdsOnlyNumberCharacters(t, ds))
        return 0;
    if (hasMinusAfterFirst(t) || std::count(t.begin(), t.end(), ds) > 1)
        throw ConversionError("\"" + text::toUtf8(text) + "\" is not a valid number");

    // Only digits, at most one DS and a leading "-" remain; spell it for from_chars,
    // which reads independently of the C locale and rounds correctly.
    const bool negative = t.front() == u'-';
    const std::u16string_view unsignedPart = std::u16string_view(t).substr(negative ? 1 : 0);
    const std::size_t dsAt = unsignedPart.find(ds);
    const std::u16string_view wholes = unsignedPart.substr(0, dsAt);
    const std::u16string_view fraction =
        dsAt == std::u16string_view::npos ? std::u16string_view() : unsignedPart.substr(dsAt + 1);

    // The number is rebuilt with "." and gets a "0" for missing wholes, so ",5" is read as "0.5";
    // the check above leaves only ASCII digits for toLatin1.
    std::string plain = negative ? "-" : "";
    plain += wholes.empty() ? std::string("0") : text::toLatin1(wholes);
    if (!fraction.empty())
        plain += "." + text::toLatin1(fraction);

    double value = 0;
    std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return value;
}

Amount money_detail::scaleToAmountExactly(double value)
{
    if (!std::isfinite(value))
        throwOutOfRange();
    if (value == 0)
        return 0;

    // value = mantissa * 2^(exponent - 53) with |mantissa| < 2^53, and
    // 10000 = 625 * 2^4, so value * 10000 = mantissa * 625 * 2^(exponent - 49)
    // where |mantissa * 625| < 2^63.
    int exponent = 0;
    // frexp gives a fraction of magnitude in [0.5, 1), which becomes an exact integer when scaled
    // by 2^53. For 1.5 this gives fraction 0.75, exponent 1, mantissa 3·2^51, magnitude 3·2^51·625
    // and shift -48.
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
            throwOutOfRange();
        scaled = magnitude << shift;
    } else if (-shift < 64) {
        // Shifting out drop bits rounds half to even. For 1.5 the 48 dropped bits are zero and
        // 3·8·625 = 15000 remains.
        const int drop = -shift;
        const std::uint64_t half = std::uint64_t(1) << (drop - 1);
        const std::uint64_t rest = magnitude & ((half << 1) - 1);
        scaled = magnitude >> drop;
        if (rest > half || (rest == half && (scaled & 1)))
            ++scaled;
    } // else |value * 10000| < 1/2: zero
    return negative ? -static_cast<Amount>(scaled) : static_cast<Amount>(scaled);
}

Amount amountDifference(Amount later, Amount earlier)
{
    Amount difference = 0;
    // __builtin_sub_overflow is a GCC/Clang builtin that stores the wrapped result and reports
    // whether it overflowed.
    if (__builtin_sub_overflow(later, earlier, &difference))
        throw std::overflow_error("the difference of two amounts does not fit an amount");
    return difference;
}

Amount valueToAmount(double value)
{
    // The branch is chosen at compile time; where long double lacks a 64-bit mantissa, the
    // integer-only form does the work.
    if constexpr (std::numeric_limits<long double>::digits >= 63) {
        // A double has 53 significant bits and 10000 needs 10 more (625 * 2^4), so
        // with a 64-bit mantissa the product is exact before it is rounded.
        const long double product = static_cast<long double>(value) * 10000.0L;
        if (!(product >= -0x1p63L && product < 0x1p63L)) // NaN fails here too
            throwOutOfRange();
        // Rounds half to even by hand, independent of the current rounding mode: a product of 2.5
        // floors to 2 with 0.5 above and stays 2, while 3.5 goes to 4.
        long double rounded = std::floor(product);
        const long double above = product - rounded;
        if (above > 0.5L || (above == 0.5L && std::fmod(rounded, 2.0L) != 0))
            rounded += 1;
        return static_cast<Amount>(rounded);
    } else {
        return money_detail::scaleToAmountExactly(value);
    }
}

std::u16string amountToText(Amount amount, char16_t ds)
{
    // Unsigned magnitude, so that INT64_MIN has one as well.
    const std::uint64_t magnitude = amount < 0 ? 0 - static_cast<std::uint64_t>(amount)
                                               : static_cast<std::uint64_t>(amount);
    std::u16string text = amount < 0 ? u"-" : u"";
    // With 10000 units per rouble, the fraction is padded to four digits and stripped of trailing
    // zeros. So 12300 units give "1" and "23", written "1,23" with "," as separator.
    text += text::fromLatin1(std::to_string(magnitude / kUnitsPerRouble));
    const auto fraction = static_cast<unsigned>(magnitude % kUnitsPerRouble);
    if (fraction != 0) {
        std::u16string digits = text::fromLatin1(std::to_string(fraction));
        digits.insert(0, 4 - digits.size(), u'0');
        while (endsWith(digits, u'0'))
            digits.pop_back();
        text += ds;
        text += digits;
    }
    return text;
}

std::u16string normalizeAmount(std::u16string_view text, char16_t ds)
{
    std::u16string result = u"0";
    // Spaces are removed first, so "1 234.5" is read as "1234,5"; any invalid text gives "0".
    if (text.size() <= kMaxTextLength) {
        std::u16string compact(text);
        std::erase(compact, u' ');
        const std::u16string r = normalizeNumber(compact, ds);
        if (!r.empty() && holdsOnlyNumberCharacters(r, ds) && std::count(r.begin(), r.end(), ds) <= 1
            && !hasMinusAfterFirst(r))
            result = r;
    }

    // The fraction is padded to at least two digits: "7" gives "7,00" and "1234,5" gives
    // "1234,50"; longer fractions stay as they are.
    const std::size_t dsAt = result.find(ds);
    if (dsAt == std::u16string::npos) {
        result += ds;
        result += u"00";
    } else if (result.size() - dsAt - 1 < 2) {
        result += u'0';
    }
    return result;
}

std::u16string formatRublesKopecks(std::u16string_view text, char16_t ds)
{
    const std::u16string s = normalizeAmount(text, ds);
    const std::size_t dsAt = s.find(ds);
    std::u16string rubles = s.substr(0, dsAt);
    const std::u16string kopecks = s.substr(dsAt + 1);
    // Grouping adds spaces to the length, so the width check below already sees 7 characters for
    // "100 000".
    if (rubles.size() > 3)
        rubles = groupedByThree(rubles);

    // With zero kopecks the kopeck part is left out, and short figures then take the long word.
    // "5" gives "5 руб.", while "1234.5" gives "1 234 р. 50 к.".
    const bool noKopecks = kopecks == u"0" || kopecks == u"00";
    const bool noRubles = rubles == u"0";
    std::u16string label;
    if (!noRubles) {
        // Long figures get the short word so the label keeps its width.
        const bool shortWord = !noKopecks || rubles.size() >= 7;
        label = rubles + (shortWord ? u" р." : u" руб.");
    }
    if (!noKopecks)
        label += u' ' + kopecks + (noRubles ? u" коп." : u" к.");
    // Text with neither rubles nor kopecks, such as "0" or an invalid text, gets a fixed zero
    // label.
    if (label.empty())
        label = u"0 руб.";
    return label;
}

std::u16string groupThousands(std::u16string_view text, char16_t ds)
{
    const std::u16string s = normalizeAmount(text, ds);
    if (s.size() <= 3)
        return s;
    const std::size_t dsAt = s.find(ds);
    // Only the whole part is grouped; the separator and fraction follow unchanged, so "12345"
    // gives "12 345,00".
    return groupedByThree(std::u16string_view(s).substr(0, dsAt)) + s.substr(dsAt);
}
