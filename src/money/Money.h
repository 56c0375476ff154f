#pragma once
// Money texts: the balance figure read from the portal page becomes an Amount, and
// Amounts become the texts shown in the label, status line, tray hint and notices.
// Every routine takes the decimal separator explicitly; callers pass the user's
// (Locale::decimalSeparator()). None of them keeps state. Lengths are counted in UTF-16
// code units.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// A money value in 1/10000 rouble.
using Amount = std::int64_t;
constexpr Amount kUnitsPerRouble = 10000;

// The amount in whole kopecks, to the nearest one (halves away from zero): what the
// balance history keeps.
constexpr std::int64_t kopecksOf(Amount amount)
{
    constexpr Amount kUnitsPerKopeck = kUnitsPerRouble / 100;
    const Amount rest = amount % kUnitsPerKopeck; // no sum that could overflow
    return amount / kUnitsPerKopeck + (rest >= kUnitsPerKopeck / 2) - (rest <= -kUnitsPerKopeck / 2);
}

// later - earlier, exactly. Only two amounts at opposite ends of the range have a
// difference that does not fit an Amount: that raises std::overflow_error.
Amount amountDifference(Amount later, Amount earlier);

// Raised by parseAmount for a malformed number ("5-", "1,2,3").
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by valueToAmount when the product does not fit an Amount.
class InvalidOperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The figure with "," and "." as ds and trailing fraction zeros (and a bare ds) dropped;
// the text as it is when it holds anything else, is empty or is longer than 255 characters.
std::u16string normalizeNumber(std::u16string_view text, char16_t ds);
// The number the text stands for; 0 for a text that is not a number. Raises
// ConversionError for a malformed one.
double parseAmount(std::u16string_view text, char16_t ds);
// value * 10000 rounded to the nearest Amount, ties to even. Raises InvalidOperationError
// outside the Amount range.
Amount valueToAmount(double value);
// The shortest text of the amount: "12,34", "12", "-0,0001".
std::u16string amountToText(Amount amount, char16_t ds);
// The figure with at least two fraction digits ("12,50", "100,00"); "0,00" for a text that
// is not a number.
std::u16string normalizeAmount(std::u16string_view text, char16_t ds);
// The label's text: "12 р. 34 к.", "100 руб.", " 05 коп.".
std::u16string formatRublesKopecks(std::u16string_view text, char16_t ds);
// The figure with its roubles grouped by three: "1 234,50".
std::u16string groupThousands(std::u16string_view text, char16_t ds);
