/*
 * Runs every HTTP request of the client: post, get and download each build an Impl::Request, and
 * Impl::execute loops over round trips until a 2xx answer, an error, the redirect limit or the
 * deadline ends it. roundTrip turns a Request into the transport's HttpRequest. For requests that
 * ask for cookies, it adds the Cookie header from the one jar in Impl and feeds the answer's
 * Set-Cookie headers back into that jar, so cookies last across calls for the client's lifetime.
 * Settings stored in Impl apply to every later request. Any exception is logged with the address
 * cut by withoutQuery, then rethrown unchanged.
 */
#include "http/HttpClient.h"

#include "http/CookieJar.h"
#include "http/HttpText.h"
#include "http/Url.h"
#include "platform/Charsets.h"
#include "platform/Log.h"
#include "text/Text.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

namespace {

// Header values that roundTrip puts on requests: the agent and Accept on every round, the form
// type as Content-Type on POSTs only.
constexpr char kUserAgent[] = "Mozilla/5.0 Firefox/59.0";
constexpr char kAccept[] = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr char kFormType[] = "application/x-www-form-urlencoded";
// The redirect answer with this number is not followed any more.
constexpr int kRedirectAnswerLimit = 15;
// Set-Cookie headers taken from one answer; a server that sends more is not listened to.
constexpr int kSetCookiesPerAnswer = 50;

// 304 lies in the 3xx range but is excluded, so it is not followed; it falls to the non-success
// branch of execute and fails as "HTTP 304".
bool isRedirectStatus(int status)
{
    return status >= 300 && status <= 399 && status != 304;
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// Used only when the answer carries no reason text; any other number gives empty, so the message
// is just the number, e.g. "HTTP 418".
std::string defaultReason(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return {};
    }
}

// Compares the header name after lowering it, so wanted must be given in lower case, as every
// caller here does.
bool isHeader(const std::string& name, std::string_view wanted)
{
    return text::toLowerAscii(name) == wanted;
}

// Rejects text that does not parse, has no host, or has a scheme other than http or https; the
// HttpError reaches the caller's catch, which logs it.
http::Url parseRequestUrl(const std::u16string& text)
{
    const std::optional<http::Url> url = http::Url::parse(text);
    if (!url || url->host().empty() || (url->scheme() != "http" && url->scheme() != "https"))
        throw HttpError("Not an http or https address: " + text::toUtf8(text));
    return *url;
}

// The address as the log may show it: no query, no user name.
std::string loggedAddress(const std::u16string& text)
{
    // Falls back to a fixed placeholder when the text has no scheme or host.
    const std::optional<http::Url> url = http::Url::parse(text);
    return url && !url->scheme().empty() && !url->host().empty() ? url->withoutQuery()
                                                                 : std::string("(no address)");
}

} // namespace

// Holds the state every request shares: the transport, the charset decoder, the single cookie jar
// and the settings that the public setters change.
struct HttpClient::Impl {
    using SteadyClock = std::chrono::steady_clock;

    // One request as it goes out; a redirect changes it for the next round.
    struct Request {
        http::Url url;
        bool post = false;
        std::string body;
        // Form POSTs (and the redirects they lead to) run as HTTP/1.0 on a new connection.
        bool formRequest = false;
        // Cookies are sent and kept only for the form requests to the portal.
        bool cookies = false;
        // Zero time-outs here are replaced by the client's defaults in execute; maxBytes goes to
        // the transport and is checked again on the final body.
        RequestLimits limits;
        // The body of the final answer goes here instead of into memory.
        const std::function<void(std::string_view)>* sink = nullptr;
    };

    // What the request finally brought back.
    struct Answer {
        std::string contentType;
        std::string body;
    };

    Impl(HttpTransport& transport, const Charsets& charsets) : transport(transport), charsets(charsets) {}

    HttpTransport& transport;
    const Charsets& charsets;
    // Filled and read only by requests with cookies set, which post alone does; get and download
    // never touch it.
    http::CookieJar cookies;
    std::u16string trustedCertificates;
    int readTimeoutMs = 0;
    std::chrono::milliseconds defaultConnectTimeout = kConnectTimeout;
    std::chrono::milliseconds defaultDeadline = kGetDeadline;
    // Copied into each post request at call time, so setFormLimits affects only later posts.
    RequestLimits formLimits {kPortalPageLimit, kConnectTimeout, kFormDeadline};

    // One round trip; with cookies, the answer's are taken in whatever its status.
    HttpResponse roundTrip(const Request& request, std::chrono::milliseconds connectTimeout,
                           std::chrono::milliseconds timeLeft)
    {
        // Header order on the wire: User-Agent, Cookie when there is one, Accept, then
        // Content-Length and Content-Type for a POST.
        HttpRequest wire;
        wire.method = request.post ? HttpRequest::Method::Post : HttpRequest::Method::Get;
        wire.url = request.url.requestTarget();
        wire.headers.emplace_back("User-Agent", kUserAgent);
        if (request.cookies) {
            const std::string cookie = cookies.headerFor(request.url);
            if (!cookie.empty())
                wire.headers.emplace_back("Cookie", cookie);
        }
        wire.headers.emplace_back("Accept", kAccept);
        if (request.post) {
            wire.headers.emplace_back("Content-Length", std::to_string(request.body.size()));
            wire.headers.emplace_back("Content-Type", kFormType);
            wire.body = request.body;
        }
        wire.version = request.formRequest ? HttpRequest::Version::Http10 : HttpRequest::Version::Http11;
        wire.trustedRoots = trustedCertificates;
        wire.readTimeoutMs = readTimeoutMs;
        wire.connectTimeoutMs = toMilliseconds(connectTimeout);
        // execute passes only a positive time left, and the max keeps the total at least 1 ms
        // after clamping.
        wire.totalTimeoutMs = std::max(1, toMilliseconds(timeLeft));
        wire.maxBodyBytes = request.limits.maxBytes;
        wire.readBodyOfFailure = false;
        if (request.sink)
            wire.bodySink = [sink = request.sink](std::string_view piece) { (*sink)(piece); };

        HttpResponse response = transport.send(wire);
        // Cookies are taken whatever the status, redirects included, so a cookie set by a 302 goes
        // with the next round. They are stored against this round's url. taken counts every
        // Set-Cookie header, so from the 51st on, none are stored.
        if (request.cookies) {
            int taken = 0;
            for (const auto& [name, value] : response.headers)
                if (isHeader(name, "set-cookie") && taken++ < kSetCookiesPerAnswer)
                    cookies.store(request.url, value);
        }
        return response;
    }

    // Clamps to [0, INT_MAX]: a negative duration gives 0, and 3,000,000,000 ms gives 2147483647.
    static int toMilliseconds(std::chrono::milliseconds duration)
    {
        return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(duration.count(), 0,
                                                                           std::numeric_limits<int>::max()));
    }

    // Runs a request with its redirects; the final answer, or nullopt when the redirect
    // limit is reached. The deadline covers every round.
    std::optional<Answer> execute(Request request)
    {
        // Zero or negative limits fall back to the client's current defaults, read once per
        // execute.
        const std::chrono::milliseconds connectTimeout =
            request.limits.connectTimeout > std::chrono::milliseconds::zero() ? request.limits.connectTimeout
                                                                              : defaultConnectTimeout;
        const std::chrono::milliseconds deadline =
            request.limits.deadline > std::chrono::milliseconds::zero() ? request.limits.deadline : defaultDeadline;
        // One deadline for all rounds, so redirects share the same time budget.
        const SteadyClock::time_point deadlineAt = SteadyClock::now() + deadline;
        const auto deadlineError = [&] {
            return HttpError("Time-out: the request took longer than " + std::to_string(deadline.count()) + " ms");
        };

        for (int redirectAnswers = 0;;) {
            // Rounded up, so 0.4 ms left becomes 1 ms and still gets a round; only no time at all
            // throws.
            const auto timeLeft = std::chrono::ceil<std::chrono::milliseconds>(deadlineAt - SteadyClock::now());
            if (timeLeft <= std::chrono::milliseconds::zero())
                throw deadlineError();
            HttpResponse response;
            try {
                response = roundTrip(request, connectTimeout, timeLeft);
            } catch (const HttpTimeLimitError&) {
                throw deadlineError();
            } catch (const HttpError&) {
                if (SteadyClock::now() >= deadlineAt)
                    throw deadlineError();
                throw;
            }
            if (isRedirectStatus(response.status)) {
                // The first non-empty Location header is used; a redirect with none fails.
                const std::string* location = nullptr;
                for (const auto& [name, value] : response.headers)
                    if (isHeader(name, "location") && !value.empty()) {
                        location = &value;
                        break;
                    }
                if (!location)
                    throw HttpError("HTTP " + std::to_string(response.status)
                                    + " redirect without a Location");
                // The counter rises before the address is checked: the 15th redirect answer makes
                // it 15 and returns nullopt, so at most 14 redirects are followed.
                if (++redirectAnswers >= kRedirectAnswerLimit)
                    return std::nullopt;
                const std::optional<http::Url> reference = http::Url::parse(text::fromUtf8(*location));
                // A relative Location is resolved against the address of the current round.
                const std::optional<http::Url> next = reference ? request.url.resolved(*reference) : std::nullopt;
                if (!next)
                    throw HttpError("Redirect to an unusable address: " + *location);
                // A 303 always turns the request into a GET with no body; any other redirect keeps
                // a POST under the rules below.
                if (response.status == 303) {
                    request.post = false;
                    request.body.clear();
                } else if (request.post) {
                    // The form carries the password: it never leaves TLS and never goes to
                    // another server; a move to another origin continues as a plain GET.
                    if (next->scheme() != "https")
                        throw HttpError("Refused to send form data over " + next->scheme()
                                        + " after a redirect");
                    // A form redirected within its origin stays a POST; to another https origin it
                    // goes on as a plain GET without the body.
                    if (!request.url.sameOrigin(*next)) {
                        request.post = false;
                        request.body.clear();
                    }
                }
                // For a POST, the https check above runs first, so a move to http fails with the
                // form-data message instead.
                if ((next->scheme() != "http" && next->scheme() != "https") || next->host().empty())
                    throw HttpError("Redirect to an unusable address: " + *location);
                // formRequest, cookies, limits and sink stay as they were for every following
                // round.
                request.url = *next;
                continue;
            }
            if (!isSuccessStatus(response.status)) {
                const std::string reason = response.reason.empty()
                                               ? defaultReason(response.status)
                                               : text::toUtf8(text::fromLatin1(response.reason));
                std::string message = "HTTP " + std::to_string(response.status);
                if (!reason.empty())
                    message += " " + reason;
                throw HttpError(message);
            }
            // Either the transport flagged the overflow or the body is too long: with maxBytes
            // 4194304, a 4194305-byte body throws; -1 turns the size check off.
            const std::int64_t maxBytes = request.limits.maxBytes;
            if (response.bodyOverLimit
                || (maxBytes >= 0 && static_cast<std::int64_t>(response.body.size()) > maxBytes))
                throw HttpError("The answer is larger than " + std::to_string(maxBytes) + " bytes");
            Answer answer;
            // With several Content-Type headers, the last one wins.
            for (const auto& [name, value] : response.headers)
                if (isHeader(name, "content-type"))
                    answer.contentType = value;
            answer.body = std::move(response.body);
            // A transport that gathered the body after all hands it over in one piece.
            if (request.sink && !answer.body.empty()) {
                (*request.sink)(answer.body);
                answer.body.clear();
            }
            return answer;
        }
    }
};

// Impl is owned by the client; transport and charsets are held by reference.
HttpClient::HttpClient(HttpTransport& transport, const Charsets& charsets)
    : d(std::make_unique<Impl>(transport, charsets))
{
}

HttpClient::~HttpClient() = default;

void HttpClient::setTrustedCertificates(const std::u16string& pemPath)
{
    d->trustedCertificates = pemPath;
}

void HttpClient::setReadTimeout(int milliseconds)
{
    // A negative time becomes 0.
    d->readTimeoutMs = std::max(0, milliseconds);
}

int HttpClient::readTimeout() const
{
    return d->readTimeoutMs;
}

void HttpClient::setFormLimits(const RequestLimits& limits)
{
    d->formLimits = limits;
}

const RequestLimits& HttpClient::formLimits() const
{
    return d->formLimits;
}

void HttpClient::setDefaultTimeouts(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds deadline)
{
    // A non-positive value restores the built-in constant, not the previous setting.
    d->defaultConnectTimeout = connectTimeout > std::chrono::milliseconds::zero() ? connectTimeout : kConnectTimeout;
    d->defaultDeadline = deadline > std::chrono::milliseconds::zero() ? deadline : kGetDeadline;
}

// An http address is refused before anything is sent; redirects are checked again in execute.
std::u16string HttpClient::post(const std::u16string& url, const std::vector<std::u16string>& lines)
{
    try {
        Impl::Request request;
        request.url = parseRequestUrl(url);
        if (request.url.scheme() != "https")
            throw HttpError("Refused to send form data over plain http: " + text::toUtf8(url));
        request.post = true;
        request.body = encodeFormBody(lines);
        request.formRequest = true;
        request.cookies = true;
        request.limits = d->formLimits;
        const std::optional<Impl::Answer> answer = d->execute(std::move(request));
        if (!answer) {
            platform::LogWarning("HTTP POST " + loggedAddress(url) + ": no page after "
                                 + std::to_string(kRedirectAnswerLimit) + " redirect answers");
            return {};
        }
        // The answer bytes become text by its charset.
        return decodeBody(answer->body, answer->contentType);
    } catch (const std::exception& error) {
        platform::LogWarning("HTTP POST " + loggedAddress(url) + ": " + error.what());
        throw;
    }
}

// Only maxBytes is set; the zero time-outs select the client's defaults.
std::string HttpClient::get(const std::u16string& url, std::int64_t maxBytes)
{
    RequestLimits limits;
    limits.maxBytes = maxBytes;
    return get(url, limits);
}

std::string HttpClient::get(const std::u16string& url, const RequestLimits& limits)
{
    try {
        Impl::Request request;
        request.url = parseRequestUrl(url);
        request.limits = limits;
        // Not const, so the body can be moved out below.
        std::optional<Impl::Answer> answer = d->execute(std::move(request));
        if (!answer) {
            platform::LogWarning("HTTP GET " + loggedAddress(url) + ": no page after "
                                 + std::to_string(kRedirectAnswerLimit) + " redirect answers");
            return {};
        }
        return std::move(answer->body);
    } catch (const std::exception& error) {
        platform::LogWarning("HTTP GET " + loggedAddress(url) + ": " + error.what());
        throw;
    }
}

void HttpClient::download(const std::u16string& url, const RequestLimits& limits,
                          const std::function<void(std::string_view)>& sink)
{
    try {
        Impl::Request request;
        request.url = parseRequestUrl(url);
        request.limits = limits;
        request.sink = &sink;
        // Unlike get and post, reaching the redirect limit is an error here, because the sink
        // would have had nothing.
        if (!d->execute(std::move(request)))
            throw HttpError("No file after " + std::to_string(kRedirectAnswerLimit) + " redirect answers");
    } catch (const std::exception& error) {
        platform::LogWarning("HTTP GET " + loggedAddress(url) + ": " + error.what());
        throw;
    }
}

std::u16string HttpClient::decodeBody(const std::string& body, const std::string& contentType) const
{
    // answerCharset looks at the Content-Type and the body; an empty result, or a charset that
    // decode returns nothing for, falls through to Latin-1.
    const std::string charset = http::answerCharset(body, contentType);
    if (!charset.empty()) {
        if (std::optional<std::u16string> text = d->charsets.decode(body, charset))
            return std::move(*text);
    }
    // No character set named, or one nobody knows: each byte is the character of the same
    // number.
    return text::fromLatin1(body);
}
