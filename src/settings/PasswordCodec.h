#pragma once
// Decoding of the legacy password form: the character codes in upper-case hexadecimal,
// two digits per character. Only read, to move such a password to the secret store.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

// An upper-case hexadecimal digit with its four-bit text, most significant bit first.
struct HexDigit {
    char16_t digit;
    std::u16string_view bits;
};

inline constexpr std::array<HexDigit, 16> kHexDigitTable = {{
    {u'0', u"0000"}, {u'1', u"0001"}, {u'2', u"0010"}, {u'3', u"0011"},
    {u'4', u"0100"}, {u'5', u"0101"}, {u'6', u"0110"}, {u'7', u"0111"},
    {u'8', u"1000"}, {u'9', u"1001"}, {u'A', u"1010"}, {u'B', u"1011"},
    {u'C', u"1100"}, {u'D', u"1101"}, {u'E', u"1110"}, {u'F', u"1111"},
}};

std::u16string reverseText(std::u16string_view text);
std::int64_t intPower(std::int64_t base, int exponent);
// Up to two digits; characters that are not upper-case digits add nothing.
int hexPairToCode(std::u16string_view pair);
// The password a legacy value stands for. A code 0 ends the password.
std::u16string decodeLegacyPassword(std::u16string_view legacyValue);

} // namespace settings
