#include "monitor/HttpClient.h"

#include <curl/curl.h>

#include <QFile>
#include <QUrl>

#include <chrono>
#include <mutex>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr char kUserAgent[] = "Mozilla/5.0 Firefox/59.0";
constexpr char kAcceptHeader[] =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
// The redirect answer with this number is not followed any more.
constexpr int kRedirectAnswerLimit = 15;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isRedirectStatus(int status)
{
    return status >= 300 && status <= 399 && status != 304;
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && effectivePort(a) == effectivePort(b);
}

QUrl parseRequestUrl(const QString& text)
{
    const QUrl url(text);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw HttpError("Not an http or https address: " + text.toStdString());
    return url;
}

QString defaultReason(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    default: return {};
    }
}

} // namespace

struct HttpClient::Impl {
    // One request as it goes out; a redirect changes it for the next round.
    struct Request {
        QUrl url;
        bool post = false;
        QByteArray body;
        // Form POSTs (and the redirects they lead to) run as HTTP/1.0 on a new connection.
        bool formRequest = false;
        qint64 maxBytes = -1;
    };

    // What one round trip brought back, filled by the curl callbacks.
    struct Answer {
        int status = 0;
        QString reason;
        QByteArray contentType;
        QByteArray location;
        bool hasLocation = false;
        QByteArray body;
    };

    // State of the transfer that curl_easy_perform is running.
    struct Transfer {
        Impl* owner = nullptr;
        const Request* request = nullptr;
        Answer answer;
        bool bodyNotNeeded = false;
        bool tooLarge = false;
        bool timedOut = false;
        bool connected = false;
        SteadyClock::time_point lastActivity;
    };

    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    QByteArray defaultCaInfo;
    QByteArray defaultCaPath;
    QByteArray trustedCertificates;
    int readTimeoutMs = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Impl()
    {
        initCurlOnce();
        handle = curl_easy_init();
        if (!handle)
            throw HttpError("The HTTP client could not be set up");
        char* path = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &path) == CURLE_OK && path)
            defaultCaInfo = path;
        path = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &path) == CURLE_OK && path)
            defaultCaPath = path;

        // Only Accept is ours among the headers; the empty "Expect:" keeps curl from adding
        // one. Content-Type and Content-Length of a POST come from curl's own form POST,
        // so they never linger on later GETs.
        headers = curl_slist_append(headers, kAcceptHeader);
        headers = curl_slist_append(headers, "Expect:");

        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_PROXY, ""); // direct, whatever the environment says
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""); // cookie store in memory for the run
        curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &Impl::onTrace);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    ~Impl()
    {
        curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
    }

    void applyTrust()
    {
        if (trustedCertificates.isEmpty()) {
            curl_easy_setopt(handle, CURLOPT_CAINFO,
                             defaultCaInfo.isEmpty() ? nullptr : defaultCaInfo.constData());
            curl_easy_setopt(handle, CURLOPT_CAPATH,
                             defaultCaPath.isEmpty() ? nullptr : defaultCaPath.constData());
        } else {
            // The bundle replaces the system's roots altogether.
            curl_easy_setopt(handle, CURLOPT_CAINFO, trustedCertificates.constData());
            curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        }
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        const size_t length = size * count;
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(length)).trimmed();
        Answer& answer = transfer->answer;
        if (line.startsWith("HTTP/")) {
            // A new status line: an interim 1xx answer is replaced by the one that follows.
            answer = Answer();
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 2)
                answer.status = parts[1].toInt();
            const qsizetype reasonStart = line.indexOf(' ', line.indexOf(' ') + 1);
            if (reasonStart > 0)
                answer.reason = QString::fromLatin1(line.mid(reasonStart + 1).trimmed());
            return length;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return length;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type") {
            answer.contentType = value;
        } else if (name == "location" && !answer.hasLocation && !value.isEmpty()) {
            answer.location = value;
            answer.hasLocation = true;
        }
        return length;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        const size_t length = size * count;
        Answer& answer = transfer->answer;
        if (!isSuccessStatus(answer.status)) {
            // Redirect and error bodies are never used: stop reading rather than take in
            // whatever the server keeps sending.
            transfer->bodyNotNeeded = true;
            return 0;
        }
        const qint64 maxBytes = transfer->request->maxBytes;
        if (maxBytes >= 0 && answer.body.size() + static_cast<qint64>(length) > maxBytes) {
            transfer->tooLarge = true;
            return 0;
        }
        answer.body.append(data, static_cast<qsizetype>(length));
        return length;
    }

    // Every byte that moves on the connection, TLS handshake records included, passes
    // here (curl's trace hook). Only the moment is kept; the data, which holds the form,
    // is not looked at. The first bytes also tell that the connection attempt is over:
    // how long that may take is left to the operating system.
    static int onTrace(CURL*, curl_infotype type, char*, size_t, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        if (transfer && type != CURLINFO_TEXT) {
            transfer->connected = true;
            transfer->lastActivity = SteadyClock::now();
        }
        return 0;
    }

    static int onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // curl calls this at least once a second, also while it waits.
        auto* transfer = static_cast<Transfer*>(userData);
        const int timeoutMs = transfer->owner->readTimeoutMs;
        if (timeoutMs <= 0 || !transfer->connected)
            return 0;
        if (SteadyClock::now() - transfer->lastActivity >= std::chrono::milliseconds(timeoutMs)) {
            transfer->timedOut = true;
            return 1;
        }
        return 0;
    }

    // One round trip; fails on transport trouble, returns any answer that arrived.
    Answer roundTrip(const Request& request)
    {
        Transfer transfer;
        transfer.owner = this;
        transfer.request = &request;
        transfer.lastActivity = SteadyClock::now();

        const QByteArray url = request.url.toEncoded();
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        if (request.post) {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        } else {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION,
                         request.formRequest ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, request.formRequest ? 1L : 0L);
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, request.formRequest ? 1L : 0L);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        errorBuffer[0] = '\0';

        const CURLcode result = curl_easy_perform(handle);

        // The request object dies with this call; curl must not point into it.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);

        if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.bodyNotNeeded))
            return std::move(transfer.answer);
        if (result == CURLE_WRITE_ERROR && transfer.tooLarge)
            throw HttpError("The answer is larger than " + std::to_string(request.maxBytes)
                            + " bytes");
        if (result == CURLE_ABORTED_BY_CALLBACK && transfer.timedOut)
            throw HttpError("Read time-out: no data for " + std::to_string(readTimeoutMs) + " ms");
        std::string reason = curl_easy_strerror(result);
        if (errorBuffer[0] != '\0')
            reason += std::string(": ") + errorBuffer;
        throw HttpError(reason);
    }

    // Runs a request with its redirects; the final answer, or an empty one when the
    // redirect limit is reached.
    Answer execute(Request request)
    {
        for (int redirectAnswers = 0;;) {
            Answer answer = roundTrip(request);
            if (isRedirectStatus(answer.status)) {
                if (!answer.hasLocation)
                    throw HttpError("HTTP " + std::to_string(answer.status)
                                    + " redirect without a Location");
                if (++redirectAnswers >= kRedirectAnswerLimit)
                    return {};
                const QUrl next =
                    request.url.resolved(QUrl(QString::fromUtf8(answer.location)));
                if (!next.isValid())
                    throw HttpError("Redirect to an unusable address: "
                                    + answer.location.toStdString());
                if (answer.status == 303) {
                    request.post = false;
                    request.body.clear();
                } else if (request.post) {
                    // The form carries the password: it never leaves TLS and never goes to
                    // another server; a move to another origin continues as a plain GET.
                    if (next.scheme() != QLatin1String("https"))
                        throw HttpError("Refused to send form data over "
                                        + next.scheme().toStdString() + " after a redirect");
                    if (!sameOrigin(request.url, next)) {
                        request.post = false;
                        request.body.clear();
                    }
                }
                request.url = next;
                continue;
            }
            if (!isSuccessStatus(answer.status)) {
                QString reason = answer.reason.isEmpty() ? defaultReason(answer.status) : answer.reason;
                std::string text = "HTTP " + std::to_string(answer.status);
                if (!reason.isEmpty())
                    text += " " + reason.toStdString();
                throw HttpError(text);
            }
            return answer;
        }
    }
};

HttpClient::HttpClient() : d(std::make_unique<Impl>())
{
    d->applyTrust();
}

HttpClient::~HttpClient() = default;

void HttpClient::setTrustedCertificates(const QString& pemPath)
{
    d->trustedCertificates = pemPath.isEmpty() ? QByteArray() : QFile::encodeName(pemPath);
    d->applyTrust();
}

void HttpClient::setReadTimeout(int milliseconds)
{
    d->readTimeoutMs = std::max(0, milliseconds);
}

int HttpClient::readTimeout() const
{
    return d->readTimeoutMs;
}

QString HttpClient::post(const QString& url, const QStringList& lines)
{
    Impl::Request request;
    request.url = parseRequestUrl(url);
    if (request.url.scheme() != QLatin1String("https"))
        throw HttpError("Refused to send form data over plain http: " + url.toStdString());
    request.post = true;
    request.body = encodeFormBody(lines);
    request.formRequest = true;
    const Impl::Answer answer = d->execute(std::move(request));
    return decodeBody(answer.body, answer.contentType);
}

QByteArray HttpClient::get(const QString& url, qint64 maxBytes)
{
    Impl::Request request;
    request.url = parseRequestUrl(url);
    request.maxBytes = maxBytes;
    return d->execute(std::move(request)).body;
}
