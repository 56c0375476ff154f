/*
 * Parses web addresses into scheme, user info, host, port, path, query and fragment, resolves
 * references against a base address and writes addresses back as text. parse cuts the text in a
 * fixed order: scheme, then authority, then fragment, then query. Each component is
 * percent-encoded with encodeComponent, and the host is turned into its wire form by
 * normalizeHost, which uses percentDecode, codePoints and punycode. resolved merges a parsed
 * reference into this address and cleans the path with removeDotSegments. The writers rebuild text
 * from the stored, already encoded components and put brackets back around IPv6 hosts.
 */
#include "http/Url.h"

#include "text/Text.h"

#include <vector>

namespace http {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the value of one hex digit in either case and -1 for any other character; callers use this
// to tell an escape from a stray "%".
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c)
{
    return isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c)) || c == '-' || c == '.'
        || c == '_' || c == '~';
}

void appendPercent(std::string& out, unsigned char byte)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

// One component in its encoded form: what may not stand as it is (controls, space,
// non-ASCII, the characters no address holds literally) is percent-encoded, a "%" that
// starts no escape becomes "%25", escapes of unreserved characters are decoded and the
// others written in upper case.
std::string encodeComponent(std::string_view raw, bool isFragment)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c == '%') {
            // An escape needs two hex digits after the "%": "a b%7e%2f%zz" gives "a%20b~%2F%25zz",
            // because "~" is unreserved and "/" is not.
            if (i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
                const auto decoded = static_cast<unsigned char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
                if (isUnreserved(decoded))
                    out += static_cast<char>(decoded);
                else
                    appendPercent(out, decoded);
                i += 2;
            } else {
                out += "%25";
            }
            continue;
        }
        // Delimiters such as "/", "?", "&" and "=" stay as they are; "#" is encoded only in a
        // fragment, since anywhere else it was already split off.
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^'
            || c == '`' || c == '{' || c == '|' || c == '}' || (isFragment && c == '#'))
            appendPercent(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Decodes valid escapes byte by byte and keeps anything else literally; bytes above 0x7F come out
// raw, ready for the UTF-8 reading of a host name.
std::string percentDecode(std::string_view raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Punycode (RFC 3492) of one label.
std::string punycode(const std::u32string& input)
{
    // The digit lambda maps 0-25 to "a"-"z" and 26-35 to "0"-"9"; adapt recomputes the bias from
    // the last delta and the number of code points handled so far.
    constexpr char32_t base = 36, tMin = 1, tMax = 26, skew = 38, damp = 700;
    auto digit = [](char32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); };
    auto adapt = [&](char32_t delta, char32_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        char32_t k = 0;
        while (delta > ((base - tMin) * tMax) / 2) {
            delta /= base - tMin;
            k += base;
        }
        return k + (base - tMin + 1) * delta / (delta + skew);
    };
    // The ASCII code points are copied first, in order, and followed by "-" when there are any;
    // "bücher" starts as "bcher-" and ends as "bcher-kva".
    std::string out;
    for (const char32_t c : input)
        if (c < 0x80)
            out += static_cast<char>(c);
    const char32_t basic = static_cast<char32_t>(out.size());
    char32_t handled = basic;
    if (basic > 0)
        out += '-';
    char32_t n = 0x80, delta = 0, bias = 72;
    // Each round picks m, the smallest code point not yet handled, and advances delta by the gap
    // from n times the positions it could take. Every occurrence of m then writes delta as a
    // variable-length base-36 number whose digit thresholds come from bias.
    while (handled < input.size()) {
        char32_t m = 0x10FFFF + 1;
        for (const char32_t c : input)
            if (c >= n && c < m)
                m = c;
        delta += (m - n) * (handled + 1);
        n = m;
        for (const char32_t c : input) {
            if (c < n)
                ++delta;
            if (c != n)
                continue;
            char32_t q = delta;
            // A digit below the threshold t ends the number; a larger value emits t plus a
            // remainder and carries the quotient on to the next digit.
            for (char32_t k = base;; k += base) {
                const char32_t t = k <= bias ? tMin : (k >= bias + tMax ? tMax : k - bias);
                if (q < t)
                    break;
                out += digit(t + (q - t) % (base - t));
                q = (q - t) / (base - t);
            }
            out += digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

// Surrogate pairs become one code point; unpaired halves pass through unchanged.
std::u32string codePoints(std::u16string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// A host name as it goes on the wire: lower case, non-ASCII labels in their "xn--" form;
// nullopt when it holds characters no host name has.
std::optional<std::string> normalizeHost(std::string_view raw)
{
    // A bracketed host must be an IPv6 literal: at least one character inside, only hex digits,
    // ":" and ".", and at least one ":". It is returned lower case without its brackets.
    if (!raw.empty() && raw.front() == '[') {
        if (raw.size() < 3 || raw.back() != ']')
            return std::nullopt;
        const std::string address = text::toLowerAscii(raw.substr(1, raw.size() - 2));
        bool colon = false;
        for (const char c : address) {
            colon = colon || c == ':';
            if (!(isDigit(c) || (c >= 'a' && c <= 'f') || c == ':' || c == '.'))
                return std::nullopt;
        }
        if (!colon)
            return std::nullopt;
        return address;
    }
    // Escapes are decoded before the UTF-8 text is read and case-folded, so "B%C3%BCcher" and
    // "bücher" give the same name.
    const std::u16string name = text::foldCase(text::fromUtf8(percentDecode(raw)));
    std::string host;
    std::size_t start = 0;
    // The <= lets the loop see the empty label after a trailing dot.
    while (start <= name.size()) {
        std::size_t end = name.find(u'.', start);
        if (end == std::u16string::npos)
            end = name.size();
        const std::u16string_view label = std::u16string_view(name).substr(start, end - start);
        const bool last = end == name.size();
        if (label.empty()) {
            // Only the name as a whole may be empty or end in a dot.
            if (!(last && (start == 0 || start == name.size())))
                return std::nullopt;
        } else {
            // A label may not start with "-"; ASCII characters other than letters, digits, "-" and
            // "_" make the whole name fail.
            if (label.front() == u'-')
                return std::nullopt;
            bool ascii = true;
            for (const char16_t c : label) {
                if (c >= 0x80) {
                    ascii = false;
                    // The replacement character and any surrogate, paired or not, make the name
                    // unusable, so every label reaching punycode lies in the BMP.
                    if (c == 0xFFFD || (c >= 0xD800 && c <= 0xDFFF))
                        return std::nullopt;
                    continue;
                }
                const char a = static_cast<char>(c);
                if (!(isAlpha(a) || isDigit(a) || a == '-' || a == '_'))
                    return std::nullopt;
            }
            // An ASCII label is only lowered; any other gets "xn--" plus its Punycode form, so
            // "Bücher.Example" gives "xn--bcher-kva.example".
            if (ascii)
                host += text::toUtf8(text::toLowerAscii(label));
            else
                host += "xn--" + punycode(codePoints(label));
        }
        if (last)
            break;
        host += '.';
        start = end + 1;
    }
    return host;
}

// Traced on "/a/b/../c/./": "a" and "b" are pushed, ".." pops "b", "c" is pushed, "." only marks a
// trailing slash, and the final empty segment is pushed, giving "/a/c/". "/.." gives "/" because
// ".." never pops past the root.
std::string removeDotSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    const bool absolute = !path.empty() && path.front() == '/';
    std::string_view rest = absolute ? path.substr(1) : path;
    bool trailingSlash = false;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            trailingSlash = true;
        } else if (segment == ".") {
            trailingSlash = true;
        } else {
            segments.push_back(segment);
            trailingSlash = false;
        }
        if (last)
            break;
        rest = rest.substr(slash + 1);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += '/';
        out += segments[i];
    }
    if (trailingSlash && !segments.empty())
        out += '/';
    return out;
}

} // namespace

std::optional<Url> Url::parse(std::u16string_view text)
{
    return parse(std::string_view(text::toUtf8(text)));
}

std::optional<Url> Url::parse(std::string_view input)
{
    Url url;
    std::string_view rest = input;

    // A ":" ends a scheme only when it comes before any "/", "?" or "#", so "a/b:c" is a path. The
    // scheme must start with a letter and is stored lower case.
    const std::size_t colon = rest.find(':');
    const std::size_t delimiter = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        const std::string_view scheme = rest.substr(0, colon);
        if (scheme.empty() || !isAlpha(scheme.front()))
            return std::nullopt;
        for (const char c : scheme)
            if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'))
                return std::nullopt;
        url.m_scheme = text::toLowerAscii(scheme);
        rest = rest.substr(colon + 1);
    }

    if (rest.substr(0, 2) == "//") {
        url.m_hasAuthority = true;
        rest = rest.substr(2);
        const std::size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        // User info ends at the last "@", so any earlier "@" stays inside the user info.
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            url.m_userInfo = encodeComponent(authority.substr(0, at), false);
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        // The port follows the last ":" only when that colon is after any "]": "[::1]:8080" gives
        // host "[::1]" and port 8080, while "[::1]" keeps its colons in the host.
        const std::size_t bracket = authority.rfind(']');
        const std::size_t portColon = authority.rfind(':');
        if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
            host = authority.substr(0, portColon);
            const std::string_view port = authority.substr(portColon + 1);
            // An empty port, as in "h:", leaves -1; the value is checked after every digit, so a
            // long run of digits fails at once instead of overflowing.
            if (!port.empty()) {
                long value = 0;
                for (const char c : port) {
                    if (!isDigit(c))
                        return std::nullopt;
                    value = value * 10 + (c - '0');
                    if (value > 65535)
                        return std::nullopt;
                }
                url.m_port = static_cast<int>(value);
            }
        }
        std::optional<std::string> normalized = normalizeHost(host);
        if (!normalized)
            return std::nullopt;
        url.m_host = std::move(*normalized);
    }

    // The fragment is cut off before the query is looked for, so a "?" inside the fragment stays
    // there.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.m_fragment = encodeComponent(rest.substr(hash + 1), true);
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    // The optional query tells "a?" (present but empty) from "a" (none); requestTarget writes the
    // "?" only for the first.
    if (question != std::string_view::npos) {
        url.m_query = encodeComponent(rest.substr(question + 1), false);
        rest = rest.substr(0, question);
    }
    url.m_path = encodeComponent(rest, false);
    return url;
}

std::optional<Url> Url::resolved(const Url& reference) const
{
    Url target;
    // A reference with its own scheme is taken whole except for its dot segments. One with an
    // authority keeps only this scheme. Otherwise authority comes from this address, and the path
    // is this one (empty reference path), the reference's (absolute path) or a merge of both.
    if (!reference.m_scheme.empty()) {
        target = reference;
        target.m_path = removeDotSegments(reference.m_path);
    } else {
        target.m_scheme = m_scheme;
        if (reference.m_hasAuthority) {
            target.m_hasAuthority = true;
            target.m_userInfo = reference.m_userInfo;
            target.m_host = reference.m_host;
            target.m_port = reference.m_port;
            target.m_path = removeDotSegments(reference.m_path);
            target.m_query = reference.m_query;
        } else {
            target.m_hasAuthority = m_hasAuthority;
            target.m_userInfo = m_userInfo;
            target.m_host = m_host;
            target.m_port = m_port;
            if (reference.m_path.empty()) {
                target.m_path = m_path;
                // An empty reference path keeps this query unless the reference brings its own.
                target.m_query = reference.m_query ? reference.m_query : m_query;
            } else {
                if (reference.m_path.front() == '/') {
                    target.m_path = removeDotSegments(reference.m_path);
                } else {
                    std::string merged;
                    // A base with an authority but an empty path merges as if its path were "/".
                    // Otherwise the reference replaces the base's last segment: base "/a/b" and
                    // "../c" merge to "/a/../c", which cleans to "/c".
                    if (m_hasAuthority && m_path.empty()) {
                        merged = "/" + reference.m_path;
                    } else {
                        const std::size_t slash = m_path.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1))
                                 + reference.m_path;
                    }
                    target.m_path = removeDotSegments(merged);
                }
                target.m_query = reference.m_query;
            }
        }
    }
    // The fragment always comes from the reference, even when it has none.
    target.m_fragment = reference.m_fragment;
    return target;
}

int Url::effectivePort() const
{
    if (m_port >= 0)
        return m_port;
    // Any scheme other than "https", the empty one included, gets 80.
    return m_scheme == "https" ? 443 : 80;
}

bool Url::sameOrigin(const Url& other) const
{
    return m_scheme == other.m_scheme && m_host == other.m_host && effectivePort() == other.effectivePort();
}

namespace {

// "host:port", an IPv6 address in brackets; no port when it is not given (-1).
std::string hostAndPort(const std::string& host, int port)
{
    // Host names from normalizeHost hold no ":", so a colon marks an IPv6 address; parsing dropped
    // its brackets and they are put back here.
    std::string out = host.find(':') != std::string::npos ? '[' + host + ']' : host;
    if (port >= 0)
        out += ':' + std::to_string(port);
    return out;
}

} // namespace

std::string Url::authority() const
{
    return (m_userInfo.empty() ? std::string() : m_userInfo + '@') + hostAndPort(m_host, m_port);
}

std::string Url::requestTarget() const
{
    std::string out;
    if (!m_scheme.empty())
        out += m_scheme + ':';
    if (m_hasAuthority)
        out += "//" + authority();
    out += m_path;
    if (m_query)
        out += '?' + *m_query;
    return out;
}

std::string Url::toEncoded() const
{
    std::string out = requestTarget();
    if (m_fragment)
        out += '#' + *m_fragment;
    return out;
}

std::string Url::withoutQuery() const
{
    // Always written with "://", whatever the scheme or authority, and without the user info.
    return m_scheme + "://" + hostAndPort(m_host, m_port) + m_path;
}

} // namespace http
