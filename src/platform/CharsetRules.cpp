/*
 * Implements the shared character set rules: the key a set's name is looked up by, converters of
 * the program's own between bytes and UTF-16 for UTF-8, UTF-16 and ISO-8859-1, and the IBM control
 * character mapping. decodeUtf8 puts U+FFFD where input is malformed and reads on. The encoders
 * report a character without a form by clearing Encoded::complete. None of the functions keeps
 * state between calls.
 */
#include "platform/CharsetRules.h"

#include "text/Text.h"

namespace charset_rules {

using text::isHighSurrogate;
using text::isLowSurrogate;
using text::isSurrogate;

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

std::string nameKey(std::string_view name)
{
    // Example: "ISO-8859-01" gives "iso88591". The hyphens are dropped and reset afterDigit, so
    // the 0 before 1 starts a number and is skipped. "iso-8859-10" keeps its 0, which follows a
    // digit.
    std::string out;
    bool afterDigit = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == ',')
            break;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'z')) {
            afterDigit = false;
            continue;
        }
        // A 0 is dropped only when it starts a run of digits and another digit follows it, so
        // "007" gives "7" while a lone "0" stays.
        if (c == '0' && !afterDigit && i + 1 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9')
            continue;
        out += c;
        afterDigit = digit;
    }
    return out;
}

std::u16string decodeUtf8(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Stays true until the first sequence is read, so U+FEFF is dropped only when it is the first
    // character.
    bool first = true;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i++]);
        const bool wasFirst = first;
        first = false;
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            continue;
        }
        std::size_t length = 0;
        char32_t minimum = 0;
        char32_t code = 0;
        // 0x80..0xBF cannot lead a sequence, and 0xC0/0xC1 could only start an overlong two-byte
        // form; each gives one U+FFFD and reading goes on at the next byte.
        if (lead <= 0xC1) {
            out += kReplacement;
            continue;
        } else if (lead < 0xE0) {
            length = 2; minimum = 0x80; code = lead & 0x1F;
        } else if (lead < 0xF0) {
            length = 3; minimum = 0x800; code = lead & 0x0F;
        } else if (lead < 0xF5) {
            length = 4; minimum = 0x10000; code = lead & 0x07;
        } else {
            out += kReplacement;
            continue;
        }
        const std::size_t available = n - i;
        // When the end cuts a sequence off and the bytes present still continue it, the sequence
        // is left out. Otherwise the lead becomes U+FFFD and the bytes after it are read anew.
        // Example: E2 82 at the end gives nothing; E2 41 gives U+FFFD, then "A".
        if (available < length - 1) {
            const bool broken = (available > 0 && !isContinuation(static_cast<unsigned char>(bytes[i])))
                                || (available > 1 && !isContinuation(static_cast<unsigned char>(bytes[i + 1])));
            if (!broken) {
                first = wasFirst;
                break;
            }
            out += kReplacement;
            continue;
        }
        bool valid = true;
        for (std::size_t k = 0; k + 1 < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (!isContinuation(next)) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms fail the minimum: E0 80 80 builds 0, which is below 0x800. i moves past
        // the sequence only on success, so after a U+FFFD the bytes after the lead are read again.
        if (!valid || code < minimum || isSurrogate(code) || code > 0x10FFFF) {
            out += kReplacement;
            continue;
        }
        i += length - 1;
        if (wasFirst && code == 0xFEFF)
            continue;
        text::appendUtf16(out, code);
    }
    return out;
}

Charsets::Encoded encodeUtf8(std::u16string_view text)
{
    Charsets::Encoded result;
    result.bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!isSurrogate(c)) {
            text::appendUtf8(result.bytes, c);
        } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            text::appendUtf8(result.bytes, text::combineSurrogates(c, text[i + 1]));
            ++i;
        } else if (i + 1 == text.size()) {
            break;
        } else {
            text::appendUtf8(result.bytes, kReplacement);
            result.complete = false;
        }
    }
    return result;
}

std::u16string decodeUtf16(std::string_view bytes, Utf16Order order)
{
    // With a Mark... order, a mark of either kind picks the order and is skipped. A fixed order
    // skips only its own mark, so FF FE under Big is read as the unit U+FFFE.
    const bool markDecides = order == Utf16Order::MarkElseLittle || order == Utf16Order::MarkElseBig;
    bool bigEndian = order == Utf16Order::MarkElseBig || order == Utf16Order::Big;
    std::size_t start = 0;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        const bool littleMark = b0 == 0xFF && b1 == 0xFE;
        const bool bigMark = b0 == 0xFE && b1 == 0xFF;
        if (markDecides && (littleMark || bigMark)) {
            bigEndian = bigMark;
            start = 2;
        } else if ((order == Utf16Order::Little && littleMark) || (order == Utf16Order::Big && bigMark)) {
            start = 2;
        }
    }
    std::u16string out;
    out.reserve((bytes.size() - start) / 2);
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        out += static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    }
    return out;
}

std::string encodeUtf16(std::u16string_view text, Utf16Order order)
{
    const bool bigEndian = order == Utf16Order::MarkElseBig || order == Utf16Order::Big;
    std::string out;
    out.reserve(text.size() * 2);
    for (const char16_t c : text) {
        const char high = static_cast<char>(c >> 8);
        const char low = static_cast<char>(c & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

std::u16string decodeLatin1(std::string_view bytes)
{
    return text::fromLatin1(bytes);
}

Charsets::Encoded encodeLatin1(std::u16string_view text)
{
    Charsets::Encoded result;
    result.bytes.reserve(text.size());
    for (const char16_t c : text) {
        // Below 0x100, the UTF-16 unit and the ISO-8859-1 byte have the same number.
        if (c < 0x100) {
            result.bytes += static_cast<char>(c);
        } else {
            result.bytes += '?';
            result.complete = false;
        }
    }
    return result;
}

bool isDefaultIgnorable(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160
        || c == 0x3164 || c == 0xFFA0 || (c >= 0x17B4 && c <= 0x17B5)
        || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)
        || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFF8)
        || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A)
        || (c >= 0xE0000 && c <= 0xE0FFF);
}

char16_t ibmControlFromTable(char16_t c)
{
    // A three-way cycle 0x1A→0x1C→0x7F→0x1A. ibmControlToTable runs it backwards, so each function
    // undoes the other.
    switch (c) {
    case 0x1A: return 0x1C;
    case 0x1C: return 0x7F;
    case 0x7F: return 0x1A;
    default: return c;
    }
}

char16_t ibmControlToTable(char16_t c)
{
    switch (c) {
    case 0x1C: return 0x1A;
    case 0x7F: return 0x1C;
    case 0x1A: return 0x7F;
    default: return c;
    }
}

} // namespace charset_rules
