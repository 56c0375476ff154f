/*
 * Encodes UTF-16 form fields into an application/x-www-form-urlencoded request body, and picks the
 * character set an HTTP answer body is read in. encodeFormBody splits each "name=value" line at
 * its first "=" and passes both halves to appendFormEncoded. answerCharset starts from the
 * Content-Type header's charset parameter. When the media type or a sniff of the body says HTML, a
 * meta declaration found by htmlMetaCharset replaces it. That scan lower-cases a bounded prefix of
 * the page, skips comments and reads each meta tag's attributes with readAttributes.
 */
#include "http/HttpText.h"

#include "http/HttpClient.h"
#include "text/Text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace http {
namespace {

// How far into a page its meta tags are looked for (they belong in the head, which the
// scan leaves at "</head" or "<body" anyway).
constexpr std::size_t kMetaScanLimit = 64 * 1024;
// How far into a body without a telling media type the signs of a page are looked for.
constexpr std::size_t kSniffLimit = 1024;

using Attributes = std::vector<std::pair<std::string, std::string>>;

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes one byte as "%" and two upper-case hex digits, so 0xE9 gives "%E9".
void appendPercent(std::string& out, unsigned byte)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[(byte >> 4) & 0x0F];
    out += hex[byte & 0x0F];
}

// Splits a code point into one to four UTF-8 bytes chosen by its range and percent-encodes each;
// U+00E9 is below 0x800 and gives "%C3%A9".
void appendUtf8Percent(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        appendPercent(out, cp);
    } else if (cp < 0x800) {
        appendPercent(out, 0xC0 | (cp >> 6));
        appendPercent(out, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        appendPercent(out, 0xE0 | (cp >> 12));
        appendPercent(out, 0x80 | ((cp >> 6) & 0x3F));
        appendPercent(out, 0x80 | (cp & 0x3F));
    } else {
        appendPercent(out, 0xF0 | (cp >> 18));
        appendPercent(out, 0x80 | ((cp >> 12) & 0x3F));
        appendPercent(out, 0x80 | ((cp >> 6) & 0x3F));
        appendPercent(out, 0x80 | (cp & 0x3F));
    }
}

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Strips surrounding ASCII space, then one pair of matching quotes and the space inside them; a
// lone opening quote is dropped as well, so "\"utf-8" gives "utf-8".
std::string unquoted(std::string_view value)
{
    value = text::trimmedAscii(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        value = text::trimmedAscii(value.substr(1, value.size() - 2));
    else if (!value.empty() && (value.front() == '"' || value.front() == '\''))
        value = text::trimmedAscii(value.substr(1));
    return std::string(value);
}

// Attributes of one tag in an already lower-cased page, from just after the tag name to
// its ">"; pos is left after the tag.
Attributes readAttributes(std::string_view page, std::size_t& pos)
{
    Attributes attributes;
    const std::size_t n = page.size();
    // Each pass either stops at ">" or the end, or consumes at least one character of a name or
    // value, so the loop always ends.
    while (pos < n) {
        while (pos < n && (isHtmlSpace(page[pos]) || page[pos] == '/'))
            ++pos;
        if (pos >= n || page[pos] == '>')
            break;
        const std::size_t nameStart = pos;
        while (pos < n && !isHtmlSpace(page[pos]) && page[pos] != '=' && page[pos] != '>'
               && page[pos] != '/')
            ++pos;
        const std::string_view name = page.substr(nameStart, pos - nameStart);
        while (pos < n && isHtmlSpace(page[pos]))
            ++pos;
        std::string_view value;
        if (pos < n && page[pos] == '=') {
            ++pos;
            while (pos < n && isHtmlSpace(page[pos]))
                ++pos;
            // A quoted value runs to the matching quote and may hold spaces and ">"; without a
            // closing quote it takes the rest of the page.
            if (pos < n && (page[pos] == '"' || page[pos] == '\'')) {
                const char quote = page[pos++];
                const std::size_t end = page.find(quote, pos);
                const std::size_t stop = end == std::string_view::npos ? n : end;
                value = page.substr(pos, stop - pos);
                pos = end == std::string_view::npos ? n : end + 1;
            } else {
                const std::size_t valueStart = pos;
                while (pos < n && !isHtmlSpace(page[pos]) && page[pos] != '>')
                    ++pos;
                value = page.substr(valueStart, pos - valueStart);
            }
        }
        // Attributes keep their order and duplicates are all kept; attribute() then answers with
        // the first one.
        if (!name.empty())
            attributes.emplace_back(std::string(name), std::string(text::trimmedAscii(value)));
    }
    if (pos < n)
        ++pos; // the ">"
    return attributes;
}

// Linear search for the first attribute of exactly that name, which the lower-cased page makes
// case-insensitive; nullptr when there is none.
const std::string* attribute(const Attributes& attributes, std::string_view name)
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return &value;
    return nullptr;
}

} // namespace

void appendFormEncoded(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Only these pass as they are; every other ASCII character, "+", "&" and "=" included,
        // goes out as %XX.
        if (isAsciiAlnum(c) || c == u'*' || c == u'-' || c == u'.' || c == u'_') {
            out += static_cast<char>(c);
        } else if (c == u' ') {
            out += '+';
        } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Joins the pair into one code point: D83D DE00 gives 0x1F600, written "%F0%9F%98%80";
            // the low half is consumed here.
            appendUtf8Percent(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            // No UTF-8 form exists for half a pair; it goes out as a numeric reference.
            out += "&#" + std::to_string(static_cast<int>(c)) + ';';
        } else {
            appendUtf8Percent(out, c);
        }
    }
}

std::string charsetParameter(std::string_view contentType)
{
    // Walks the parameters between semicolons, so the media type before the first ";" is never
    // examined. Parameters without "=" are skipped and the first charset wins: "text/plain;
    // format=flowed; charset=utf-8" gives "utf-8".
    std::size_t semicolon = contentType.find(';');
    while (semicolon != std::string_view::npos) {
        const std::size_t next = contentType.find(';', semicolon + 1);
        const std::string_view part = text::trimmedAscii(
            contentType.substr(semicolon + 1, next == std::string_view::npos ? std::string_view::npos
                                                                              : next - semicolon - 1));
        semicolon = next;
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos)
            continue;
        if (text::toLowerAscii(text::trimmedAscii(part.substr(0, eq))) == "charset")
            return unquoted(part.substr(eq + 1));
    }
    return {};
}

std::string mediaType(std::string_view contentType)
{
    // Everything before the first ";" is trimmed and lowered, so "Text/HTML ; charset=x" gives
    // "text/html".
    return text::toLowerAscii(text::trimmedAscii(contentType.substr(0, contentType.find(';'))));
}

bool looksLikeHtml(std::string_view body)
{
    // The signs may stand anywhere in the first 1024 bytes, not only at the start, and match in
    // any case.
    const std::string start = text::toLowerAscii(body.substr(0, std::min(body.size(), kSniffLimit)));
    for (const char* sign : {"<html", "<!doctype html", "<head", "<meta"})
        if (start.find(sign) != std::string::npos)
            return true;
    return false;
}

std::string htmlMetaCharset(std::string_view body)
{
    // Tag and attribute names are case-insensitive; lowering the ASCII letters keeps every
    // offset, and charset names do not care about case either.
    const std::string page = text::toLowerAscii(body.substr(0, std::min(body.size(), kMetaScanLimit)));
    std::size_t pos = 0;
    while ((pos = page.find('<', pos)) != std::string::npos) {
        const std::string_view rest = std::string_view(page).substr(pos);
        // A comment is skipped whole so a meta tag inside it is not read; an unclosed comment ends
        // the scan with no result.
        if (startsWith(rest, "<!--")) {
            const std::size_t end = page.find("-->", pos + 4);
            if (end == std::string::npos)
                break;
            pos = end + 3;
            continue;
        }
        if (startsWith(rest, "</head") || startsWith(rest, "<body"))
            break;
        // The character after "<meta" must be a space or "/", so "<metadata" is not taken for a
        // meta tag.
        if (startsWith(rest, "<meta") && rest.size() > 5 && (isHtmlSpace(rest[5]) || rest[5] == '/')) {
            // readAttributes moves pos past the tag's ">", so the loop goes on without the
            // single-step advance at its end.
            pos += 5;
            const Attributes attributes = readAttributes(page, pos);
            // Within one tag a non-empty charset attribute wins over an http-equiv declaration; an
            // empty one falls through to it.
            if (const std::string* charset = attribute(attributes, "charset")) {
                std::string name = unquoted(*charset);
                if (!name.empty())
                    return name;
            }
            const std::string* equiv = attribute(attributes, "http-equiv");
            // Values were lower-cased with the page, so this matches "Content-Type" written in any
            // case.
            if (equiv && *equiv == "content-type") {
                const std::string* content = attribute(attributes, "content");
                std::string name = charsetParameter(content ? *content : std::string());
                if (!name.empty())
                    return name;
            }
            continue;
        }
        ++pos;
    }
    return {};
}

std::string answerCharset(std::string_view body, std::string_view contentType)
{
    std::string charset = charsetParameter(contentType);
    const std::string type = mediaType(contentType);
    // A body counts as HTML by its declared media type or, failing that, by sniffing; only then
    // may its meta declaration replace the header's charset.
    if (type == "text/html" || type == "application/xhtml+xml" || looksLikeHtml(body)) {
        std::string declared = htmlMetaCharset(body);
        if (!declared.empty())
            charset = std::move(declared);
    }
    // A name is a C string for the converters: it ends at a NUL byte.
    const std::size_t nul = charset.find('\0');
    if (nul != std::string::npos)
        charset.resize(nul);
    return charset;
}

} // namespace http

// Joins the lines with "&". Only the first "=" of a line separates name from value, so "a=b=c"
// gives "a=b%3Dc", and a line without "=" is encoded whole with no "=" added. An empty list gives
// an empty body.
std::string HttpClient::encodeFormBody(const std::vector<std::u16string>& lines)
{
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            body += '&';
        const std::u16string_view line = lines[i];
        const std::size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos) {
            http::appendFormEncoded(body, line);
            continue;
        }
        http::appendFormEncoded(body, line.substr(0, eq));
        body += '=';
        http::appendFormEncoded(body, line.substr(eq + 1));
    }
    return body;
}
