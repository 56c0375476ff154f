#pragma once
// What the character sets of both systems share: how a set's name is matched, the Unicode
// forms the program converts by its own rules (UTF-8, UTF-16, ISO-8859-1), and the rules
// every set follows where a character has no form. The system's tables (iconv on Linux,
// the code pages on Windows) do the rest.

#include "platform/Charsets.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace charset_rules {

constexpr char16_t kReplacement = 0xFFFD;

// A name as the converters compare names: up to the first ',' (options follow there),
// ASCII letters in lower case, digits, nothing else; a 0 that starts a number is dropped
// ("iso-8859-01" is "iso-8859-1").
std::string nameKey(std::string_view name);

// Every name of every family (Family::names: keys separated by spaces) to its family.
template <typename Family, std::size_t N>
std::unordered_map<std::string, const Family*> familiesByName(const Family (&families)[N])
{
    std::unordered_map<std::string, const Family*> result;
    for (const Family& family : families) {
        std::string_view names = family.names;
        while (!names.empty()) {
            const std::size_t space = names.find(' ');
            const std::string_view name = names.substr(0, space);
            if (!name.empty())
                result.emplace(std::string(name), &family);
            names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
        }
    }
    return result;
}

// UTF-8 as the program has always read it: a byte that cannot start or continue a
// sequence, and the first byte of a broken, overlong or out-of-range sequence, each become
// one U+FFFD, and reading goes on with the next byte; a sequence cut off by the end is left
// out; a byte order mark as the first character is dropped.
std::u16string decodeUtf8(std::string_view bytes);
// Lone surrogates become U+FFFD, except one at the very end, which is left out without
// counting as a loss.
Charsets::Encoded encodeUtf8(std::u16string_view text);

// Byte order of UTF-16: from a byte order mark at the start, else the given order; or
// fixed (a mark of that order at the start is still not text).
enum class Utf16Order { MarkElseLittle, MarkElseBig, Little, Big };
// UTF-16 units as they are (lone surrogates included); an odd last byte is left out.
std::u16string decodeUtf16(std::string_view bytes, Utf16Order order);
// Without a byte order mark; the Mark... orders write their default order.
std::string encodeUtf16(std::u16string_view text, Utf16Order order);

std::u16string decodeLatin1(std::string_view bytes);
// What has no form becomes '?'.
Charsets::Encoded encodeLatin1(std::u16string_view text);

// Characters that are meant to be invisible: where a set has no form for them they are
// dropped instead of replaced.
bool isDefaultIgnorable(char32_t c);

// The IBM PC code pages (437, 850, 855, 866) as IBM defines them: bytes 0x1A, 0x1C and
// 0x7F stand for U+001C, U+007F and U+001A, where the systems' tables read the control
// character of the byte's number. These turn a table's reading into IBM's and back.
char16_t ibmControlFromTable(char16_t c);
char16_t ibmControlToTable(char16_t c);

} // namespace charset_rules
