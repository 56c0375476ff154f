/*
 * Builds the url-encoded form bodies the HTTP client posts, and picks the character set that turns
 * an answer body into text. encodeFormBody splits each line at its first '=' and escapes both
 * halves with AppendFormEncoded. decodeBody takes the charset from the Content-Type header, lets a
 * meta tag override it when the answer is HTML, and falls back to Latin-1. The meta scan lowers
 * the page once and walks its tags with readAttributes.
 */
#include "monitor/HttpText.h"

#include "monitor/HttpClient.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

// How far into a page its meta tags are looked for (they belong in the head, which the
// scan leaves at "</head" or "<body" anyway).
constexpr qsizetype kMetaScanLimit = 64 * 1024;

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Writes one byte as %XY with uppercase hex digits; 0x2F becomes %2F.
void appendPercent(QByteArray& out, unsigned char byte)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

// Encodes a code point as 1 to 4 UTF-8 bytes, each percent-escaped, ASCII included; U+0416 (below
// 0x800) becomes %D0%96.
void appendUtf8Percent(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        appendPercent(out, static_cast<unsigned char>(cp));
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

// Strips one pair of matching quotes, or a lone leading quote when the closing one is missing;
// "utf-8 gives utf-8.
QByteArray unquoted(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        value = value.mid(1, value.size() - 2).trimmed();
    else if (!value.isEmpty() && (value.front() == '"' || value.front() == '\''))
        value = value.mid(1).trimmed();
    return value;
}

// Attributes of one tag in an already lower-cased page, from just after the tag name to
// its ">"; pos is left after the tag.
QList<std::pair<QByteArray, QByteArray>> readAttributes(const QByteArray& page, qsizetype& pos)
{
    QList<std::pair<QByteArray, QByteArray>> attributes;
    const qsizetype n = page.size();
    while (pos < n) {
        // Slashes between attributes are skipped like spaces, so a self-closing "/>" ends the tag.
        while (pos < n && (isHtmlSpace(page[pos]) || page[pos] == '/'))
            ++pos;
        if (pos >= n || page[pos] == '>')
            break;
        const qsizetype nameStart = pos;
        while (pos < n && !isHtmlSpace(page[pos]) && page[pos] != '=' && page[pos] != '>'
               && page[pos] != '/')
            ++pos;
        QByteArray name = page.mid(nameStart, pos - nameStart);
        while (pos < n && isHtmlSpace(page[pos]))
            ++pos;
        QByteArray value;
        if (pos < n && page[pos] == '=') {
            ++pos;
            while (pos < n && isHtmlSpace(page[pos]))
                ++pos;
            // An unclosed quote takes the rest of the page as the value and leaves pos at the end.
            if (pos < n && (page[pos] == '"' || page[pos] == '\'')) {
                const char quote = page[pos++];
                const qsizetype end = page.indexOf(quote, pos);
                const qsizetype stop = end < 0 ? n : end;
                value = page.mid(pos, stop - pos);
                pos = end < 0 ? n : end + 1;
            } else {
                const qsizetype valueStart = pos;
                while (pos < n && !isHtmlSpace(page[pos]) && page[pos] != '>')
                    ++pos;
                value = page.mid(valueStart, pos - valueStart);
            }
        }
        // A bare '=' with no name before it yields an empty name and is dropped; a name without
        // '=' is kept with an empty value.
        if (!name.isEmpty())
            attributes.append({name, value.trimmed()});
    }
    if (pos < n)
        ++pos; // the ">"
    return attributes;
}

// Returns the value of the first attribute with this name, or empty when there is none; a present
// attribute without a value also gives empty, which is why hasAttribute is asked first.
QByteArray attribute(const QList<std::pair<QByteArray, QByteArray>>& attributes, QByteArrayView name)
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return value;
    return {};
}

bool hasAttribute(const QList<std::pair<QByteArray, QByteArray>>& attributes, QByteArrayView name)
{
    for (const auto& entry : attributes)
        if (entry.first == name)
            return true;
    return false;
}

} // namespace

// Keeps letters, digits and *-._ as they are, turns a space into '+', and percent-escapes
// everything else as UTF-8; "a b=c" gives a+b%3Dc.
void AppendFormEncoded(QByteArray& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isAsciiAlnum(c) || c == u'*' || c == u'-' || c == u'.' || c == u'_') {
            out += static_cast<char>(c);
        } else if (c == u' ') {
            out += '+';
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
                   && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8Percent(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // No UTF-8 form exists for half a pair; it goes out as a numeric reference.
            out += "&#" + QByteArray::number(static_cast<int>(c)) + ';';
        } else {
            appendUtf8Percent(out, c);
        }
    }
}

// Looks only at the parameters after the first ';' and returns the first charset one, unquoted,
// with its case kept; text/html; charset="UTF-8" gives UTF-8.
QByteArray CharsetParameter(QByteArrayView contentType)
{
    const QList<QByteArray> parts = contentType.toByteArray().split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            continue;
        if (part.left(eq).trimmed().toLower() == "charset")
            return unquoted(part.mid(eq + 1));
    }
    return {};
}

// The type before any parameters, trimmed and lower-cased: "Text/HTML; charset=x" gives text/html.
QByteArray MediaType(QByteArrayView contentType)
{
    QByteArray type = contentType.toByteArray();
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    return type.trimmed().toLower();
}

// Sniffs only the first 1024 bytes, lower-cased, for an opening html, doctype, head or meta tag.
bool LooksLikeHtml(QByteArrayView body)
{
    const QByteArray start = body.first(std::min<qsizetype>(body.size(), 1024)).toByteArray().toLower();
    return start.contains("<html") || start.contains("<!doctype html") || start.contains("<head")
        || start.contains("<meta");
}

QByteArray HtmlMetaCharset(QByteArrayView body)
{
    // Tag and attribute names are case-insensitive; lowering the ASCII letters keeps every
    // offset, and charset names do not care about case either.
    const QByteArray page =
        body.first(std::min<qsizetype>(body.size(), kMetaScanLimit)).toByteArray().toLower();
    qsizetype pos = 0;
    while ((pos = page.indexOf('<', pos)) >= 0) {
        const QByteArrayView rest = QByteArrayView(page).sliced(pos);
        // A comment is skipped whole, so a meta tag inside it is not read; an unclosed comment
        // ends the scan.
        if (rest.startsWith("<!--")) {
            const qsizetype end = page.indexOf("-->", pos + 4);
            if (end < 0)
                break;
            pos = end + 3;
            continue;
        }
        if (rest.startsWith("</head") || rest.startsWith("<body"))
            break;
        // The sixth character must be a space or '/', so a tag such as <metadata is not taken for
        // meta.
        if (rest.startsWith("<meta") && rest.size() > 5 && (isHtmlSpace(rest[5]) || rest[5] == '/')) {
            pos += 5;
            const auto attributes = readAttributes(page, pos);
            // A charset attribute wins over http-equiv in the same tag; an empty one falls through
            // to it.
            if (hasAttribute(attributes, "charset")) {
                const QByteArray charset = unquoted(attribute(attributes, "charset"));
                if (!charset.isEmpty())
                    return charset;
            }
            if (attribute(attributes, "http-equiv") == "content-type") {
                const QByteArray charset = CharsetParameter(attribute(attributes, "content"));
                if (!charset.isEmpty())
                    return charset;
            }
            continue;
        }
        ++pos;
    }
    return {};
}

// Lines are joined with '&'; only the first '=' separates name from value, so "p=a=b" gives
// p=a%3Db, and a line without '=' is encoded whole.
QByteArray HttpClient::encodeFormBody(const QStringList& lines)
{
    QByteArray body;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            body += '&';
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            AppendFormEncoded(body, line);
            continue;
        }
        AppendFormEncoded(body, QStringView(line).left(eq));
        body += '=';
        AppendFormEncoded(body, QStringView(line).mid(eq + 1));
    }
    return body;
}

QString HttpClient::decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    QByteArray charset = CharsetParameter(contentType);
    const QByteArray type = MediaType(contentType);
    // The header's charset stands unless the page is HTML, by type or by sniffing, and names one
    // of its own in a meta tag.
    if (type == "text/html" || type == "application/xhtml+xml" || LooksLikeHtml(body)) {
        const QByteArray declared = HtmlMetaCharset(body);
        if (!declared.isEmpty())
            charset = declared;
    }
    // An unknown charset name leaves the decoder invalid, and the Latin-1 fallback below takes
    // over.
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    // No character set named, or one nobody knows: each byte is the character of the same
    // number.
    return QString::fromLatin1(body);
}
