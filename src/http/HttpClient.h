#pragma once
// The one HTTP client of a run: synchronous, so nothing runs nested inside a request.
// The rules live here (form encoding, the redirect loop, cookies, the character set of
// answers, the form-body safety rule, size caps and deadlines); the bytes travel through an
// HttpTransport of the system (libcurl on Linux and Windows). TLS 1.2 only, with the
// chain and host name verified.

#include "platform/HttpTransport.h" // HttpError: any failed request, with a readable reason

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Charsets;

// What one request may take (src/http/HttpClient.h).
struct RequestLimits {
    std::int64_t maxBytes = -1;                    // fail as soon as the body passes this; -1: none
    std::chrono::milliseconds connectTimeout {0};  // 0: the client's default
    std::chrono::milliseconds deadline {0};        // the whole request, redirects included; 0: the client's default
};

class HttpClient {
public:
    // The program's figures (docs/user-guide.md, "Time-outs and limits").
    // A portal page: far more than any page the portal sends, far less than memory.
    static constexpr std::int64_t kPortalPageLimit = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kConnectTimeout {15'000};
    // A form POST with the redirects it leads to.
    static constexpr std::chrono::milliseconds kFormDeadline {60'000};
    // A GET or download whose caller names no deadline of its own.
    static constexpr std::chrono::milliseconds kGetDeadline {30'000};

    // Both must outlive the client.
    HttpClient(HttpTransport& transport, const Charsets& charsets);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // PEM bundle used instead of the system's roots; empty restores the system's.
    void setTrustedCertificates(const std::u16string& pemPath);
    // Longest time without any byte moving before a request fails; 0 means none.
    void setReadTimeout(int milliseconds);
    int readTimeout() const;
    // What a form POST may take: by default kPortalPageLimit, kConnectTimeout, kFormDeadline.
    void setFormLimits(const RequestLimits& limits);
    const RequestLimits& formLimits() const;
    // The time-outs that a 0 in a request's limits stands for: by default kConnectTimeout
    // and kGetDeadline.
    void setDefaultTimeouts(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds deadline);

    // Form POST (HTTP/1.0, a new connection every time) of name=value lines, with the
    // cookies of the address's origin (scheme, host and port), and under formLimits();
    // returns the decoded answer text. Empty text when the 15th redirect answer is reached.
    std::u16string post(const std::u16string& url, const std::vector<std::u16string>& lines);
    // GET (HTTP/1.1) into memory, without cookies (none sent, none kept). With maxBytes >= 0
    // the request fails as soon as the body grows past maxBytes.
    std::string get(const std::u16string& url, std::int64_t maxBytes = -1);
    std::string get(const std::u16string& url, const RequestLimits& limits);
    // GET without cookies (none sent, none kept), the body handed to sink piece by piece as it
    // arrives, so that a large download never sits in memory. Fails (HttpError) past
    // limits.maxBytes or the deadline; an exception thrown by sink fails the request too
    // (it comes out of download as it was thrown). On a failure sink may have had a part.
    void download(const std::u16string& url, const RequestLimits& limits,
                  const std::function<void(std::string_view)>& sink);

    // The application/x-www-form-urlencoded body for the lines.
    static std::string encodeFormBody(const std::vector<std::u16string>& lines);
    // Decodes an answer body by its Content-Type header and, for HTML, its meta tags.
    std::u16string decodeBody(const std::string& body, const std::string& contentType) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
