// Money texts: reading balance figures and showing amounts, with "," and "." as the
// user's decimal separator.

#include "money/AmountScaling.h"
#include "money/Money.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <type_traits>

namespace {

// std::nullopt in the Amount column: ParseAmount fails with a conversion error.
struct TextRow {
    QChar ds;
    QString input;
    QString normalizedNumber;
    std::optional<Amount> amount;
    QString normalizedAmount;
    QString label;
    QString grouped;
};

void PrintTo(const TextRow& row, std::ostream* os)
{
    *os << "DS '" << QString(row.ds).toStdString() << "' input \"" << row.input.toStdString() << '"';
}

constexpr auto kConversionError = std::nullopt;

const TextRow kTextRows[] = {
    // Worked examples with ",".
    {u',', "12,34", "12,34", 123400, "12,34", "12 р. 34 к.", "12,34"},
    {u',', "1234.5", "1234,5", 12345000, "1234,50", "1 234 р. 50 к.", "1 234,50"},
    {u',', "100", "100", 1000000, "100,00", "100 руб.", "100,00"},
    {u',', "12,50", "12,5", 125000, "12,50", "12 р. 50 к.", "12,50"},
    {u',', "1.000", "1", 10000, "1,00", "1 руб.", "1,00"},
    {u',', "0,00", "0", 0, "0,00", "0 руб.", "0,00"},
    {u',', "", "", 0, "0,00", "0 руб.", "0,00"},
    {u',', "-5", "-5", -50000, "-5,00", "-5 руб.", "-5,00"},
    {u',', "-100", "-100", -1000000, "-100,00", "- 100 руб.", "- 100,00"},
    {u',', "5-", "5-", kConversionError, "0,00", "0 руб.", "0,00"},
    {u',', "1,2,3", "1,2,3", kConversionError, "0,00", "0 руб.", "0,00"},
    {u',', ",5", ",5", 5000, ",50", " р. 50 к.", ",50"},
    {u',', ",", ",", 0, ",0", " руб.", ",0"},
    {u',', ".", ".", 0, "0,00", "0 руб.", "0,00"},
    {u',', "-", "-", 0, "0,00", "0 руб.", "0,00"},
    {u',', "12 345", "12 345", 0, "12345,00", "12 345 руб.", "12 345,00"},
    {u',', "12a", "12a", 0, "0,00", "0 руб.", "0,00"},
    {u',', "0,05", "0,05", 500, "0,05", " 05 коп.", "0,05"},
    {u',', "-0,5", "-0,5", -5000, "-0,50", "-0 р. 50 к.", "-0,50"},
    {u',', "007", "007", 70000, "007,00", "007 руб.", "007,00"},
    {u',', "99999", "99999", 999990000, "99999,00", "99 999 руб.", "99 999,00"},
    {u',', "100000", "100000", 1000000000, "100000,00", "100 000 р.", "100 000,00"},
    {u',', "1234567,891", "1234567,891", 12345678910, "1234567,891", "1 234 567 р. 891 к.",
     "1 234 567,891"},
    // Further edges with ",".
    {u',', "1.2,3", "1,2,3", kConversionError, "0,00", "0 руб.", "0,00"},
    {u',', ",00", "", 0, "0,00", "0 руб.", "0,00"},
    {u',', "-,5", "-,5", -5000, "-,50", "- р. 50 к.", "-,50"},
    {u',', "--5", "--5", kConversionError, "0,00", "0 руб.", "0,00"},
    {u',', "12\u00A0345", "12\u00A0345", 0, "0,00", "0 руб.", "0,00"},   // no-break space
    {u',', " 12,3", " 12,3", 0, "12,30", "12 р. 30 к.", "12,30"},
    {u',', "1\u0663", "1\u0663", 0, "0,00", "0 руб.", "0,00"},           // Arabic-Indic digit
    {u',', "10,0,0", "10,0", 100000, "10,00", "10 руб.", "10,00"},  // zeros hide a separator
    {u',', "-10000", "-10000", -100000000, "-10000,00", "-10 000 р.", "-10 000,00"},
    {u',', "0,03125", "0,03125", 312, "0,03125", " 03125 коп.", "0,03125"},
    {u',', "0,09375", "0,09375", 938, "0,09375", " 09375 коп.", "0,09375"},
    // "." as the user's separator: "," in the input is read as "." too.
    {u'.', "12,34", "12.34", 123400, "12.34", "12 р. 34 к.", "12.34"},
    {u'.', "1234.5", "1234.5", 12345000, "1234.50", "1 234 р. 50 к.", "1 234.50"},
    {u'.', "1.000", "1", 10000, "1.00", "1 руб.", "1.00"},
    {u'.', "1,2.3", "1.2.3", kConversionError, "0.00", "0 руб.", "0.00"},
    {u'.', ",", ",", 0, "0.00", "0 руб.", "0.00"},    // a lone "," is not the separator
    {u'.', ".", ".", 0, ".0", " руб.", ".0"},
    {u'.', "12 345,5", "12 345,5", 0, "12345.50", "12 345 р. 50 к.", "12 345.50"},
};

class TextTable : public ::testing::TestWithParam<TextRow> {};

TEST_P(TextTable, EveryRoutineGivesTheExpectedText)
{
    const TextRow& row = GetParam();
    EXPECT_EQ(NormalizeNumber(row.input, row.ds), row.normalizedNumber);
    if (row.amount) {
        EXPECT_EQ(ValueToAmount(ParseAmount(row.input, row.ds)), *row.amount);
    } else {
        EXPECT_THROW(ParseAmount(row.input, row.ds), ConversionError);
    }
    EXPECT_EQ(NormalizeAmount(row.input, row.ds), row.normalizedAmount);
    EXPECT_EQ(FormatRublesKopecks(row.input, row.ds), row.label);
    EXPECT_EQ(GroupThousands(row.input, row.ds), row.grouped);
}

INSTANTIATE_TEST_SUITE_P(Money, TextTable, ::testing::ValuesIn(kTextRows));

struct DisplayRow {
    QChar ds;
    Amount amount;
    QString text;
    QString label;
    QString grouped;
};

void PrintTo(const DisplayRow& row, std::ostream* os)
{
    *os << "DS '" << QString(row.ds).toStdString() << "' amount " << row.amount;
}

const DisplayRow kDisplayRows[] = {
    {u',', 123400, "12,34", "12 р. 34 к.", "12,34"},
    {u',', 120000, "12", "12 руб.", "12,00"},
    {u',', 125000, "12,5", "12 р. 50 к.", "12,50"},
    {u',', 5000, "0,5", " 50 коп.", "0,50"},
    {u',', 1, "0,0001", " 0001 коп.", "0,0001"},
    {u',', 0, "0", "0 руб.", "0,00"},
    {u',', -25000, "-2,5", "-2 р. 50 к.", "-2,50"},
    {u',', -1000000, "-100", "- 100 руб.", "- 100,00"},
    {u',', -10000000, "-1000", "-1 000 руб.", "-1 000,00"},
    {u',', -100000000, "-10000", "-10 000 р.", "-10 000,00"},
    {u',', 1000000000, "100000", "100 000 р.", "100 000,00"},
    {u',', 12345678901, "1234567,8901", "1 234 567 р. 8901 к.", "1 234 567,8901"},
    {u',', -1, "-0,0001", "-0 р. 0001 к.", "-0,0001"},
    {u',', 10010, "1,001", "1 р. 001 к.", "1,001"},
    {u',', std::numeric_limits<Amount>::max(), "922337203685477,5807",
     "922 337 203 685 477 р. 5807 к.", "922 337 203 685 477,5807"},
    {u',', std::numeric_limits<Amount>::min(), "-922337203685477,5808",
     "- 922 337 203 685 477 р. 5808 к.", "- 922 337 203 685 477,5808"},
    {u'.', 123400, "12.34", "12 р. 34 к.", "12.34"},
    {u'.', 5000, "0.5", " 50 коп.", "0.50"},
    {u'.', -10000000, "-1000", "-1 000 руб.", "-1 000.00"},
};

class DisplayTable : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(DisplayTable, AmountIsShownAsExpected)
{
    const DisplayRow& row = GetParam();
    const QString text = AmountToText(row.amount, row.ds);
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(FormatRublesKopecks(text, row.ds), row.label);
    EXPECT_EQ(GroupThousands(text, row.ds), row.grouped);
}

TEST_P(DisplayTable, ShownTextReadsBackAsTheSameAmount)
{
    const DisplayRow& row = GetParam();
    // Beyond 2^53 units a double cannot hold every amount; the read-back is then approximate.
    if (std::abs(static_cast<double>(row.amount)) > 0x1p53)
        GTEST_SKIP() << "not exact in a double";
    EXPECT_EQ(ValueToAmount(ParseAmount(AmountToText(row.amount, row.ds), row.ds)), row.amount);
    EXPECT_EQ(ValueToAmount(ParseAmount(GroupThousands(AmountToText(row.amount, row.ds), row.ds)
                                            .remove(u' '),
                                        row.ds)),
              row.amount);
}

INSTANTIATE_TEST_SUITE_P(Money, DisplayTable, ::testing::ValuesIn(kDisplayRows));

TEST(ValueToAmount, RoundsTiesToEvenAndOtherValuesToNearest)
{
    EXPECT_EQ(ValueToAmount(0.03125), 312);    // 312.5
    EXPECT_EQ(ValueToAmount(0.09375), 938);    // 937.5
    EXPECT_EQ(ValueToAmount(-0.03125), -312);
    EXPECT_EQ(ValueToAmount(-0.09375), -938);
    // Near-ties decided by the exact product, not by a rounded one.
    EXPECT_EQ(ValueToAmount(0.00005), 1);      // 0.50000000000000002396...
    EXPECT_EQ(ValueToAmount(0.00015), 1);      // 1.49999999999999993...
    EXPECT_EQ(ValueToAmount(12.34), 123400);   // 123399.99999999999857...
    EXPECT_EQ(ValueToAmount(-0.0), 0);
    EXPECT_EQ(ValueToAmount(5e-324), 0);
}

TEST(ValueToAmount, FailsOutsideTheAmountRange)
{
    // 922337203685477.5 and .625 are neighbouring doubles around 2^63 / 10000.
    EXPECT_EQ(ValueToAmount(922337203685477.5), 9223372036854775000);
    EXPECT_EQ(ValueToAmount(-922337203685477.5), -9223372036854775000);
    EXPECT_THROW(ValueToAmount(922337203685477.625), InvalidOperationError);
    EXPECT_THROW(ValueToAmount(-922337203685477.625), InvalidOperationError);
    EXPECT_THROW(ValueToAmount(1e300), InvalidOperationError);
    EXPECT_THROW(ValueToAmount(std::numeric_limits<double>::infinity()), InvalidOperationError);
    EXPECT_THROW(ValueToAmount(-std::numeric_limits<double>::infinity()), InvalidOperationError);
    EXPECT_THROW(ValueToAmount(std::numeric_limits<double>::quiet_NaN()), InvalidOperationError);
    EXPECT_THROW(ValueToAmount(ParseAmount(QString(20, u'9'), u',')), InvalidOperationError);
}

TEST(ValueToAmount, IntegerFormAgreesWithExtendedPrecision)
{
    if (std::numeric_limits<long double>::digits < 63)
        GTEST_SKIP() << "ValueToAmount uses the integer form itself here";
    std::vector<double> values;
    for (int power = 1; power <= 20; ++power)          // ties and near-ties: odd multiples of 2^-power
        for (int odd = 1; odd < 400; odd += 2)
            values.push_back(std::ldexp(odd, -power));
    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<int> exponent(-40, 52);
    std::uniform_real_distribution<double> fraction(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i)
        values.push_back(std::ldexp(fraction(random), exponent(random)));
    for (double v : {922337203685477.5, 922337203685477.625, 0.00005, 0.00015, 1e-300, 12.34})
        values.push_back(v), values.push_back(-v);

    for (double v : values) {
        std::optional<Amount> extended, integer;
        try { extended = ValueToAmount(v); } catch (const InvalidOperationError&) {}
        try { integer = money_detail::ScaleToAmountExactly(v); } catch (const InvalidOperationError&) {}
        ASSERT_EQ(extended, integer) << "value " << v;
    }
    EXPECT_THROW(money_detail::ScaleToAmountExactly(std::nan("")), InvalidOperationError);
}

TEST(ParseAmount, ReadsTheNearestDouble)
{
    EXPECT_EQ(ParseAmount("12,34", u','), 12.34);
    EXPECT_EQ(ParseAmount("0.1", u','), 0.1);
    EXPECT_EQ(ParseAmount("-0,3", u','), -0.3);
    EXPECT_EQ(ParseAmount("9007199254740993", u','), 9007199254740992.0);  // 2^53 + 1
    EXPECT_TRUE(std::signbit(ParseAmount("-0", u',')));
}

TEST(ParseAmount, ConversionErrorIsNotAnInvalidOperation)
{
    static_assert(!std::is_base_of_v<ConversionError, InvalidOperationError>);
    static_assert(!std::is_base_of_v<InvalidOperationError, ConversionError>);
    try {
        ParseAmount("5-", u',');
        FAIL() << "no error";
    } catch (const InvalidOperationError&) {
        FAIL() << "wrong error type";
    } catch (const ConversionError& error) {
        EXPECT_NE(std::string(error.what()).find("5-"), std::string::npos) << error.what();
    }
}

TEST(LongTexts, MoreThan255CharactersAreNotANumber)
{
    const QString longest = QString(255, u'1');
    EXPECT_GT(ParseAmount(longest, u','), 1e250);
    EXPECT_EQ(NormalizeAmount(longest, u','), longest + ",00");

    // These would be read (or fail) at 255 characters; one more makes them "not a number".
    const QString digits = QString(256, u'1');
    const QString malformed = QString(254, u'0') + "5-";
    const QString spaced = QString(250, u' ') + "12,345";
    const QString trailingZeros = "1," + QString(254, u'0');
    for (const QString& text : {digits, malformed, spaced, trailingZeros}) {
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(ParseAmount(text, u','), 0.0);
        EXPECT_EQ(NormalizeNumber(text, u','), text);
        EXPECT_EQ(NormalizeAmount(text, u','), "0,00");
        EXPECT_EQ(FormatRublesKopecks(text, u','), "0 руб.");
        EXPECT_EQ(GroupThousands(text, u','), "0,00");
    }
    EXPECT_THROW(ParseAmount(malformed.mid(1), u','), ConversionError);
    EXPECT_EQ(NormalizeAmount(spaced.mid(1), u','), "12,345");
    EXPECT_EQ(NormalizeNumber(trailingZeros.chopped(1), u','), "1");
}

// The user's separator comes from the regional settings, read once per process: each
// locale is checked in a fresh run of this test program.
TEST(UserDecimalSeparator, FollowsTheRegionalSettings)
{
    const QString expected = qEnvironmentVariable("SALDOMON_EXPECTED_DS");
    if (!expected.isEmpty()) {
        EXPECT_EQ(UserDecimalSeparator(), expected.front());
        return;
    }
    const std::pair<const char*, const char*> cases[] = {
        {"ru_RU.UTF-8", ","}, {"de_DE.UTF-8", ","}, {"en_US.UTF-8", "."}, {"C", "."}};
    for (const auto& [locale, separator] : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", locale);
        environment.insert("SALDOMON_EXPECTED_DS", separator);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=UserDecimalSeparator.FollowsTheRegionalSettings"});
        ASSERT_TRUE(child.waitForFinished(60000)) << locale;
        EXPECT_EQ(child.exitCode(), 0) << locale << "\n" << child.readAll().toStdString();
    }
}

} // namespace
