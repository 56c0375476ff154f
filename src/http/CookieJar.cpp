/*
 * Keeps cookies set by Set-Cookie headers and builds the Cookie header for later requests. store
 * parses one header line into a Cookie, checks its Domain, prefix and Secure rules, replaces any
 * cookie with the same origin, name, domain and path, and caps the jar by dropping the oldest
 * created. headerFor selects the live cookies for a URL's exact origin, host and path, and orders
 * them longer path first. Times are whole UTC seconds from an injected function or the system
 * clock; expires 0 means no expiry time, and a nonzero expires at or before now means dead.
 */
#include "http/CookieJar.h"

#include "text/Text.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace http {
namespace {

// libcurl's bounds, kept so that a server cannot make the jar or the header grow without end.
constexpr std::size_t kMaxSetCookieLine = 5000;
constexpr std::size_t kMaxNameAndValue = 4096;
constexpr std::size_t kMaxCookiesSent = 150;
constexpr std::size_t kMaxHeaderLength = 8190;
constexpr std::size_t kMaxCookiesKept = 3000;

// Only ASCII '0' to '9'.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Scheme, host and port: the one place a cookie goes back to.
std::string originOf(const Url& url)
{
    return url.scheme() + "://" + url.host() + ':' + std::to_string(url.effectivePort());
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && text::toLowerAscii(a) == text::toLowerAscii(b);
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Control characters (other than tab) make a name or value unusable.
bool hasControlCharacters(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

bool isIpAddress(std::string_view host)
{
    if (host.find(':') != std::string_view::npos)
        return true; // IPv6
    int dots = 0;
    for (const char c : host) {
        if (c == '.')
            ++dots;
        else if (!isDigit(c))
            return false;
    }
    return dots == 3;
}

// host is domain or lies under it.
bool domainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    // "a.example.ru" lies under "example.ru"; "badexample.ru" does not, because the character
    // before the suffix must be a dot.
    return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain
        && host[host.size() - domain.size() - 1] == '.';
}

// The folder of a request path: "/a/b" gives "/a", "/x" and "" give "/".
std::string defaultPath(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return "/";
    const std::size_t slash = path.rfind('/');
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// A Path attribute without quotes and without a trailing "/" (but "/" itself).
std::string sanitizedPath(std::string_view path)
{
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    std::string out(path);
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// requestPath lies under cookiePath.
bool pathMatches(std::string_view cookiePath, std::string_view requestPath)
{
    // Cookie "/a" matches "/a" and "/a/b" but not "/ab"; a request path not starting with '/' is
    // treated as "/".
    if (requestPath.empty() || requestPath.front() != '/')
        requestPath = "/";
    if (cookiePath == "/" || cookiePath == requestPath)
        return true;
    if (requestPath.substr(0, cookiePath.size()) != cookiePath)
        return false;
    return cookiePath.back() == '/' || requestPath.size() == cookiePath.size()
        || requestPath[cookiePath.size()] == '/';
}

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Counts the year from March so the leap day falls at its end; 1970-01-01 gives era 4,
    // yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool isDateDelimiter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Letters, digits and ':' are not delimiters, so "07:28:00" stays one token.
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40)
        || (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
}

// Leading digits of token (at least min, at most max, and only those unless more may
// follow); -1 when it does not start so.
int leadingNumber(std::string_view token, std::size_t min, std::size_t max, std::size_t* used = nullptr)
{
    std::size_t count = 0;
    while (count < token.size() && isDigit(token[count]))
        ++count;
    if (count < min || count > max)
        return -1;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value * 10 + (token[i] - '0');
    if (used)
        *used = count;
    return value;
}

} // namespace

// Each token fills the first still-empty field it fits, tried in the order time, day, month, year.
// For "Wed, 21 Oct 2015 07:28:00 GMT": "Wed" and "GMT" fit nothing, "21" becomes the day, "Oct"
// the month, "2015" the year (too long for a day) and "07:28:00" the time. The result is UTC
// seconds since 1970.
std::optional<std::int64_t> parseCookieDate(std::string_view text)
{
    int hour = -1, minute = -1, second = -1, day = -1, month = -1, year = -1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isDateDelimiter(text[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !isDateDelimiter(text[pos]))
            ++pos;
        const std::string_view token = text.substr(start, pos - start);
        if (token.empty())
            continue;
        if (hour < 0) {
            std::size_t used = 0;
            const int h = leadingNumber(token, 1, 2, &used);
            if (h >= 0 && used < token.size() && token[used] == ':') {
                std::string_view rest = token.substr(used + 1);
                const int m = leadingNumber(rest, 1, 2, &used);
                if (m >= 0 && used < rest.size() && rest[used] == ':') {
                    rest = rest.substr(used + 1);
                    const int s = leadingNumber(rest, 1, 2, &used);
                    if (s >= 0) {
                        hour = h;
                        minute = m;
                        second = s;
                        continue;
                    }
                }
            }
        }
        if (day < 0) {
            std::size_t used = 0;
            const int d = leadingNumber(token, 1, 2, &used);
            // A second bare one- or two-digit number reaches the year test only because day is
            // already set.
            if (d >= 0 && (used == token.size() || !isDigit(token[used]))) {
                day = d;
                continue;
            }
        }
        if (month < 0 && token.size() >= 3) {
            static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
            const std::string prefix = text::toLowerAscii(token.substr(0, 3));
            bool found = false;
            for (int i = 0; i < 12; ++i) {
                if (prefix == months[i]) {
                    month = i + 1;
                    found = true;
                    break;
                }
            }
            if (found)
                continue;
        }
        if (year < 0) {
            std::size_t used = 0;
            const int y = leadingNumber(token, 2, 4, &used);
            if (y >= 0 && (used == token.size() || !isDigit(token[used]))) {
                year = y;
                continue;
            }
        }
    }
    // Two-digit years: 70 to 99 mean 19xx, 0 to 69 mean 20xx.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (day < 1 || day > 31 || month < 1 || year < 1601 || hour < 0 || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
           + hour * 3600 + minute * 60 + second;
}

CookieJar::CookieJar(Now now) : m_now(std::move(now)) {}

std::int64_t CookieJar::now() const
{
    if (m_now)
        return m_now();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void CookieJar::dropExpired(std::int64_t time)
{
    std::erase_if(m_cookies, [time](const Cookie& c) { return c.expires != 0 && c.expires <= time; });
}

void CookieJar::store(const Url& url, std::string_view line)
{
    // A line over the bound, or a URL without a host, is ignored whole.
    if (line.size() > kMaxSetCookieLine || url.host().empty())
        return;
    const bool secureRequest = url.scheme() == "https";
    const std::int64_t time = now();

    Cookie cookie;
    cookie.origin = originOf(url);
    bool haveMaxAge = false;
    std::string domainAttribute;
    bool haveDomain = false;

    std::size_t start = 0;
    bool first = true;
    // Splits on ';' with <= so an empty part after a trailing ';' is still visited; the first part
    // is the name=value pair, the rest are attributes, and names and values are trimmed of ASCII
    // space.
    while (start <= line.size()) {
        std::size_t end = line.find(';', start);
        if (end == std::string_view::npos)
            end = line.size();
        const std::string_view part = line.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = part.find('=');
        const std::string_view name = text::trimmedAscii(part.substr(0, eq));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : text::trimmedAscii(part.substr(eq + 1));
        if (first) {
            first = false;
            // A first part without '=', with an empty name, too long, or with control characters
            // drops the whole cookie.
            if (eq == std::string_view::npos || name.empty()
                || name.size() + value.size() > kMaxNameAndValue || hasControlCharacters(name)
                || hasControlCharacters(value))
                return;
            cookie.name = std::string(name);
            cookie.value = std::string(value);
        } else if (equalsIgnoringAsciiCase(name, "secure")) {
            if (!secureRequest)
                return; // only https may set a Secure cookie
            cookie.secure = true;
        } else if (equalsIgnoringAsciiCase(name, "domain") && !value.empty()) {
            std::string_view domain = value;
            // A leading dot is dropped and the domain lowercased before it is checked against the
            // host.
            if (domain.front() == '.')
                domain.remove_prefix(1);
            domainAttribute = text::toLowerAscii(domain);
            haveDomain = true;
        } else if (equalsIgnoringAsciiCase(name, "path")) {
            // A Path not starting with '/' (bare or after a quote) is ignored, leaving the
            // request's folder.
            if (!value.empty() && (value.front() == '/' || (value.size() > 1 && value[0] == '"' && value[1] == '/')))
                cookie.path = sanitizedPath(value);
        } else if (equalsIgnoringAsciiCase(name, "max-age")) {
            haveMaxAge = true;
            std::string_view digits = value;
            // One leading quote is skipped and digits stop at the next quote; any other non-digit
            // makes the value invalid.
            if (!digits.empty() && digits.front() == '"')
                digits.remove_prefix(1);
            std::int64_t seconds = 0;
            bool valid = !digits.empty();
            bool overflow = false;
            for (const char c : digits) {
                if (c == '"')
                    break;
                if (!isDigit(c)) {
                    valid = false;
                    break;
                }
                // Checked before multiplying, so seconds never passes the int64 maximum; a longer
                // number saturates to it.
                if (seconds > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
                    overflow = true;
                    break;
                }
                seconds = seconds * 10 + (c - '0');
            }
            if (overflow)
                cookie.expires = std::numeric_limits<std::int64_t>::max();
            else if (!valid || seconds == 0)
                cookie.expires = 1; // already expired
            else
                cookie.expires = seconds > std::numeric_limits<std::int64_t>::max() - time
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : time + seconds;
        } else if (equalsIgnoringAsciiCase(name, "expires") && !haveMaxAge) {
            // Max-Age wins in either order: Expires is ignored after it, and a later Max-Age
            // overwrites an earlier Expires. A date at or before 1970 becomes 1 so that 0 keeps
            // meaning no expiry.
            if (const std::optional<std::int64_t> date = parseCookieDate(value))
                cookie.expires = *date <= 0 ? 1 : *date;
        }
    }
    if (haveMaxAge && cookie.expires == 0)
        cookie.expires = 1;

    const std::string& host = url.host();
    if (haveDomain) {
        const bool hostIsIp = isIpAddress(host);
        // An address host needs Domain to equal it exactly; a named host needs Domain to contain
        // it or lie above it and hold a dot (or be "localhost"), so Domain=ru alone is refused.
        const bool fitsHost = hostIsIp ? domainAttribute == host
                                       : domainMatches(host, domainAttribute)
                                             && (domainAttribute.find('.') != std::string::npos
                                                 || domainAttribute == "localhost");
        if (!fitsHost)
            return;
        cookie.domain = domainAttribute;
        cookie.hostOnly = hostIsIp;
    } else {
        cookie.domain = host;
    }
    if (cookie.path.empty())
        cookie.path = defaultPath(url.path());

    // Prefixes that promise how the cookie was set.
    if (startsWithIgnoringAsciiCase(cookie.name, "__Secure-") && !cookie.secure)
        return;
    if (startsWithIgnoringAsciiCase(cookie.name, "__Host-")
        && (!cookie.secure || !cookie.hostOnly || cookie.path != "/"))
        return;

    dropExpired(time);
    // Plain http may not replace or shadow a Secure cookie.
    if (!secureRequest) {
        // Without https a cookie is dropped when a Secure cookie of the same name has an
        // overlapping domain and path.
        for (const Cookie& old : m_cookies)
            if (old.secure && old.name == cookie.name
                && (domainMatches(old.domain, cookie.domain) || domainMatches(cookie.domain, old.domain))
                && (pathMatches(old.path, cookie.path) || pathMatches(cookie.path, old.path)))
                return;
    }

    const auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& old) {
        return old.origin == cookie.origin && old.name == cookie.name && old.domain == cookie.domain
            && old.path == cookie.path;
    });
    // A replacement keeps its predecessor's creation number, and so its place in the sort order.
    if (same != m_cookies.end()) {
        cookie.created = same->created;
        m_cookies.erase(same);
    } else {
        cookie.created = ++m_created;
    }
    if (cookie.expires != 0 && cookie.expires <= time)
        return; // an expired cookie only deletes its predecessor
    // At the bound the oldest-created cookie makes room.
    if (m_cookies.size() >= kMaxCookiesKept)
        m_cookies.erase(std::min_element(m_cookies.begin(), m_cookies.end(),
                                         [](const Cookie& a, const Cookie& b) { return a.created < b.created; }));
    m_cookies.push_back(std::move(cookie));
}

std::string CookieJar::headerFor(const Url& url) const
{
    const std::int64_t time = now();
    const std::string& host = url.host();
    const bool secureRequest = url.scheme() == "https";
    const bool hostIsIp = isIpAddress(host);
    const std::string origin = originOf(url);
    std::vector<const Cookie*> matches;
    for (const Cookie& cookie : m_cookies) {
        // Cookies go back only to the exact scheme, host and port that set them; domain and path
        // rules narrow that further.
        if (cookie.origin != origin)
            continue;
        if (cookie.expires != 0 && cookie.expires <= time)
            continue;
        if (cookie.secure && !secureRequest)
            continue;
        const bool hostFits = cookie.hostOnly ? cookie.domain == host
                                              : !hostIsIp && domainMatches(host, cookie.domain);
        if (!hostFits || !pathMatches(cookie.path, url.path()))
            continue;
        matches.push_back(&cookie);
        // The cap is applied in jar order, before sorting, so the 150 sent are the first found.
        if (matches.size() == kMaxCookiesSent)
            break;
    }
    // Longer path first, then longer domain, longer name, earlier creation.
    std::sort(matches.begin(), matches.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size())
            return a->path.size() > b->path.size();
        if (a->domain.size() != b->domain.size())
            return a->domain.size() > b->domain.size();
        if (a->name.size() != b->name.size())
            return a->name.size() > b->name.size();
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* cookie : matches) {
        const std::size_t added = cookie->name.size() + 1 + cookie->value.size() + (header.empty() ? 0 : 2);
        // Stops at the first cookie that would reach the bound, so shorter cookies after it are
        // not tried.
        if (header.size() + added >= kMaxHeaderLength)
            break;
        if (!header.empty())
            header += "; ";
        header += cookie->name + '=' + cookie->value;
    }
    return header;
}

} // namespace http
