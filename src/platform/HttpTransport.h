#pragma once
// One HTTP exchange on the wire, as the system does it (libcurl on Linux). The rules of the
// program's HTTP client (redirects, cookies, character sets, what may be sent where) live
// in src/http/HttpClient; a transport only carries one request and brings back one answer.
//
// What every transport guarantees: http and https only; TLS 1.2 and nothing else, with the
// certificate chain and the host name verified; no proxy, whatever the environment says;
// no redirect followed and no cookie kept on its own.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Any failed request: connection, TLS, time-out, status outside 200-299, a redirect
// without Location, a body over the allowed size. what() is a readable reason.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The exchange ran out of HttpRequest::totalTimeoutMs.
class HttpTimeLimitError : public HttpError {
public:
    using HttpError::HttpError;
};

// Header lines as (name, value), in the order they go out or came in.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    enum class Method { Get, Post };
    enum class Version {
        Http10, // on a new connection, closed after the answer
        Http11, // a connection kept from an earlier request may carry it
    };

    Method method = Method::Get;
    // Absolute http or https address, already checked and percent-encoded; a fragment is
    // not sent.
    std::string url;
    // Sent in this order right after Host (which comes from url). A Content-Length header
    // stands where the body's length goes; its value is always the body's size.
    HttpHeaders headers;
    // Bytes of a POST; ignored for a GET.
    std::string body;
    Version version = Version::Http11;
    // PEM file of the roots that are trusted instead of the system's; empty: the system's.
    std::u16string trustedRoots;
    // Longest time without any byte moving on the connection (TLS handshake included)
    // before the request fails; 0: no limit.
    int readTimeoutMs = 0;
    // Longest time for the connection to be made, TLS handshake included; 0: the
    // transport's own (minutes).
    int connectTimeoutMs = 0;
    // Longest time for the whole exchange, however steadily bytes move; 0: no limit.
    int totalTimeoutMs = 0;
    // Reading stops, and the answer comes back marked bodyOverLimit, as soon as the body
    // would grow past this many bytes; -1: no limit.
    std::int64_t maxBodyBytes = -1;
    // When set, the body of an answer in 200-299 is handed here piece by piece as it
    // arrives instead of being gathered in HttpResponse::body (maxBodyBytes still counts).
    // An exception thrown by it ends the transfer and leaves send() as it was thrown.
    std::function<void(std::string_view)> bodySink;
    // Whether the body of an answer outside 200-299 is read at all. When it is not, the
    // transfer stops at its first byte: a redirect or error page is never waited for.
    bool readBodyOfFailure = false;
};

struct HttpResponse {
    // Of the final answer: an interim 1xx answer is replaced by the one that follows. Only
    // the status line counts, never a header that looks like one.
    int status = 0;
    // The reason phrase of the status line, as it came (Latin-1 bytes).
    std::string reason;
    // Every header line of the final answer, names as spelled, values without the white
    // space around them.
    HttpHeaders headers;
    std::string body;
    // The body was cut off at HttpRequest::maxBodyBytes.
    bool bodyOverLimit = false;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // One round trip. Any answer that arrives comes back, whatever its status; a failure
    // to get one (connection, TLS, time-out, a connection closed before the answer's
    // headers ended, no memory for the answer) throws HttpError with a readable reason.
    // The transport stays usable after any failure.
    virtual HttpResponse send(const HttpRequest& request) = 0;
};
