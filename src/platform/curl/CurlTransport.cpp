#include "platform/curl/CurlTransport.h"

#include "text/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>

namespace {

using SteadyClock = std::chrono::steady_clock;

// All header lines of one exchange together (interim answers included); a server that
// sends more is not listened to.
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return text::toLowerAscii(a) == text::toLowerAscii(b);
}

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

int parseStatus(std::string_view token)
{
    int status = 0;
    if (token.empty() || token.size() > 9)
        return 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(m_list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    void append(const std::string& line)
    {
        curl_slist* list = curl_slist_append(m_list, line.c_str());
        if (!list)
            throw HttpError("Out of memory for the request headers");
        m_list = list;
    }
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

} // namespace

struct CurlTransport::Impl {
    // State of the transfer that curl_easy_perform is running. Nothing thrown inside a
    // callback may cross curl: it would leave the handle in the middle of a transfer, and
    // every later request of the run would fail. A callback catches, keeps the failure
    // here and ends the transfer by its return value; send() throws it once curl is out.
    struct Transfer {
        enum class Headers {
            StatusLine, // the next line starts an answer
            Fields,     // inside an answer's header block
            Done,       // the final answer's header block ended
        };

        const HttpRequest* request = nullptr;
        CURL* handle = nullptr;
        HttpResponse response;
        Headers headers = Headers::StatusLine;
        bool interimAnswer = false; // the header block being read is of a 1xx answer
        std::size_t headerBytes = 0;
        std::int64_t bodyBytes = 0;
        bool headersTooLarge = false;
        bool bodyNotNeeded = false;
        bool tooLarge = false;
        bool timedOut = false;
        bool connected = false;
        SteadyClock::time_point lastActivity;
        std::exception_ptr failure;

        // Keeps what went wrong inside a callback; called inside its catch block. Running
        // out of memory is a failed request like any other.
        void fail() noexcept
        {
            failure = std::current_exception();
            try {
                std::rethrow_exception(failure);
            } catch (const std::bad_alloc&) {
                try {
                    failure = std::make_exception_ptr(HttpError("Out of memory for the answer"));
                } catch (...) {
                }
            } catch (...) {
            }
        }

        int currentStatus() const
        {
            long status = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            return static_cast<int>(status);
        }
    };

    // After every send, whatever happened: curl must not point into the request, its
    // headers or the transfer, which die with the call.
    struct DetachOnExit {
        CURL* handle;
        ~DetachOnExit()
        {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
            curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
            curl_easy_setopt(handle, CURLOPT_DEBUGDATA, nullptr);
            curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
        }
    };

    CURL* handle = nullptr;
    std::string defaultCaInfo;
    std::string defaultCaPath;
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

        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_PROXY, ""); // direct, whatever the environment says
        curl_easy_setopt(handle, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        // Schannel (Windows) asks whether a certificate was revoked: only a certificate found
        // revoked fails, not one whose CA names no revocation list (a private CA of the
        // trusted-roots file) nor a list that cannot be fetched. OpenSSL asks nothing.
        curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &Impl::onTrace);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    ~Impl() { curl_easy_cleanup(handle); }

    void applyTrust(const std::u16string& trustedRoots)
    {
        if (trustedRoots.empty()) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, defaultCaInfo.empty() ? nullptr : defaultCaInfo.c_str());
            curl_easy_setopt(handle, CURLOPT_CAPATH, defaultCaPath.empty() ? nullptr : defaultCaPath.c_str());
        } else {
            // The bundle replaces the system's roots altogether. curl copies the string.
            const std::string path = text::toUtf8(trustedRoots);
            curl_easy_setopt(handle, CURLOPT_CAINFO, path.c_str());
            curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        }
    }

    // Every line of every header block: the status line first, then the fields, then an
    // empty line. Only the line in the status line's place is one; a field that merely
    // starts with "HTTP/" is a field. The status itself is taken from curl at the end.
    static size_t onHeader(char* data, size_t size, size_t count, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        const size_t length = size * count;
        try {
            transfer->headerBytes += length;
            if (transfer->headerBytes > kMaxHeaderBytes) {
                transfer->headersTooLarge = true;
                return 0;
            }
            const std::string_view line = text::trimmedAscii(std::string_view(data, length));
            HttpResponse& response = transfer->response;
            switch (transfer->headers) {
            case Transfer::Headers::StatusLine: {
                // A new answer: an interim 1xx answer is replaced by the one that follows.
                response = HttpResponse();
                const size_t firstSpace = line.find(' ');
                int status = 0;
                if (firstSpace != std::string_view::npos) {
                    const size_t secondSpace = line.find(' ', firstSpace + 1);
                    status = parseStatus(line.substr(firstSpace + 1, secondSpace == std::string_view::npos
                                                                         ? std::string_view::npos
                                                                         : secondSpace - firstSpace - 1));
                    if (secondSpace != std::string_view::npos)
                        response.reason = std::string(text::trimmedAscii(line.substr(secondSpace + 1)));
                }
                transfer->interimAnswer = status >= 100 && status <= 199;
                transfer->headers = Transfer::Headers::Fields;
                return length;
            }
            case Transfer::Headers::Fields:
                break;
            case Transfer::Headers::Done:
                return length; // trailers after a chunked body are not taken
            }
            if (line.empty()) {
                transfer->headers =
                    transfer->interimAnswer ? Transfer::Headers::StatusLine : Transfer::Headers::Done;
                return length;
            }
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0)
                return length;
            response.headers.emplace_back(std::string(text::trimmedAscii(line.substr(0, colon))),
                                          std::string(text::trimmedAscii(line.substr(colon + 1))));
            return length;
        } catch (...) {
            transfer->fail();
            return 0;
        }
    }

    static size_t onBody(char* data, size_t size, size_t count, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        const size_t length = size * count;
        try {
            const HttpRequest& request = *transfer->request;
            const bool success = isSuccessStatus(transfer->currentStatus());
            if (!success && !request.readBodyOfFailure) {
                // Redirect and error bodies are not used: stop reading rather than take in
                // whatever the server keeps sending.
                transfer->bodyNotNeeded = true;
                return 0;
            }
            if (request.maxBodyBytes >= 0
                && transfer->bodyBytes + static_cast<std::int64_t>(length) > request.maxBodyBytes) {
                transfer->tooLarge = true;
                return 0;
            }
            transfer->bodyBytes += static_cast<std::int64_t>(length);
            if (success && request.bodySink)
                request.bodySink(std::string_view(data, length));
            else
                transfer->response.body.append(data, length);
            return length;
        } catch (...) {
            transfer->fail();
            return 0;
        }
    }

    // Every byte that moves on the connection, TLS handshake records included, passes
    // here (curl's trace hook). Only the moment is kept; the data, which holds the form,
    // is not looked at. The first bytes also tell that the connection attempt is over.
    static int onTrace(CURL*, curl_infotype type, char*, size_t, void* userData) noexcept
    {
        auto* transfer = static_cast<Transfer*>(userData);
        if (transfer && type != CURLINFO_TEXT) {
            transfer->connected = true;
            transfer->lastActivity = SteadyClock::now();
        }
        return 0;
    }

    static int onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
    {
        // curl calls this at least once a second, also while it waits.
        auto* transfer = static_cast<Transfer*>(userData);
        const int timeoutMs = transfer->request->readTimeoutMs;
        if (timeoutMs <= 0 || !transfer->connected)
            return 0;
        if (SteadyClock::now() - transfer->lastActivity >= std::chrono::milliseconds(timeoutMs)) {
            transfer->timedOut = true;
            return 1;
        }
        return 0;
    }

    HttpResponse send(const HttpRequest& request)
    {
        // User-Agent and Cookie go where curl puts its own (right after Host); the rest
        // follow in their order. Content-Length and Content-Type given here keep curl from
        // adding its own after them, and the empty "Expect:" keeps it from adding one.
        HeaderList headers;
        std::string userAgent;
        bool hasUserAgent = false;
        std::string cookie;
        bool hasCookie = false;
        for (const auto& [name, value] : request.headers) {
            if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find(':') != std::string::npos)
                throw HttpError("Refused a malformed request header");
            if (equalsIgnoringAsciiCase(name, "User-Agent")) {
                userAgent = value;
                hasUserAgent = true;
            } else if (equalsIgnoringAsciiCase(name, "Cookie")) {
                cookie = value;
                hasCookie = true;
            } else if (equalsIgnoringAsciiCase(name, "Content-Length")
                       && request.method == HttpRequest::Method::Post) {
                headers.append(name + ": " + std::to_string(request.body.size()));
            } else if (value.empty()) {
                headers.append(name + ";"); // curl's way to send a header without a value
            } else {
                headers.append(name + ": " + value);
            }
        }
        headers.append("Expect:");

        Transfer transfer;
        transfer.request = &request;
        transfer.handle = handle;
        const DetachOnExit detach{handle};

        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        if (request.method == HttpRequest::Method::Post) {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        } else {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        }
        const bool http10 = request.version == HttpRequest::Version::Http10;
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, http10 ? 1L : 0L);
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, http10 ? 1L : 0L);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, hasUserAgent ? userAgent.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_COOKIE, hasCookie ? cookie.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(0, request.connectTimeoutMs)));
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(0, request.totalTimeoutMs)));
        applyTrust(request.trustedRoots);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        errorBuffer[0] = '\0';

        transfer.lastActivity = SteadyClock::now();
        const CURLcode result = curl_easy_perform(handle);

        if (transfer.failure)
            std::rethrow_exception(transfer.failure);
        transfer.response.status = transfer.currentStatus();
        if (result == CURLE_OK) {
            if (transfer.headers != Transfer::Headers::Done)
                throw HttpError("The connection closed inside the answer's headers");
            return std::move(transfer.response);
        }
        if (result == CURLE_WRITE_ERROR && transfer.bodyNotNeeded)
            return std::move(transfer.response);
        if (result == CURLE_WRITE_ERROR && transfer.tooLarge) {
            transfer.response.bodyOverLimit = true;
            return std::move(transfer.response);
        }
        if (result == CURLE_WRITE_ERROR && transfer.headersTooLarge)
            throw HttpError("The answer's headers are larger than " + std::to_string(kMaxHeaderBytes) + " bytes");
        if (result == CURLE_ABORTED_BY_CALLBACK && transfer.timedOut)
            throw HttpError("Read time-out: no data for " + std::to_string(request.readTimeoutMs) + " ms");
        if (result == CURLE_OPERATION_TIMEDOUT) {
            // Which limit it was: the connection was never ready for the request, and the
            // connect time-out is the shorter one.
            curl_off_t readyAfter = 0;
            curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &readyAfter);
            const bool connectLimit = readyAfter == 0 && request.connectTimeoutMs > 0
                                      && (request.totalTimeoutMs <= 0 || request.connectTimeoutMs < request.totalTimeoutMs);
            if (connectLimit)
                throw HttpError("Connect time-out: no connection within " + std::to_string(request.connectTimeoutMs)
                                + " ms");
            if (request.totalTimeoutMs > 0)
                throw HttpTimeLimitError("Time-out: the exchange took longer than " + std::to_string(request.totalTimeoutMs)
                                + " ms");
        }
        std::string reason = curl_easy_strerror(result);
        if (errorBuffer[0] != '\0')
            reason += std::string(": ") + errorBuffer;
        throw HttpError(reason);
    }
};

CurlTransport::CurlTransport() : d(std::make_unique<Impl>()) {}

CurlTransport::~CurlTransport() = default;

HttpResponse CurlTransport::send(const HttpRequest& request)
{
    return d->send(request);
}
