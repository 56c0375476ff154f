#pragma once
// The cookies of a run, in memory only: taken from every answer's Set-Cookie headers
// (redirect answers included) and sent back in a Cookie header to the addresses they
// belong to. A cookie goes back only to the origin that set it (scheme, host and port:
// what https set never goes out over http, what another port set never reaches the
// portal), and there by the rules browsers and libcurl follow: domain and path prefixes,
// Secure only over https, Max-Age before Expires, an expired cookie deleted.

#include "http/Url.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

class CookieJar {
public:
    // Seconds since 1970-01-01 UTC.
    using Now = std::function<std::int64_t()>;

    // now: the time cookies expire by; empty for the system's clock.
    explicit CookieJar(Now now = {});

    // Takes in the value of one Set-Cookie header of an answer from url. A cookie that is
    // malformed, too large, for another domain, or Secure from plain http is ignored.
    void store(const Url& url, std::string_view setCookie);
    // The Cookie header value for a request to url ("a=1; b=2"), longest path first;
    // empty when no cookie goes there. Only cookies set by url's origin go there.
    std::string headerFor(const Url& url) const;

    std::size_t size() const { return m_cookies.size(); }
    void clear() { m_cookies.clear(); }

private:
    struct Cookie {
        std::string origin; // scheme://host:port of the answer that set it
        std::string name;
        std::string value;
        std::string domain;   // lower case, without a leading dot
        bool hostOnly = true; // no Domain attribute: only the very host that set it
        std::string path;
        bool secure = false;
        std::int64_t expires = 0; // 0: when the run ends
        std::uint64_t created = 0;
    };

    std::int64_t now() const;
    void dropExpired(std::int64_t now);

    Now m_now;
    std::vector<Cookie> m_cookies;
    std::uint64_t m_created = 0;
};

// An HTTP date of a cookie's Expires attribute as seconds since 1970 UTC (RFC 6265
// parsing: "Wed, 21 Oct 2015 07:28:00 GMT", "Wednesday, 21-Oct-15 07:28:00 GMT",
// "Wed Oct 21 07:28:00 2015" ...); nullopt when it is no date.
std::optional<std::int64_t> parseCookieDate(std::string_view text);

} // namespace http
