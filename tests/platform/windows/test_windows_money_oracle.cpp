// Amounts as texts (src/money) against Windows' currency-to-text conversion VarBstrFromCy,
// which showed the program's amounts on Windows: the same shortest text, with the
// Russian locale's "," and the US locale's ".".

#include "money/Money.h"

#include "WindowsTestSupport.h"

#include <oleauto.h>

#include <limits>
#include <random>

using namespace windows_test;

namespace {

const LCID kRussian = MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), SORT_DEFAULT);
const LCID kUnitedStates = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// CY holds a 64-bit integer scaled by 10000, and the Amount is stored into it unchanged, so each
// Amount unit is one ten-thousandth of a CY unit. Windows' text for that currency value is what
// amountToText must reproduce.
std::u16string windowsText(Amount amount, LCID locale)
{
    CY currency {};
    currency.int64 = amount;
    BSTR text = nullptr;
    const HRESULT result = ::VarBstrFromCy(currency, locale, 0, &text);
    // A failed conversion is recorded here; the marker text returned below keeps the caller from
    // reading a null BSTR.
    EXPECT_EQ(result, S_OK) << "amount " << amount;
    if (FAILED(result) || !text)
        return u"<failed>";
    // SysStringLen counts UTF-16 units without the terminator. The text is copied before
    // SysFreeString releases the BSTR.
    std::u16string converted(reinterpret_cast<const char16_t*>(text), ::SysStringLen(text));
    ::SysFreeString(text);
    return converted;
}

// Zero, single units, values whose fraction ends in zeros, both signs, and the ends of the range,
// min() included, whose negation does not fit in an Amount.
const Amount kTable[] = {
    0, 1, -1, 9, 10, 99, 100, 1000, 5000, 9999, 10000, -10000, 10001, 10010, 10100, 11000,
    120000, 123400, 125000, -25000, 1000000, -1000000, 10000000, -10000000, 100000000,
    1000000000, 12345678901, -12345678901, 99999999, 100000001, 7000000000000,
    922337203685477, 9223372036854770000, std::numeric_limits<Amount>::max(),
    std::numeric_limits<Amount>::min() + 1, std::numeric_limits<Amount>::min(),
};

} // namespace

TEST(MoneyOracle, TableInTheRussianLocale)
{
    for (const Amount amount : kTable)
        EXPECT_EQ(amountToText(amount, u','), windowsText(amount, kRussian)) << "amount " << amount;
}

TEST(MoneyOracle, TableInTheUnitedStatesLocale)
{
    for (const Amount amount : kTable)
        EXPECT_EQ(amountToText(amount, u'.'), windowsText(amount, kUnitedStates)) << "amount " << amount;
}

TEST(MoneyOracle, RandomAmountsOfEveryMagnitude)
{
    // A fixed seed makes every run draw the same amounts, so a reported mismatch recurs.
    std::mt19937_64 generator(20261220);
    int mismatches = 0;
    // The loop stops after 10 mismatches, so a systematic difference does not flood the output.
    for (int i = 0; i < 20000 && mismatches < 10; ++i) {
        // Magnitudes from kopecks to the whole range, both signs.
        const int bits = static_cast<int>(generator() % 63) + 1;
        // Shifting right by 64 - bits keeps the top bits bits of the draw, so the amount is below
        // 2^bits; with bits from 1 to 63 it is never negative and the negation stays in range. For
        // example, bits 1 gives 0 or 1, bits 63 up to max().
        Amount amount = static_cast<Amount>(generator() >> (64 - bits));
        if (generator() & 1)
            amount = -amount;
        const std::u16string ours = amountToText(amount, u',');
        const std::u16string windows = windowsText(amount, kRussian);
        if (ours != windows) {
            ++mismatches;
            ADD_FAILURE() << "amount " << amount;
        }
    }
}
