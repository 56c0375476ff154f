#pragma once
// The one HTTP client of a run: synchronous (libcurl easy interface), so nothing runs
// nested inside a request. Cookies live in memory for the whole run. Redirects are
// followed by our own loop. TLS 1.2 only, with the chain and host name verified.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

// Any failed request: connection, TLS, time-out, status outside 200-299, a redirect
// without Location, a body over the allowed size. what() is a readable reason.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // PEM bundle used instead of the system's roots; empty restores the system's.
    void setTrustedCertificates(const QString& pemPath);
    // Longest time without any byte moving before a request fails; 0 means none.
    void setReadTimeout(int milliseconds);
    int readTimeout() const;

    // Form POST (HTTP/1.0, a new connection every time) of name=value lines; returns the
    // decoded answer text. Empty text when the 15th redirect answer is reached.
    QString post(const QString& url, const QStringList& lines);
    // GET (HTTP/1.1) into memory. With maxBytes >= 0 the request fails as soon as the
    // body grows past maxBytes.
    QByteArray get(const QString& url, qint64 maxBytes = -1);

    // The application/x-www-form-urlencoded body for the lines (exposed for tests).
    static QByteArray encodeFormBody(const QStringList& lines);
    // Decodes an answer body by its Content-Type header and, for HTML, its meta tags.
    static QString decodeBody(const QByteArray& body, const QByteArray& contentType);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
