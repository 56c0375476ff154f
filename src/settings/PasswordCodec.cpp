#include "settings/PasswordCodec.h"

namespace settings {

std::u16string reverseText(std::u16string_view text)
{
    return std::u16string(text.rbegin(), text.rend());
}

std::int64_t intPower(std::int64_t base, int exponent)
{
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

int hexPairToCode(std::u16string_view pair)
{
    // Only exact upper-case digits are found; anything else adds no bits at all, so "6a"
    // reads as "6".
    std::u16string bitText;
    for (const char16_t c : pair) {
        for (const HexDigit& digit : kHexDigitTable) {
            if (digit.digit == c) {
                bitText += digit.bits;
                break;
            }
        }
    }
    const std::u16string reversed = reverseText(bitText);
    std::int64_t code = 0;
    for (std::size_t i = 0; i < reversed.size(); ++i) {
        if (reversed[i] == u'1')
            code += intPower(2, static_cast<int>(i));
    }
    return static_cast<int>(code);
}

std::u16string decodeLegacyPassword(std::u16string_view legacyValue)
{
    if (legacyValue.empty())
        return {};
    std::u16string password;
    if (legacyValue.size() == 1) {
        password += static_cast<char16_t>(hexPairToCode(legacyValue));
    } else {
        // A pair is taken while its first digit lies before the last position, so an odd
        // last digit is left out.
        for (std::size_t first = 0; first + 1 < legacyValue.size(); first += 2)
            password += static_cast<char16_t>(hexPairToCode(legacyValue.substr(first, 2)));
    }
    const std::size_t end = password.find(u'\0');
    return end == std::u16string::npos ? password : password.substr(0, end);
}

} // namespace settings
