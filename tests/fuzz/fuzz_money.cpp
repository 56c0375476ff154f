// Amount texts: the balance figure as the portal writes it, read with either decimal
// separator, and every text made from an amount.
//
// Input: byte 0 picks the separator (bit 1: "." instead of ","); the rest is the figure
// (see fuzz::textOf). The same bytes, when there are eight after byte 0, are also an
// Amount and a double for the formatting and the scaling.

#include "FuzzSupport.h"

#include "money/AmountScaling.h"
#include "money/Money.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// What a shown amount may look like: "-" then digits, then the separator and digits.
bool isAmountText(const std::u16string& text, char16_t ds)
{
    std::size_t i = text.starts_with(u'-') ? 1 : 0;
    const std::size_t wholesStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i == wholesStart)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != ds)
        return false;
    const std::size_t fractionStart = ++i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i == text.size() && i > fractionStart;
}

std::optional<Amount> scaled(double value, bool exact)
{
    try {
        return exact ? money_detail::scaleToAmountExactly(value) : valueToAmount(value);
    } catch (const InvalidOperationError&) {
        return std::nullopt;
    }
}

// Every text made from an amount reads back as that amount (where a double still holds
// it to the last 1/10000) and has the shape the window expects.
void checkAmount(Amount amount, char16_t ds)
{
    const std::u16string shown = amountToText(amount, ds);
    FUZZ_CHECK(isAmountText(shown, ds));
    constexpr Amount kExactInDouble = Amount(1) << 51;
    if (amount > -kExactInDouble && amount < kExactInDouble) {
        const double value = parseAmount(shown, ds);
        FUZZ_CHECK(valueToAmount(value) == amount);
    }
    const std::u16string normalized = normalizeAmount(shown, ds);
    FUZZ_CHECK(normalized.find(ds) != std::u16string::npos);
    FUZZ_CHECK(!formatRublesKopecks(shown, ds).empty());
    FUZZ_CHECK(!groupThousands(shown, ds).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fuzz::bytesOf(data, size);
    if (bytes.empty())
        return 0;
    const char16_t ds = (static_cast<unsigned char>(bytes.front()) & 2) ? u'.' : u',';
    const std::u16string figure = fuzz::textOf(bytes);

    const std::u16string number = normalizeNumber(figure, ds);
    FUZZ_CHECK(number.size() <= figure.size());

    // The check's own path: figure, value, amount; the two documented refusals only.
    try {
        const double value = parseAmount(figure, ds);
        FUZZ_CHECK(!std::isnan(value));
        const std::optional<Amount> amount = scaled(value, false);
        // Both ways of scaling give the same amount, or both refuse.
        FUZZ_CHECK(amount == scaled(value, true));
        if (amount)
            checkAmount(*amount, ds);
    } catch (const ConversionError&) {
        // a malformed figure ("5-", "1,2,3")
    }

    // The texts of the label, status line and tray hint never fail and always show a figure.
    const std::u16string normalized = normalizeAmount(figure, ds);
    FUZZ_CHECK(normalized.find(ds) != std::u16string::npos);
    // Two fraction digits as a rule; a figure that ends in separators ("1,.") gets one.
    FUZZ_CHECK(normalized.size() - normalized.find(ds) - 1 >= 1);
    FUZZ_CHECK(!formatRublesKopecks(figure, ds).empty());
    FUZZ_CHECK(!groupThousands(figure, ds).empty());

    // Any Amount and any double (NaN, infinities, subnormals included).
    if (bytes.size() >= 9) {
        Amount amount = 0;
        std::memcpy(&amount, bytes.data() + 1, sizeof amount);
        checkAmount(amount, ds);
        double value = 0;
        std::memcpy(&value, bytes.data() + 1, sizeof value);
        FUZZ_CHECK(scaled(value, false) == scaled(value, true));
    }
    return 0;
}
