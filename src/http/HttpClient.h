#pragma once
// The one HTTP client of a run: synchronous, so nothing runs nested inside a request.
// The rules live here (form encoding, the redirect loop, cookies, the character set of
// answers, the form-body safety rule, download bounds); the bytes travel through an
// HttpTransport of the system (libcurl on Linux and Windows). TLS 1.2 only, with the
// chain and host name verified.

#include "platform/HttpTransport.h" // HttpError: any failed request, with a readable reason

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Charsets;

class HttpClient {
public:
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

    // Form POST (HTTP/1.0, a new connection every time) of name=value lines; returns the
    // decoded answer text. Empty text when the 15th redirect answer is reached.
    std::u16string post(const std::u16string& url, const std::vector<std::u16string>& lines);
    // GET (HTTP/1.1) into memory. With maxBytes >= 0 the request fails as soon as the
    // body grows past maxBytes.
    std::string get(const std::u16string& url, std::int64_t maxBytes = -1);

    // The application/x-www-form-urlencoded body for the lines.
    static std::string encodeFormBody(const std::vector<std::u16string>& lines);
    // Decodes an answer body by its Content-Type header and, for HTML, its meta tags.
    std::u16string decodeBody(const std::string& body, const std::string& contentType) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
