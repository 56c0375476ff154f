// Money texts: reading balance figures and showing amounts, with "," and "." as the
// user's decimal separator.

#include "money/AmountScaling.h"
#include "money/Money.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <type_traits>

namespace {

// std::nullopt in the Amount column: parseAmount fails with a conversion error.
struct TextRow {
    // The user's decimal separator passed to every routine; the rows use "," or ".".
    char16_t ds;
    std::u16string input;
    // Expected normalizeNumber result: a fraction made only of zeros is dropped and trailing zeros
    // are trimmed, so "12,50" gives "12,5" and "1.000" gives "1".
    std::u16string normalizedNumber;
    // Expected valueToAmount(parseAmount(input)) in units of 1/10000, so "12,34" gives 123400;
    // texts such as "12a" or "12 345" are not errors and read as 0.
    std::optional<Amount> amount;
    // Expected normalizeAmount result: at least two decimals ("1234.5" gives "1234,50"), longer
    // fractions kept as written ("1234567,891"), and "0,00" for text that does not read as a
    // number.
    std::u16string normalizedAmount;
    // Expected formatRublesKopecks label; for example "100" gives "100 руб." and "12,34" gives "12
    // р. 34 к.".
    std::u16string label;
    // Expected groupThousands result: the normalized amount with spaces between groups of three
    // digits, e.g. "1234.5" gives "1 234,50".
    std::u16string grouped;
};

// gtest finds this overload by argument-dependent lookup, so a failing row is named by its
// separator and input instead of being dumped as raw bytes.
void PrintTo(const TextRow& row, std::ostream* os)
{
    *os << "DS '" << Utf8(std::u16string(1, row.ds)) << "' input \"" << Utf8(row.input) << '"';
}

// Lets the table write an expected parse failure as a named value in the optional amount column.
constexpr auto kConversionError = std::nullopt;

// Each row is checked against all five routines at once. The rows record what the routines give
// even where they differ from one another: "12 345" parses to 0, yet normalizeAmount gives
// "12345,00".
const TextRow kTextRows[] = {
    // Worked examples with ",".
    {u',', u"12,34", u"12,34", 123400, u"12,34", u"12 р. 34 к.", u"12,34"},
    {u',', u"1234.5", u"1234,5", 12345000, u"1234,50", u"1 234 р. 50 к.", u"1 234,50"},
    {u',', u"100", u"100", 1000000, u"100,00", u"100 руб.", u"100,00"},
    {u',', u"12,50", u"12,5", 125000, u"12,50", u"12 р. 50 к.", u"12,50"},
    {u',', u"1.000", u"1", 10000, u"1,00", u"1 руб.", u"1,00"},
    {u',', u"0,00", u"0", 0, u"0,00", u"0 руб.", u"0,00"},
    {u',', u"", u"", 0, u"0,00", u"0 руб.", u"0,00"},
    {u',', u"-5", u"-5", -50000, u"-5,00", u"-5 руб.", u"-5,00"},
    {u',', u"-100", u"-100", -1000000, u"-100,00", u"- 100 руб.", u"- 100,00"},
    {u',', u"5-", u"5-", kConversionError, u"0,00", u"0 руб.", u"0,00"},
    {u',', u"1,2,3", u"1,2,3", kConversionError, u"0,00", u"0 руб.", u"0,00"},
    {u',', u",5", u",5", 5000, u",50", u" р. 50 к.", u",50"},
    {u',', u",", u",", 0, u",0", u" руб.", u",0"},
    {u',', u".", u".", 0, u"0,00", u"0 руб.", u"0,00"},
    {u',', u"-", u"-", 0, u"0,00", u"0 руб.", u"0,00"},
    {u',', u"12 345", u"12 345", 0, u"12345,00", u"12 345 руб.", u"12 345,00"},
    {u',', u"12a", u"12a", 0, u"0,00", u"0 руб.", u"0,00"},
    {u',', u"0,05", u"0,05", 500, u"0,05", u" 05 коп.", u"0,05"},
    {u',', u"-0,5", u"-0,5", -5000, u"-0,50", u"-0 р. 50 к.", u"-0,50"},
    {u',', u"007", u"007", 70000, u"007,00", u"007 руб.", u"007,00"},
    {u',', u"99999", u"99999", 999990000, u"99999,00", u"99 999 руб.", u"99 999,00"},
    {u',', u"100000", u"100000", 1000000000, u"100000,00", u"100 000 р.", u"100 000,00"},
    {u',', u"1234567,891", u"1234567,891", 12345678910, u"1234567,891", u"1 234 567 р. 891 к.",
     u"1 234 567,891"},
    // Further edges with ",".
    {u',', u"1.2,3", u"1,2,3", kConversionError, u"0,00", u"0 руб.", u"0,00"},
    {u',', u",00", u"", 0, u"0,00", u"0 руб.", u"0,00"},
    {u',', u"-,5", u"-,5", -5000, u"-,50", u"- р. 50 к.", u"-,50"},
    {u',', u"--5", u"--5", kConversionError, u"0,00", u"0 руб.", u"0,00"},
    {u',', u"12\u00A0345", u"12\u00A0345", 0, u"0,00", u"0 руб.", u"0,00"},   // no-break space
    {u',', u" 12,3", u" 12,3", 0, u"12,30", u"12 р. 30 к.", u"12,30"},
    {u',', u"1\u0663", u"1\u0663", 0, u"0,00", u"0 руб.", u"0,00"},           // Arabic-Indic digit
    {u',', u"10,0,0", u"10,0", 100000, u"10,00", u"10 руб.", u"10,00"},  // zeros hide a separator
    {u',', u"-10000", u"-10000", -100000000, u"-10000,00", u"-10 000 р.", u"-10 000,00"},
    {u',', u"0,03125", u"0,03125", 312, u"0,03125", u" 03125 коп.", u"0,03125"},
    {u',', u"0,09375", u"0,09375", 938, u"0,09375", u" 09375 коп.", u"0,09375"},
    // "." as the user's separator: "," in the input is read as "." too.
    {u'.', u"12,34", u"12.34", 123400, u"12.34", u"12 р. 34 к.", u"12.34"},
    {u'.', u"1234.5", u"1234.5", 12345000, u"1234.50", u"1 234 р. 50 к.", u"1 234.50"},
    {u'.', u"1.000", u"1", 10000, u"1.00", u"1 руб.", u"1.00"},
    {u'.', u"1,2.3", u"1.2.3", kConversionError, u"0.00", u"0 руб.", u"0.00"},
    {u'.', u",", u",", 0, u"0.00", u"0 руб.", u"0.00"},    // a lone "," is not the separator
    {u'.', u".", u".", 0, u".0", u" руб.", u".0"},
    {u'.', u"12 345,5", u"12 345,5", 0, u"12345.50", u"12 345 р. 50 к.", u"12 345.50"},
};

class TextTable : public ::testing::TestWithParam<TextRow> {};

// Each column is checked with EXPECT, so one wrong routine does not hide the results of the others
// for the same row.
TEST_P(TextTable, EveryRoutineGivesTheExpectedText)
{
    const TextRow& row = GetParam();
    EXPECT_EQ(normalizeNumber(row.input, row.ds), row.normalizedNumber);
    if (row.amount) {
        // parseAmount yields a double, and valueToAmount scales it to 1/10000 units with rounding;
        // both steps are needed to compare against the integer column.
        EXPECT_EQ(valueToAmount(parseAmount(row.input, row.ds)), *row.amount);
    } else {
        // A row with no amount must throw ConversionError from parseAmount itself, before any
        // scaling.
        EXPECT_THROW(parseAmount(row.input, row.ds), ConversionError);
    }
    EXPECT_EQ(normalizeAmount(row.input, row.ds), row.normalizedAmount);
    EXPECT_EQ(formatRublesKopecks(row.input, row.ds), row.label);
    EXPECT_EQ(groupThousands(row.input, row.ds), row.grouped);
}

// Creates one test per table row under the Money prefix.
INSTANTIATE_TEST_SUITE_P(Money, TextTable, ::testing::ValuesIn(kTextRows));

// A row going the other way: from a stored Amount to the displayed text, then through the label
// and grouping routines.
struct DisplayRow {
    char16_t ds;
    Amount amount;
    // Expected amountToText result: trailing fractional zeros are dropped and so is an all-zero
    // fraction, so 120000 gives "12", 125000 gives "12,5" and 1 gives "0,0001".
    std::u16string text;
    std::u16string label;
    std::u16string grouped;
};

void PrintTo(const DisplayRow& row, std::ostream* os)
{
    *os << "DS '" << Utf8(std::u16string(1, row.ds)) << "' amount " << row.amount;
}

// Includes both ends of the Amount range; the minimum must come out as "-922337203685477,5808"
// even though its negation does not fit in an Amount.
const DisplayRow kDisplayRows[] = {
    {u',', 123400, u"12,34", u"12 р. 34 к.", u"12,34"},
    {u',', 120000, u"12", u"12 руб.", u"12,00"},
    {u',', 125000, u"12,5", u"12 р. 50 к.", u"12,50"},
    {u',', 5000, u"0,5", u" 50 коп.", u"0,50"},
    {u',', 1, u"0,0001", u" 0001 коп.", u"0,0001"},
    {u',', 0, u"0", u"0 руб.", u"0,00"},
    {u',', -25000, u"-2,5", u"-2 р. 50 к.", u"-2,50"},
    {u',', -1000000, u"-100", u"- 100 руб.", u"- 100,00"},
    {u',', -10000000, u"-1000", u"-1 000 руб.", u"-1 000,00"},
    {u',', -100000000, u"-10000", u"-10 000 р.", u"-10 000,00"},
    {u',', 1000000000, u"100000", u"100 000 р.", u"100 000,00"},
    {u',', 12345678901, u"1234567,8901", u"1 234 567 р. 8901 к.", u"1 234 567,8901"},
    {u',', -1, u"-0,0001", u"-0 р. 0001 к.", u"-0,0001"},
    {u',', 10010, u"1,001", u"1 р. 001 к.", u"1,001"},
    {u',', std::numeric_limits<Amount>::max(), u"922337203685477,5807",
     u"922 337 203 685 477 р. 5807 к.", u"922 337 203 685 477,5807"},
    {u',', std::numeric_limits<Amount>::min(), u"-922337203685477,5808",
     u"- 922 337 203 685 477 р. 5808 к.", u"- 922 337 203 685 477,5808"},
    {u'.', 123400, u"12.34", u"12 р. 34 к.", u"12.34"},
    {u'.', 5000, u"0.5", u" 50 коп.", u"0.50"},
    {u'.', -10000000, u"-1000", u"-1 000 руб.", u"-1 000.00"},
};

class DisplayTable : public ::testing::TestWithParam<DisplayRow> {};

// The label and grouping are fed the displayed text, not the amount, so they are checked on
// exactly what amountToText produces.
TEST_P(DisplayTable, AmountIsShownAsExpected)
{
    const DisplayRow& row = GetParam();
    const std::u16string text = amountToText(row.amount, row.ds);
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(formatRublesKopecks(text, row.ds), row.label);
    EXPECT_EQ(groupThousands(text, row.ds), row.grouped);
}

TEST_P(DisplayTable, ShownTextReadsBackAsTheSameAmount)
{
    const DisplayRow& row = GetParam();
    // Beyond 2^53 units a double cannot hold every amount; the read-back is then approximate.
    if (std::abs(static_cast<double>(row.amount)) > 0x1p53)
        GTEST_SKIP() << "not exact in a double";
    // Display, then read back: 125000 becomes "12,5", which parses to 12.5 and scales to 125000
    // again.
    EXPECT_EQ(valueToAmount(parseAmount(amountToText(row.amount, row.ds), row.ds)), row.amount);
    // The grouped text must read back too once its spaces are removed; a spaced figure such as "12
    // 345" reads as 0, and "- 100,00" has a space after the minus.
    std::u16string grouped = groupThousands(amountToText(row.amount, row.ds), row.ds);
    std::erase(grouped, u' ');
    EXPECT_EQ(valueToAmount(parseAmount(grouped, row.ds)), row.amount);
}

INSTANTIATE_TEST_SUITE_P(Money, DisplayTable, ::testing::ValuesIn(kDisplayRows));

TEST(ValueToAmount, RoundsTiesToEvenAndOtherValuesToNearest)
{
    EXPECT_EQ(valueToAmount(0.03125), 312);    // 312.5
    EXPECT_EQ(valueToAmount(0.09375), 938);    // 937.5
    EXPECT_EQ(valueToAmount(-0.03125), -312);
    EXPECT_EQ(valueToAmount(-0.09375), -938);
    // Near-ties decided by the exact product, not by a rounded one.
    EXPECT_EQ(valueToAmount(0.00005), 1);      // 0.50000000000000002396...
    EXPECT_EQ(valueToAmount(0.00015), 1);      // 1.49999999999999993...
    EXPECT_EQ(valueToAmount(12.34), 123400);   // 123399.99999999999857...
    // Negative zero scales to plain 0, and the smallest subnormal double rounds to 0 without an
    // error.
    EXPECT_EQ(valueToAmount(-0.0), 0);
    EXPECT_EQ(valueToAmount(5e-324), 0);
}

TEST(ValueToAmount, FailsOutsideTheAmountRange)
{
    // 922337203685477.5 and .625 are neighbouring doubles around 2^63 / 10000.
    EXPECT_EQ(valueToAmount(922337203685477.5), 9223372036854775000);
    EXPECT_EQ(valueToAmount(-922337203685477.5), -9223372036854775000);
    EXPECT_THROW(valueToAmount(922337203685477.625), InvalidOperationError);
    EXPECT_THROW(valueToAmount(-922337203685477.625), InvalidOperationError);
    // Huge, infinite and NaN values raise InvalidOperationError rather than returning a clamped
    // amount.
    EXPECT_THROW(valueToAmount(1e300), InvalidOperationError);
    EXPECT_THROW(valueToAmount(std::numeric_limits<double>::infinity()), InvalidOperationError);
    EXPECT_THROW(valueToAmount(-std::numeric_limits<double>::infinity()), InvalidOperationError);
    EXPECT_THROW(valueToAmount(std::numeric_limits<double>::quiet_NaN()), InvalidOperationError);
    // Twenty nines parse without error to about 1e20; it is the scaling to about 1e24 units that
    // fails, so the error type is InvalidOperationError.
    EXPECT_THROW(valueToAmount(parseAmount(std::u16string(20, u'9'), u',')), InvalidOperationError);
}

TEST(ValueToAmount, IntegerFormAgreesWithExtendedPrecision)
{
    // The comparison needs a long double with at least 63 significand bits; the skip text records
    // that valueToAmount uses the integer form otherwise.
    if (std::numeric_limits<long double>::digits < 63)
        GTEST_SKIP() << "valueToAmount uses the integer form itself here";
    std::vector<double> values;
    // ldexp(odd, -power) is odd / 2^power; times 10000 these land on or near exact halves, e.g. 1
    // / 2^5 = 0.03125 gives 312.5.
    for (int power = 1; power <= 20; ++power)          // ties and near-ties: odd multiples of 2^-power
        for (int odd = 1; odd < 400; odd += 2)
            values.push_back(std::ldexp(odd, -power));
    // A fixed seed yields the same 200000 values on every run, so a failure can be reproduced.
    std::mt19937_64 random(20240601);
    // Exponents from -40 to 52 give magnitudes from far below one unit up to about 4.5e15, whose
    // scaled value exceeds the Amount range, so both the throwing path and the returning path are
    // covered.
    std::uniform_int_distribution<int> exponent(-40, 52);
    std::uniform_real_distribution<double> fraction(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i)
        values.push_back(std::ldexp(fraction(random), exponent(random)));
    // The named edge values, each also negated; the comma operator pushes both.
    for (double v : {922337203685477.5, 922337203685477.625, 0.00005, 0.00015, 1e-300, 12.34})
        values.push_back(v), values.push_back(-v);

    for (double v : values) {
        // An exception leaves its optional empty, so the two methods must also agree on which
        // values fail.
        std::optional<Amount> extended, integer;
        try { extended = valueToAmount(v); } catch (const InvalidOperationError&) {}
        try { integer = money_detail::scaleToAmountExactly(v); } catch (const InvalidOperationError&) {}
        // ASSERT stops at the first disagreement and prints the value that caused it.
        ASSERT_EQ(extended, integer) << "value " << v;
    }
    // NaN must fail in the integer form itself as well.
    EXPECT_THROW(money_detail::scaleToAmountExactly(std::nan("")), InvalidOperationError);
}

TEST(ParseAmount, ReadsTheNearestDouble)
{
    EXPECT_EQ(parseAmount(u"12,34", u','), 12.34);
    EXPECT_EQ(parseAmount(u"0.1", u','), 0.1);
    EXPECT_EQ(parseAmount(u"-0,3", u','), -0.3);
    // 2^53 + 1 is not a double; its two neighbours are equally near, and the even one, 2^53, is
    // chosen.
    EXPECT_EQ(parseAmount(u"9007199254740993", u','), 9007199254740992.0);  // 2^53 + 1
    // The sign of negative zero survives parsing, although it scales to 0.
    EXPECT_TRUE(std::signbit(parseAmount(u"-0", u',')));
}

TEST(ParseAmount, ConversionErrorIsNotAnInvalidOperation)
{
    // Neither error type derives from the other, so a handler for one never catches the other.
    static_assert(!std::is_base_of_v<ConversionError, InvalidOperationError>);
    static_assert(!std::is_base_of_v<InvalidOperationError, ConversionError>);
    try {
        parseAmount(u"5-", u',');
        FAIL() << "no error";
    } catch (const InvalidOperationError&) {
        FAIL() << "wrong error type";
    } catch (const ConversionError& error) {
        // The message must contain the offending text.
        EXPECT_NE(std::string(error.what()).find("5-"), std::string::npos) << error.what();
    }
}

TEST(LongTexts, MoreThan255CharactersAreNotANumber)
{
    // 255 characters is the longest text that is still read as a number; 255 ones is about
    // 1.1e254.
    const std::u16string longest(255, u'1');
    EXPECT_GT(parseAmount(longest, u','), 1e250);
    EXPECT_EQ(normalizeAmount(longest, u','), longest + u",00");

    // These would be read (or fail) at 255 characters; one more makes them "not a number".
    const std::u16string digits(256, u'1');
    // At 255 characters this throws, as the check after the loop shows; at 256 it must not throw.
    const std::u16string malformed = std::u16string(254, u'0') + u"5-";
    // Cut to 255 characters this normalizes to "12,345"; at 256 it gives "0,00".
    const std::u16string spaced = std::u16string(250, u' ') + u"12,345";
    // Cut to 255 characters the all-zero fraction is dropped and it normalizes to "1".
    const std::u16string trailingZeros = u"1," + std::u16string(254, u'0');
    for (const std::u16string& text : {digits, malformed, spaced, trailingZeros}) {
        // Each text must be exactly one character over the limit.
        ASSERT_EQ(text.size(), 256u);
        // Over the limit no routine reports an error: parse gives 0, normalizeNumber returns the
        // text unchanged and the others show zero.
        EXPECT_EQ(parseAmount(text, u','), 0.0);
        EXPECT_EQ(normalizeNumber(text, u','), text);
        EXPECT_EQ(normalizeAmount(text, u','), u"0,00");
        EXPECT_EQ(formatRublesKopecks(text, u','), u"0 руб.");
        EXPECT_EQ(groupThousands(text, u','), u"0,00");
    }
    EXPECT_THROW(parseAmount(malformed.substr(1), u','), ConversionError);
    EXPECT_EQ(normalizeAmount(spaced.substr(1), u','), u"12,345");
    EXPECT_EQ(normalizeNumber(trailingZeros.substr(0, 255), u','), u"1");
}

// What the balance history keeps: whole kopecks, halves away from zero, no overflow at the ends.
TEST(Kopecks, OfAmounts)
{
    // A kopeck is 100 units, and halves round away from zero: 1234550 gives 12346 and -1234550
    // gives -12346. At the ends, INT64_MAX - 57 ends in 50 units and rounds up to INT64_MAX / 100,
    // while INT64_MIN ends in -08 and rounds to INT64_MIN / 100, so neither overflows.
    for (const auto& [amount, kopecks] : std::vector<std::pair<Amount, std::int64_t>>{
             {0, 0}, {1234500, 12345}, {1234549, 12345}, {1234550, 12346}, {-1234549, -12345}, {-1234550, -12346},
             {49, 0}, {50, 1}, {-50, -1}, {INT64_MAX, INT64_MAX / 100}, {INT64_MIN, INT64_MIN / 100}, {INT64_MAX - 7 - 50, INT64_MAX / 100}})
        EXPECT_EQ(kopecksOf(amount), kopecks) << amount;
}

} // namespace
