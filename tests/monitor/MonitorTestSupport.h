#pragma once
// What the monitor and portal tests share: the program's HTTP client on the system's
// transport and character sets, and a capture of the program's log.

#include "http/HttpClient.h"
#include "platform/HttpTransport.h"
#include "platform/Log.h"
#include "platform/curl/CurlTransport.h"

#include "SystemCharsets.h"
#include "TestSupport.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The system's character sets, as the program uses them.
inline const Charsets& SystemCharsetsForTests()
{
    return SystemCharsets();
}

// The HTTP client of a run, over libcurl.
struct HttpSetup {
    CurlTransport transport;
    const Charsets& charsets = SystemCharsetsForTests();
    HttpClient http{transport, charsets};
};

// A portal that answers every request with the same page (UTF-8 HTML), or refuses every
// connection; it keeps the requests it was sent.
class CannedTransport : public HttpTransport {
public:
    std::string page;
    bool refuse = false;
    std::vector<HttpRequest> requests;

    HttpResponse send(const HttpRequest& request) override
    {
        requests.push_back(request);
        if (refuse)
            throw HttpError("connection refused");
        HttpResponse response;
        response.status = 200;
        response.reason = "OK";
        response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        response.body = page;
        return response;
    }
};

// The HTTP client over a canned portal.
struct CannedHttpSetup {
    CannedTransport transport;
    const Charsets& charsets = SystemCharsetsForTests();
    HttpClient http{transport, charsets};
};

// Takes the program's log lines while it exists, instead of standard error and the journal.
class LogCapture {
public:
    LogCapture()
    {
        platform::SetLogSink([this](platform::LogLevel level, std::string_view message) {
            m_lines.emplace_back(level, std::string(message));
        });
    }
    ~LogCapture() { platform::SetLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> warningsStartingWith(std::string_view prefix) const
    {
        std::vector<std::string> matching;
        for (const auto& [level, line] : m_lines)
            if (level == platform::LogLevel::Warning && line.starts_with(prefix))
                matching.push_back(line);
        return matching;
    }
    // Every line, one per line, for failure messages and searches.
    std::string all() const
    {
        std::string text;
        for (const auto& line : m_lines)
            text += line.second + "\n";
        return text;
    }

private:
    std::vector<std::pair<platform::LogLevel, std::string>> m_lines;
};
