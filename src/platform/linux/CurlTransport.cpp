/*
 * Sends HTTP requests through one libcurl easy handle kept for the object's life: the constructor
 * sets the fixed options once, and send() resets the per-request ones on every call. For one call,
 * send() builds the header list, points curl's callbacks at a Transfer on its own stack and runs
 * curl_easy_perform. onHeader and onBody fill the Transfer's response, onTrace stamps each moment
 * bytes move, and onProgress aborts when that stamp grows too old. Afterwards send() unhooks the
 * Transfer and turns curl's result and the Transfer's flags into a response or an HttpError.
 */
#include "platform/linux/CurlTransport.h"

#include "text/Text.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace {

using SteadyClock = std::chrono::steady_clock;

// curl_global_init runs once per process however many transports are built; call_once also covers
// two constructors racing on different threads.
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

// Digits only, at most nine of them so the int cannot overflow; anything else gives 0. "404" gives
// 404, while "4O4" or an empty token gives 0.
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

// Owns the curl_slist for one send and frees it on every exit, a throw included; m_list is
// replaced only by a non-null result, so the list built so far is still freed.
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
    // State of the transfer that curl_easy_perform is running.
    struct Transfer {
        const HttpRequest* request = nullptr;
        HttpResponse response;
        // Set by onBody when it refused a non-2xx body, so send treats the resulting write error
        // as an ordinary answer.
        bool bodyNotNeeded = false;
        // Set by onBody when the body would pass maxBodyBytes; send then returns what fit, marked
        // with bodyOverLimit.
        bool tooLarge = false;
        bool timedOut = false;
        // False until onTrace sees the first bytes move, so the read time-out never counts the
        // connection attempt.
        bool connected = false;
        SteadyClock::time_point lastActivity;
    };

    CURL* handle = nullptr;
    std::string defaultCaInfo;
    std::string defaultCaPath;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The default CA locations are read before any option changes, so that applyTrust can put them
    // back after a request that brought its own bundle.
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
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &Impl::onTrace);
        // curl calls the debug function only in verbose mode, and onTrace is what feeds the read
        // time-out.
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    ~Impl() { curl_easy_cleanup(handle); }

    // Options persist on the handle, so every send calls this: an empty path restores the defaults
    // captured in the constructor instead of keeping the last request's bundle.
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

    // Called once per header line. A line starting with "HTTP/" restarts the response, so
    // "HTTP/1.1 100 Continue" is replaced by the answer after it; a line without a colon or
    // starting with one is skipped, as is the empty line ending the block. The full length is
    // always returned, so header handling never stops the transfer.
    static size_t onHeader(char* data, size_t size, size_t count, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        const size_t length = size * count;
        const std::string_view line = text::trimmedAscii(std::string_view(data, length));
        HttpResponse& response = transfer->response;
        if (line.substr(0, 5) == "HTTP/") {
            // A new status line: an interim 1xx answer is replaced by the one that follows.
            response = HttpResponse();
            const size_t firstSpace = line.find(' ');
            if (firstSpace != std::string_view::npos) {
                const size_t secondSpace = line.find(' ', firstSpace + 1);
                // From "HTTP/1.1 404 Not Found" the token between the spaces gives 404 and the
                // rest gives "Not Found"; from "HTTP/1.1 200" the token runs to the end and reason
                // stays empty.
                response.status = parseStatus(line.substr(firstSpace + 1, secondSpace == std::string_view::npos
                                                                               ? std::string_view::npos
                                                                               : secondSpace - firstSpace - 1));
                if (secondSpace != std::string_view::npos)
                    response.reason = std::string(text::trimmedAscii(line.substr(secondSpace + 1)));
            }
            return length;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return length;
        response.headers.emplace_back(std::string(text::trimmedAscii(line.substr(0, colon))),
                                      std::string(text::trimmedAscii(line.substr(colon + 1))));
        return length;
    }

    // Returning anything but length makes curl end the transfer with CURLE_WRITE_ERROR; the flag
    // set beside each 0 tells send which cause it was. The status tested is the one onHeader
    // parsed.
    static size_t onBody(char* data, size_t size, size_t count, void* userData)
    {
        auto* transfer = static_cast<Transfer*>(userData);
        const size_t length = size * count;
        HttpResponse& response = transfer->response;
        const HttpRequest& request = *transfer->request;
        if (!isSuccessStatus(response.status) && !request.readBodyOfFailure) {
            // Redirect and error bodies are not used: stop reading rather than take in
            // whatever the server keeps sending.
            transfer->bodyNotNeeded = true;
            return 0;
        }
        // A negative limit means none. The check comes before appending: with a limit of 100, 90
        // bytes kept and a 20-byte chunk, 110 exceeds it, so the body stays at 90 bytes.
        if (request.maxBodyBytes >= 0
            && static_cast<std::int64_t>(response.body.size() + length) > request.maxBodyBytes) {
            transfer->tooLarge = true;
            return 0;
        }
        response.body.append(data, length);
        return length;
    }

    // Every byte that moves on the connection, TLS handshake records included, passes
    // here (curl's trace hook). Only the moment is kept; the data, which holds the form,
    // is not looked at. The first bytes also tell that the connection attempt is over:
    // how long that may take is left to the operating system.
    static int onTrace(CURL*, curl_infotype type, char*, size_t, void* userData)
    {
        // userData is null once send has cleared DEBUGDATA, so trace output outside a send is
        // ignored; CURLINFO_TEXT is curl's own messages, not bytes on the wire.
        auto* transfer = static_cast<Transfer*>(userData);
        if (transfer && type != CURLINFO_TEXT) {
            transfer->connected = true;
            transfer->lastActivity = SteadyClock::now();
        }
        return 0;
    }

    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. With readTimeoutMs
    // 30000 and the last byte 30.5 s ago it returns 1; a zero or negative time-out turns the check
    // off.
    static int onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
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
            // An empty name, a colon in the name, or a CR, LF or NUL anywhere would break the
            // header line curl writes, so the whole request is refused.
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
                // For a POST any given Content-Length value is replaced by the real body size; for
                // a GET the header falls to the branches below.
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
        transfer.lastActivity = SteadyClock::now();

        curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
        if (request.method == HttpRequest::Method::Post) {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            // curl keeps only the pointer, not a copy, so the body must stay alive until perform
            // returns; the pointer is cleared afterwards.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        } else {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        }
        const bool http10 = request.version == HttpRequest::Version::Http10;
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
        // An HTTP/1.0 request gets a fresh connection that is closed afterwards; HTTP/1.1 may
        // reuse one the handle kept open.
        curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, http10 ? 1L : 0L);
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, http10 ? 1L : 0L);
        // Options persist between sends, so a null here drops the User-Agent or Cookie of the
        // previous request.
        curl_easy_setopt(handle, CURLOPT_USERAGENT, hasUserAgent ? userAgent.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_COOKIE, hasCookie ? cookie.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        applyTrust(request.trustedRoots);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        errorBuffer[0] = '\0';

        const CURLcode result = curl_easy_perform(handle);

        // The request, its headers and the transfer die with this call; curl must not
        // point into them.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);

        if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.bodyNotNeeded))
            return std::move(transfer.response);
        if (result == CURLE_WRITE_ERROR && transfer.tooLarge) {
            transfer.response.bodyOverLimit = true;
            return std::move(transfer.response);
        }
        if (result == CURLE_ABORTED_BY_CALLBACK && transfer.timedOut)
            throw HttpError("Read time-out: no data for " + std::to_string(request.readTimeoutMs) + " ms");
        // Any other failure: curl's general text for the code, followed by the detail curl wrote
        // into errorBuffer when there is one.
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
