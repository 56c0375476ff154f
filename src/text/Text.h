#pragma once
// The program's text type and the few text operations its logic needs.
//
// Texts are UTF-16 (std::u16string), because what the program does counts UTF-16 code
// units: the 255-character limit of amount texts, the \uXXXX escapes of the hand-off page,
// the legacy hexadecimal password form and the form encoding of unpaired surrogates. The
// window system on either side speaks UTF-16 as well (QString, wchar_t). Byte strings
// (std::string) hold wire bytes, file contents and UTF-8 for the operating system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// UTF-16 to UTF-8; an unpaired surrogate becomes "?".
std::string toUtf8(std::u16string_view text);
// UTF-8 to UTF-16; each byte of a malformed sequence becomes one U+FFFD.
std::u16string fromUtf8(std::string_view bytes);
// One code point (below U+110000, not a surrogate) appended as UTF-8 or UTF-16.
void appendUtf8(std::string& out, char32_t code);
void appendUtf16(std::u16string& out, char32_t code);
constexpr bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
// The code point of a high and a low surrogate.
constexpr char32_t combineSurrogates(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

// Each byte as the character of the same code (ISO 8859-1).
std::u16string fromLatin1(std::string_view bytes);
// Each character below U+0100 as its byte, anything else as '?'.
std::string toLatin1(std::u16string_view text);

// Whether c is white space as the window system counts it (QChar::isSpace): tab, line
// feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isSpace(char16_t c);
// Without white space at either end.
std::u16string trimmed(std::u16string_view text);
std::string_view trimmedAscii(std::string_view bytes);

// ASCII letters to lower or upper case; every other character as it is.
std::u16string toLowerAscii(std::u16string_view text);
std::string toLowerAscii(std::string_view bytes);
// Simple case folding of the Latin, Greek and Cyrillic letters of the Basic Multilingual
// Plane, for matching names case-insensitively ("Настройки" and "НАСТРОЙКИ" are equal).
std::u16string foldCase(std::u16string_view text);
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b);

std::vector<std::u16string> split(std::u16string_view text, char16_t separator);
std::u16string replaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to);

// Decimal digits of value, with a leading '-' when negative.
std::u16string number(std::int64_t value);

} // namespace text
