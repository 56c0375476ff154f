#pragma once
// Web addresses as the HTTP client reads them: parsed leniently (spaces, non-ASCII
// characters and stray "%" are percent-encoded, as browsers do), resolved against the
// address of the answer that named them, and written back in their encoded form.

#include <optional>
#include <string>
#include <string_view>

namespace http {

class Url {
public:
    // An absolute address or a reference relative to another; nullopt when it cannot be
    // one (a bad port, a host with characters no host has, text before the scheme).
    static std::optional<Url> parse(std::u16string_view text);
    static std::optional<Url> parse(std::string_view utf8);

    // The reference resolved against this address (RFC 3986, with "." and ".." segments
    // removed); nullopt when the result is no usable address.
    std::optional<Url> resolved(const Url& reference) const;

    // Lower case; empty for a relative reference.
    const std::string& scheme() const { return m_scheme; }
    // Lower case ASCII (a non-ASCII name in its "xn--" form), an IPv6 address without its
    // brackets; empty when there is none.
    const std::string& host() const { return m_host; }
    // -1 when the address names none.
    int port() const { return m_port; }
    // The port a connection goes to: the one named, else 443 for https and 80 otherwise.
    int effectivePort() const;
    // Percent-encoded path, without the query.
    const std::string& path() const { return m_path; }

    // Same scheme, host and port.
    bool sameOrigin(const Url& other) const;

    // The whole address, percent-encoded.
    std::string toEncoded() const;
    // What goes into a request: the address without its fragment.
    std::string requestTarget() const;
    // For the log: scheme, host, port and path, without user name, query or fragment.
    std::string withoutQuery() const;

private:
    std::string authority() const;

    std::string m_scheme;
    bool m_hasAuthority = false;
    std::string m_userInfo;
    std::string m_host;
    int m_port = -1;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

} // namespace http
