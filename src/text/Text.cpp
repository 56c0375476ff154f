/*
 * Helpers for UTF-16 text: conversion to and from UTF-8 and Latin-1, trimming, ASCII lower case, a
 * simple case folding, splitting, replacing and number formatting. The UTF-8 encoder joins
 * surrogate pairs and writes "?" for a lone surrogate. The decoder turns away overlong, surrogate
 * and out-of-range sequences with one replacement character for each byte it cannot use. foldCase
 * and equalsIgnoringCase share the same per-character folding, so two texts compare equal exactly
 * when their folded forms match.
 */
#include "text/Text.h"

namespace text {

namespace {

// U+FFFD, written by fromUtf8 for each byte it cannot decode.
constexpr char16_t kReplacement = 0xFFFD;

// Simple case folding (to lower case) of one BMP letter; others unchanged.
char16_t foldChar(char16_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
    // Latin-1 capitals lie 32 below their small letters; 0xD7, the multiplication sign, sits in
    // the range and is skipped.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    if (c >= 0x100 && c <= 0x17F) { // Latin Extended-A: pairs
        // In these two runs the capital has the odd code, so 0x139 folds to 0x13A.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
        // These five codes have no partner in the pairing and stay as they are.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        // Elsewhere in the block the capital is even, so 0x100 folds to 0x101.
        return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    }
    // 0x3A2 is left out because there is no capital at that code.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) // Greek capitals
        return static_cast<char16_t>(c + 32);
    // These capitals lie 80 below their small letters: 0x400 folds to 0x450.
    if (c >= 0x400 && c <= 0x40F) // Cyrillic Ѐ..Џ
        return static_cast<char16_t>(c + 80);
    if (c >= 0x410 && c <= 0x42F) // Cyrillic А..Я
        return static_cast<char16_t>(c + 32);
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    // 0x4C0 does not follow the pairing; it folds to 0x4CF.
    if (c == 0x4C0)
        return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE)
        return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
    return c;
}

} // namespace

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // A two-byte example: 0x416 gives 0xC0|0x10 = 0xD0, then 0x80|0x16 = 0x96.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t code)
{
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // Worked example: 0x1F600 becomes 0xF600, giving the high unit 0xD800+0x3D = 0xD83D and
        // the low unit 0xDC00+0x200 = 0xDE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A pair is joined only when a low surrogate follows a high one; the ++i then skips the
        // low unit.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, combineSurrogates(c, text[i + 1]));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            // A lone surrogate has no UTF-8 form.
            out += '?'; // as the window system's encoder writes it

        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // Lead bytes 0xC0, 0xC1 and 0xF5 and above leave length at 0 and are treated as invalid.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2; code = lead & 0x1F; minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3; code = lead & 0x0F; minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4; code = lead & 0x07; minimum = 0x10000;
        }
        bool valid = length > 0;
        // Each following byte must have the form 10xxxxxx; running past the end of the input also
        // makes the sequence invalid.
        for (int taken = 1; valid && taken < length; ++taken) {
            if (i + taken >= bytes.size()) { valid = false; break; }
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            if ((next & 0xC0) != 0x80) { valid = false; break; }
            code = (code << 6) | (next & 0x3F);
        }
        // This rejects overlong forms (E0 80 80 decodes to 0, below 0x800), the surrogate range,
        // and codes above 0x10FFFF that a 0xF4 lead can still produce.
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (valid) {
            appendUtf16(out, code);
            i += static_cast<std::size_t>(length);
        } else {
            // One replacement per byte, as the window system's decoder does: the bytes after
            // a bad lead byte are looked at again on their own.
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

std::u16string fromLatin1(std::string_view bytes)
{
    // Each byte becomes the code unit of the same value.
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
    return out;
}

std::string toLatin1(std::u16string_view text)
{
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
    return out;
}

bool isSpace(char16_t c)
{
    // Unicode white space, including NEL (0x85), no-break space (0xA0) and the ideographic space
    // (0x3000).
    return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

std::u16string trimmed(std::u16string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    // The end > begin bound keeps an all-space text from being scanned again; it yields an empty
    // string.
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return std::u16string(text.substr(begin, end - begin));
}

std::string_view trimmedAscii(std::string_view bytes)
{
    auto space = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    std::size_t begin = 0;
    std::size_t end = bytes.size();
    while (begin < end && space(bytes[begin]))
        ++begin;
    while (end > begin && space(bytes[end - 1]))
        --end;
    // The result points into the caller's bytes, so those bytes must outlive it.
    return bytes.substr(begin, end - begin);
}

std::u16string toLowerAscii(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char16_t>(c + 32);
    return out;
}

std::string toLowerAscii(std::string_view bytes)
{
    std::string out(bytes);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

std::u16string foldCase(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = foldChar(c);
    return out;
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Folding maps one unit to one unit, so texts of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldChar(a[i]) != foldChar(b[i]))
            return false;
    return true;
}

std::vector<std::u16string> split(std::u16string_view text, char16_t separator)
{
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    for (;;) {
        // Empty parts are kept: "a,,b" gives "a", "", "b"; an empty text gives one empty part, and
        // a trailing separator gives a trailing empty part.
        const std::size_t at = text.find(separator, start);
        if (at == std::u16string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::u16string replaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to)
{
    // An empty pattern would match at every position without moving on, so the text is returned as
    // it is.
    if (from.empty())
        return std::u16string(text);
    std::u16string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(from, start);
        if (at == std::u16string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, at - start));
        out.append(to);
        // The search resumes after the match and never looks at inserted text, so "aaa" with "aa"
        // replaced by "x" gives "xa".
        start = at + from.size();
    }
}

std::u16string number(std::int64_t value)
{
    // to_string writes only ASCII digits and a minus sign, so widening the bytes as Latin-1 is
    // enough.
    const std::string digits = std::to_string(value);
    return fromLatin1(digits);
}

} // namespace text
