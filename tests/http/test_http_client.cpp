// The HTTP client's rules over a transport with canned answers: what each request carries,
// the redirect loop, the form's safety rule, cookies, status texts, download bounds, the
// character set of answers and what goes to the log. The wire itself is tested in
// test_http_wire.cpp.

#include "http/CookieJar.h"
#include "http/HttpClient.h"
#include "platform/Log.h"
#include "SystemCharsets.h"
#include "TestSupport.h"
#include "WireTestSupport.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

using wire_test::failureOf;

using namespace std::chrono_literals;

// The header values expected on every request, without the header names and line ends that the
// wire tests' lines carry.
const std::string kUserAgent = "Mozilla/5.0 Firefox/59.0";
const std::string kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const std::string kFormType = "application/x-www-form-urlencoded";

// Builds a canned answer; reason defaults to empty, which lets the status tests check the usual
// phrase that the client supplies.
HttpResponse answer(int status, HttpHeaders headers = {}, std::string body = {}, std::string reason = {})
{
    HttpResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.headers = std::move(headers);
    response.body = std::move(body);
    return response;
}

// Puts Location first and any extra headers after it in their order, so a test can set cookies on
// a redirect answer.
HttpResponse redirect(int status, const std::string& location, HttpHeaders more = {})
{
    HttpHeaders headers{{"Location", location}};
    headers.insert(headers.end(), more.begin(), more.end());
    return answer(status, std::move(headers), "moved");
}

// Answers by address (without query unless one is listed with it); 404 for the rest.
class FakeTransport : public HttpTransport {
public:
    // Keyed by the address exactly as the client sends it, already encoded, with the host in lower
    // case.
    std::map<std::string, HttpResponse> pages;
    // When set, answers every request and pages is not consulted.
    std::function<HttpResponse(const HttpRequest&)> dynamic;
    // Every request in the order sent, each redirect hop included; tests index it to inspect a
    // single hop.
    std::vector<HttpRequest> requests;

    // The request is recorded before answering, so a request whose dynamic answer throws is
    // counted too.
    HttpResponse send(const HttpRequest& request) override
    {
        requests.push_back(request);
        if (dynamic)
            return dynamic(request);
        auto found = pages.find(request.url);
        if (found == pages.end())
            found = pages.find(request.url.substr(0, request.url.find('?')));
        if (found == pages.end())
            return answer(404, {}, {}, "Not Found");
        return found->second;
    }

    // Returns the first header whose name matches exactly, case included; an empty string also
    // means no such header, and at() throws std::out_of_range for a request that was never sent.
    std::string header(std::size_t index, const std::string& name) const
    {
        for (const auto& [key, value] : requests.at(index).headers)
            if (key == name)
                return value;
        return {};
    }
};

// Values full of &, =, +, spaces and non-ASCII letters test the form encoding: only the first '='
// of an entry separates name from value.
std::vector<std::u16string> loginForm()
{
    return {U("login=ivan&co=1+2 Иван"), U("password=p=ss w&rd+Пароль"), u"Lang=ru"};
}

// Each '=' after the first becomes %3D, '&' becomes %26, '+' becomes %2B, a space becomes '+',
// non-ASCII letters become percent-encoded UTF-8 bytes, and the entries are joined with '&'.
const std::string kLoginFormBody = "login=ivan%26co%3D1%2B2+%D0%98%D0%B2%D0%B0%D0%BD"
                                   "&password=p%3Dss+w%26rd%2B%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C"
                                   "&Lang=ru";

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps every log line, prefixed "W " for warnings and "? " for any other level, so tests
        // can check both wording and level.
        platform::SetLogSink([this](platform::LogLevel level, std::string_view line) {
            log.push_back((level == platform::LogLevel::Warning ? "W " : "? ") + std::string(line));
        });
    }
    // Removes the sink so that no later logging writes into this fixture's vector after the
    // fixture is destroyed.
    void TearDown() override { platform::SetLogSink({}); }

    // Declared before client, so transport and charsets are constructed before the client that is
    // built from them; reordering the members would construct the client from objects not yet
    // built.
    FakeTransport transport;
    const Charsets& charsets = SystemCharsets();
    HttpClient client{transport, charsets};
    // Filled by the sink installed in SetUp; the tests expect only failures and redirect chains
    // that run out to appear here.
    std::vector<std::string> log;
};

} // namespace

TEST_F(HttpClientTest, FormPostAndGetCarryTheirHeadersInOrder)
{
    transport.pages["https://portal.example/login"] = answer(200, {{"Content-Type", "text/plain"}}, "ok");
    transport.pages["https://portal.example/file"] = answer(200, {}, "data");
    // The certificate path and read time-out are handed unchanged to every request, as checked
    // below.
    client.setTrustedCertificates(u"/etc/ca.pem");
    client.setReadTimeout(2500);

    // post returns decoded text, get returns the raw bytes of the body.
    EXPECT_EQ(client.post(u"https://portal.example/login", loginForm()), u"ok");
    EXPECT_EQ(client.get(u"https://portal.example/file", 100), "data");

    ASSERT_EQ(transport.requests.size(), 2u);
    const HttpRequest& post = transport.requests[0];
    EXPECT_EQ(post.method, HttpRequest::Method::Post);
    EXPECT_EQ(post.url, "https://portal.example/login");
    // The form POST carries exactly these four headers in this order, Content-Length holding the
    // byte size of the encoded body.
    EXPECT_EQ(post.headers, (HttpHeaders{{"User-Agent", kUserAgent},
                                         {"Accept", kAccept},
                                         {"Content-Length", std::to_string(kLoginFormBody.size())},
                                         {"Content-Type", kFormType}}));
    EXPECT_EQ(post.body, kLoginFormBody);
    // A form POST goes out as HTTP/1.0, a GET as HTTP/1.1.
    EXPECT_EQ(post.version, HttpRequest::Version::Http10);
    EXPECT_EQ(post.trustedRoots, u"/etc/ca.pem");
    EXPECT_EQ(post.readTimeoutMs, 2500);
    // The form's page gets the client's own cap while the GET gets the 100 bytes it asked for;
    // neither sets bodySink, which only a download uses.
    EXPECT_EQ(post.maxBodyBytes, HttpClient::kPortalPageLimit);
    EXPECT_FALSE(post.readBodyOfFailure);
    EXPECT_FALSE(post.bodySink);

    const HttpRequest& get = transport.requests[1];
    EXPECT_EQ(get.method, HttpRequest::Method::Get);
    EXPECT_EQ(get.headers, (HttpHeaders{{"User-Agent", kUserAgent}, {"Accept", kAccept}}));
    EXPECT_EQ(get.body, "");
    EXPECT_EQ(get.version, HttpRequest::Version::Http11);
    EXPECT_EQ(get.maxBodyBytes, 100);
    EXPECT_FALSE(get.readBodyOfFailure);
    EXPECT_FALSE(get.bodySink);
}

TEST_F(HttpClientTest, AddressesGoOutEncoded)
{
    // The page is stored under the encoded, lower-cased address without its query; the fallback
    // lookup in send finds it.
    transport.pages["https://portal.example/a%20b"] = answer(200);
    client.get(U("https://Portal.Example/a b?q=Ж x#part"));
    ASSERT_EQ(transport.requests.size(), 1u);
    // The fragment is dropped and the query is kept, its space as %20 rather than the form's '+'
    // and its letter as percent-encoded UTF-8.
    EXPECT_EQ(transport.requests[0].url, "https://portal.example/a%20b?q=%D0%96%20x");
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAddresses)
{
    // Another scheme, no scheme, no host, nothing at all and a port above 65535 are all refused
    // with the address in the message.
    for (const char16_t* url : {u"ftp://portal.example/x", u"portal.example/x", u"https:///x", u"", u"https://h:99999/"}) {
        SCOPED_TRACE(Utf8(url));
        EXPECT_EQ(failureOf([&] { client.get(url); }), "Not an http or https address: " + Utf8(url));
    }
    // A refused address never reaches the transport.
    EXPECT_TRUE(transport.requests.empty());
}

TEST_F(HttpClientTest, RedirectKeepsOrDropsTheFormByStatus)
{
    struct Case {
        int status;
        bool staysPost;
    };
    // Only 303 turns the form POST into a GET.
    const Case cases[] = {{301, true}, {302, true}, {303, false}, {307, true}, {308, true}};
    transport.pages["https://portal.example/echo"] = answer(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The redirect page is replaced per case, and the recorded requests are cleared so index 1
        // is always the hop of this case.
        transport.requests.clear();
        transport.pages["https://portal.example/redirect"] = redirect(c.status, "/echo");
        client.post(u"https://portal.example/redirect", {u"a=1", u"b=x y"});
        ASSERT_EQ(transport.requests.size(), 2u);
        const HttpRequest& next = transport.requests[1];
        EXPECT_EQ(next.url, "https://portal.example/echo");
        // The redirects of a form POST stay HTTP/1.0 on a new connection.
        EXPECT_EQ(next.version, HttpRequest::Version::Http10);
        if (c.staysPost) {
            EXPECT_EQ(next.method, HttpRequest::Method::Post);
            EXPECT_EQ(next.body, "a=1&b=x+y");
            // The length of "a=1&b=x+y".
            EXPECT_EQ(transport.header(1, "Content-Length"), "9");
        } else {
            EXPECT_EQ(next.method, HttpRequest::Method::Get);
            EXPECT_EQ(next.body, "");
            // After 303 the body and both form headers are gone.
            EXPECT_EQ(next.headers, (HttpHeaders{{"User-Agent", kUserAgent}, {"Accept", kAccept}}));
        }
    }
}

TEST_F(HttpClientTest, RedirectTargetsResolveAgainstTheCurrentAddress)
{
    // Relative, absolute-path, dot, absolute and scheme-relative targets all resolve against the
    // redirecting address, fragments are dropped, and "../" climbs out of /dir/ with its space
    // encoded.
    const std::pair<std::string, std::string> cases[] = {
        {"echo?q=1", "https://portal.example:8443/dir/echo?q=1"},
        {"/echo", "https://portal.example:8443/echo"},
        {"./echo#fragment", "https://portal.example:8443/dir/echo"},
        {"https://portal.example:8443/echo?abs=1", "https://portal.example:8443/echo?abs=1"},
        {"//portal.example:8443/echo?noscheme=1", "https://portal.example:8443/echo?noscheme=1"},
        {"../echo x", "https://portal.example:8443/echo%20x"},
    };
    for (const auto& [location, expected] : cases) {
        SCOPED_TRACE(location);
        transport.requests.clear();
        // Since send records a request before calling dynamic, a size of 1 means the first hop,
        // which gets the redirect; the next hop echoes its address as the body, so get returns the
        // resolved target. location is copied in because the function outlives this loop pass and
        // a structured binding cannot be captured directly before C++20.
        transport.dynamic = [&, location = location](const HttpRequest& request) {
            return transport.requests.size() == 1 ? redirect(307, location) : answer(200, {}, request.url);
        };
        EXPECT_EQ(client.get(u"https://portal.example:8443/dir/redirect"), expected);
    }
}

TEST_F(HttpClientTest, FourteenRedirectsAreFollowedTheFifteenthEndsEmpty)
{
    // /chain?left=K answers 302 to /chain?left=K-1 until K is 0, then "done".
    transport.dynamic = [](const HttpRequest& request) {
        // Reads the number after "left=".
        const int left = std::stoi(request.url.substr(request.url.find("left=") + 5));
        if (left > 0)
            return redirect(302, "/chain?left=" + std::to_string(left - 1));
        return answer(200, {{"Content-Type", "text/plain"}}, "done");
    };
    // left=14 takes 14 redirects plus the final answer: 15 requests.
    EXPECT_EQ(client.post(u"https://portal.example/chain?left=14", {}), u"done");
    EXPECT_EQ(transport.requests.size(), 15u);

    transport.requests.clear();
    // left=15 uses up all 15 requests on redirect answers; the result is empty text, not an
    // exception.
    EXPECT_EQ(client.post(u"https://portal.example/chain?left=15", {}), u"");
    ASSERT_EQ(transport.requests.size(), 15u);
    // The fifteenth request went to left=1, and its redirect answer was not followed.
    EXPECT_EQ(transport.requests.back().url, "https://portal.example/chain?left=1");
    // 302 keeps the POST on every hop.
    EXPECT_EQ(transport.requests.back().method, HttpRequest::Method::Post);

    EXPECT_EQ(client.get(u"https://portal.example/chain?left=14"), "done");
    // A GET has the same bound, so left=40 also ends empty after 15 requests.
    EXPECT_EQ(client.get(u"https://portal.example/chain?left=40"), "");
    // One warning per chain that ran out, POST and GET; the logged address has no query.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "W HTTP POST https://portal.example/chain: no page after 15 redirect answers");
}

TEST_F(HttpClientTest, RedirectsThatLeadNowhereFail)
{
    transport.pages["https://portal.example/no-location"] = answer(302);
    // An empty Location counts as none.
    transport.pages["https://portal.example/empty-location"] = answer(301, {{"Location", ""}});
    transport.pages["https://portal.example/bad-port"] = redirect(302, "https://portal.example:99999/");
    transport.pages["https://portal.example/ftp"] = redirect(302, "ftp://portal.example/file");
    transport.pages["https://portal.example/no-host"] = redirect(302, "https:///file");
    // 304 carries a Location but is not followed; it fails with its status like any non-2xx.
    transport.pages["https://portal.example/not-modified"] = answer(304, {{"Location", "/x"}}, {}, "Not Modified");
    EXPECT_EQ(failureOf([&] { client.post(u"https://portal.example/no-location", {}); }),
              "HTTP 302 redirect without a Location");
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/empty-location"); }),
              "HTTP 301 redirect without a Location");
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/bad-port"); }),
              "Redirect to an unusable address: https://portal.example:99999/");
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/ftp"); }),
              "Redirect to an unusable address: ftp://portal.example/file");
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/no-host"); }),
              "Redirect to an unusable address: https:///file");
    // 304 is no redirect, and not a success either.
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/not-modified"); }), "HTTP 304 Not Modified");
    // The first Location that says something counts.
    transport.pages["https://portal.example/two"] =
        answer(302, {{"Location", ""}, {"location", "/first"}, {"Location", "/second"}});
    transport.pages["https://portal.example/first"] = answer(200, {}, "first");
    EXPECT_EQ(client.get(u"https://portal.example/two"), "first");
}

TEST_F(HttpClientTest, FormIsNeverSentOverPlainHttp)
{
    // The form is refused before any request goes out.
    EXPECT_EQ(failureOf([&] { client.post(u"http://portal.example/login", loginForm()); }),
              "Refused to send form data over plain http: http://portal.example/login");
    EXPECT_TRUE(transport.requests.empty());
    // These statuses would keep the form, so a redirect to plain http is refused after only the
    // first request.
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        transport.requests.clear();
        transport.pages["https://portal.example/login"] = redirect(status, "http://portal.example/login");
        EXPECT_EQ(failureOf([&] { client.post(u"https://portal.example/login", loginForm()); }),
                  "Refused to send form data over http after a redirect");
        EXPECT_EQ(transport.requests.size(), 1u);
    }
    // After 303 the form is gone anyway: the GET may go to plain http.
    transport.requests.clear();
    // 303 drops the form, so going on to plain http is allowed.
    transport.pages["https://portal.example/login"] = redirect(303, "http://portal.example/page");
    transport.pages["http://portal.example/page"] = answer(200, {}, "page");
    EXPECT_EQ(client.post(u"https://portal.example/login", loginForm()), u"page");
    ASSERT_EQ(transport.requests.size(), 2u);
    EXPECT_EQ(transport.requests[1].method, HttpRequest::Method::Get);
    EXPECT_EQ(transport.requests[1].body, "");
    // A GET may be redirected anywhere http or https.
    transport.pages["https://portal.example/file"] = redirect(302, "http://mirror.example/file");
    transport.pages["http://mirror.example/file"] = answer(200, {}, "file");
    EXPECT_EQ(client.get(u"https://portal.example/file"), "file");
}

TEST_F(HttpClientTest, FormMovedToAnotherServerContinuesAsGetWithoutBody)
{
    // A different port, host or IP address counts as another server, even under 307 which
    // otherwise keeps the POST.
    for (const std::string target : {"https://portal.example:8443/echo", "https://other.example/echo",
                                     "https://127.0.0.1/echo"}) {
        SCOPED_TRACE(target);
        transport.requests.clear();
        transport.pages["https://portal.example/login"] = redirect(307, target);
        transport.pages[target] = answer(200, {}, "moved");
        EXPECT_EQ(client.post(u"https://portal.example/login", loginForm()), u"moved");
        ASSERT_EQ(transport.requests.size(), 2u);
        EXPECT_EQ(transport.requests[1].url, target);
        EXPECT_EQ(transport.requests[1].method, HttpRequest::Method::Get);
        EXPECT_EQ(transport.requests[1].body, "");
        // The form headers and body go with the form.
        EXPECT_EQ(transport.requests[1].headers, (HttpHeaders{{"User-Agent", kUserAgent}, {"Accept", kAccept}}));
    }
    // The same server under the default port spelled out is no move.
    transport.requests.clear();
    // Host case and an explicit :443 do not make another server; the next request keeps the :443
    // as written, with the host lower-cased, which is why the page is stored under that address.
    transport.pages["https://portal.example/login"] = redirect(307, "https://PORTAL.example:443/echo");
    transport.pages["https://portal.example:443/echo"] = answer(200, {}, "same");
    EXPECT_EQ(client.post(u"https://portal.example/login", loginForm()), u"same");
    EXPECT_EQ(transport.requests[1].method, HttpRequest::Method::Post);
    EXPECT_EQ(transport.requests[1].body, kLoginFormBody);
}

TEST_F(HttpClientTest, StatusOutsideTwoHundredsFails)
{
    const std::tuple<int, std::string, std::string> cases[] = {
        {404, "Not Found", "HTTP 404 Not Found"},
        {500, "Internal Server Error", "HTTP 500 Internal Server Error"},
        {599, "Other", "HTTP 599 Other"},
        {503, "Gr\xFC\xDF" "e", "HTTP 503 Gr\xC3\xBC\xC3\x9F" "e"}, // Latin-1 from the wire
        // Without a reason phrase, the usual one where there is one.
        {400, "", "HTTP 400 Bad Request"},
        {401, "", "HTTP 401 Unauthorized"},
        {403, "", "HTTP 403 Forbidden"},
        {404, "", "HTTP 404 Not Found"},
        {500, "", "HTTP 500 Internal Server Error"},
        {502, "", "HTTP 502 Bad Gateway"},
        {503, "", "HTTP 503 Service Unavailable"},
        {599, "", "HTTP 599"},
        {100, "", "HTTP 100"},
        {0, "", "HTTP 0"},
    };
    for (const auto& [status, reason, message] : cases) {
        SCOPED_TRACE(message);
        transport.pages["https://portal.example/status"] = answer(status, {}, "failure page", reason);
        // POST and GET fail with the same message.
        EXPECT_EQ(failureOf([&] { client.post(u"https://portal.example/status", {u"a=1"}); }), message);
        EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/status"); }), message);
    }
}

TEST_F(HttpClientTest, DownloadsStopAtTheirBound)
{
    transport.pages["https://portal.example/exact"] = answer(200, {}, std::string(1000, 'x'));
    // A body of exactly the bound passes; one byte over fails.
    EXPECT_EQ(client.get(u"https://portal.example/exact", 1000).size(), 1000u);
    EXPECT_EQ(client.get(u"https://portal.example/exact").size(), 1000u);
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/exact", 999); }),
              "The answer is larger than 999 bytes");
    HttpResponse cut = answer(200, {}, std::string(100, 'x'));
    // The transport's flag that it stopped reading counts as over the bound even though only 100
    // bytes arrived.
    cut.bodyOverLimit = true;
    transport.pages["https://portal.example/endless"] = cut;
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/endless", 100); }),
              "The answer is larger than 100 bytes");
    // The bound is handed to the transport as well.
    EXPECT_EQ(transport.requests.back().maxBodyBytes, 100);
}

// A portal page has a cap of its own, as a download has.
TEST_F(HttpClientTest, PortalPagesAreCapped)
{
    HttpResponse cut = answer(200, {}, std::string(100, 'x'));
    cut.bodyOverLimit = true;
    transport.pages["https://portal.example/huge"] = cut;
    // The portal-page cap is 4194304 bytes, as the message shows.
    EXPECT_EQ(failureOf([&] { client.post(u"https://portal.example/huge", {u"a=1"}); }),
              "The answer is larger than 4194304 bytes");
    EXPECT_EQ(transport.requests.back().maxBodyBytes, HttpClient::kPortalPageLimit);
    // The first field replaces the cap; the empty durations leave the time-outs at their defaults.
    client.setFormLimits({10, {}, {}});
    // 11 bytes fail against the cap of 10 with no flag set, so the client also measures the body
    // itself.
    transport.pages["https://portal.example/page"] = answer(200, {}, std::string(11, 'x'));
    EXPECT_EQ(failureOf([&] { client.post(u"https://portal.example/page", {}); }),
              "The answer is larger than 10 bytes");
    transport.pages["https://portal.example/page"] = answer(200, {}, std::string(10, 'x'));
    EXPECT_EQ(client.post(u"https://portal.example/page", {}), u"xxxxxxxxxx");
}

// Every request goes out with a connect time-out and what is left of its deadline: the
// program's figures unless the caller or the test names others.
TEST_F(HttpClientTest, EveryRequestHasAConnectTimeOutAndADeadline)
{
    transport.pages["https://portal.example/page"] = answer(200, {}, "x");
    struct Case {
        const char* name;
        std::function<void()> request;
        int connectMs;
        int deadlineMs;
    };
    const auto sink = [](std::string_view) {};
    // Defaults: 15000 ms to connect, a 60000 ms deadline for a form and 30000 ms for a GET or
    // download; explicit limits replace them.
    const Case cases[] = {
        {"form POST", [&] { client.post(u"https://portal.example/page", {}); }, 15000, 60000},
        {"GET", [&] { client.get(u"https://portal.example/page", 10); }, 15000, 30000},
        {"GET with limits", [&] { client.get(u"https://portal.example/page", RequestLimits{-1, 2s, 600s}); }, 2000,
         600000},
        {"download", [&] { client.download(u"https://portal.example/page", {}, sink); }, 15000, 30000},
        {"download with limits", [&] { client.download(u"https://portal.example/page", {5, 3s, 10min}, sink); },
         3000, 600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.requests.clear();
        c.request();
        ASSERT_EQ(transport.requests.size(), 1u);
        EXPECT_EQ(transport.requests[0].connectTimeoutMs, c.connectMs);
        // totalTimeoutMs is what is left of the deadline when the request goes out, so it lies
        // between 1 and the full deadline.
        EXPECT_GT(transport.requests[0].totalTimeoutMs, 0);
        EXPECT_LE(transport.requests[0].totalTimeoutMs, c.deadlineMs);
    }
    // What 0 stands for can be set (the tests' short deadlines), and so can the form's.
    client.setDefaultTimeouts(100ms, 200ms);
    client.setFormLimits({HttpClient::kPortalPageLimit, 300ms, 400ms});
    transport.requests.clear();
    client.download(u"https://portal.example/page", {}, sink);
    client.post(u"https://portal.example/page", {});
    // With the form's durations unset again, the form falls back to the new defaults of 100 and
    // 200 ms.
    client.setFormLimits({HttpClient::kPortalPageLimit, {}, {}});
    client.post(u"https://portal.example/page", {});
    ASSERT_EQ(transport.requests.size(), 3u);
    EXPECT_EQ(transport.requests[0].connectTimeoutMs, 100);
    EXPECT_LE(transport.requests[0].totalTimeoutMs, 200);
    EXPECT_EQ(transport.requests[1].connectTimeoutMs, 300);
    EXPECT_LE(transport.requests[1].totalTimeoutMs, 400);
    EXPECT_EQ(transport.requests[2].connectTimeoutMs, 100);
    EXPECT_LE(transport.requests[2].totalTimeoutMs, 200);
}

// The deadline covers the whole request, redirects included: a redirect that comes after
// it passed is not followed, and a failure after it passed reads as the deadline.
TEST_F(HttpClientTest, DeadlineCoversTheRedirects)
{
    // Connect 10 ms, deadline 30 ms for the whole form request.
    client.setFormLimits({HttpClient::kPortalPageLimit, 10ms, 30ms});
    transport.dynamic = [](const HttpRequest&) {
        // Each answer takes 40 ms, so the first redirect arrives after the deadline and is not
        // followed.
        std::this_thread::sleep_for(40ms);
        return redirect(302, "/next");
    };
    EXPECT_EQ(failureOf([&] { client.post(u"https://portal.example/login", {u"a=1"}); }),
              "Time-out: the request took longer than 30 ms");
    EXPECT_EQ(transport.requests.size(), 1u);

    transport.requests.clear();
    transport.dynamic = [](const HttpRequest& request) -> HttpResponse {
        std::this_thread::sleep_for(40ms);
        // The transport's own error, arriving after the deadline, is replaced by the deadline
        // message naming the limit in ms.
        throw HttpError("Operation timed out after " + std::to_string(request.totalTimeoutMs) + " ms");
    };
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/file", RequestLimits{-1, 10ms, 30ms}); }),
              "Time-out: the request took longer than 30 ms");
    // The transport's own word for a deadline reached reads the same, whatever the clock says.
    transport.dynamic = [](const HttpRequest&) -> HttpResponse { throw HttpTimeLimitError("Time-out"); };
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/file", RequestLimits{-1, 10ms, 60s}); }),
              "Time-out: the request took longer than 60000 ms");
    // Logged as a warning with method and address.
    EXPECT_EQ(log.back(), "W HTTP GET https://portal.example/file: Time-out: the request took longer than 60000 ms");
}

// A download hands the body over piece by piece when the transport streams it, and in one
// piece when it gathered it after all; bounds and redirects as for a GET.
TEST_F(HttpClientTest, DownloadHandsTheBodyToItsReceiver)
{
    // Redirects /moved to /file; streams the body through bodySink when the request has one and
    // gathers it otherwise.
    transport.dynamic = [](const HttpRequest& request) {
        if (request.url == "https://portal.example/moved")
            return redirect(302, "/file");
        HttpResponse response = answer(200);
        if (request.bodySink) {
            for (const char* piece : {"ab", "cd", "e"})
                request.bodySink(piece);
        } else {
            response.body = "abcde";
        }
        return response;
    };
    std::vector<std::string> pieces;
    const auto collect = [&](std::string_view piece) { pieces.emplace_back(piece); };
    // A limit of 5 and pieces of 2, 2 and 1 bytes: exactly at the bound.
    client.download(u"https://portal.example/moved", {5, {}, {}}, collect);
    EXPECT_EQ(pieces, (std::vector<std::string>{"ab", "cd", "e"}));
    ASSERT_EQ(transport.requests.size(), 2u);
    // The redirect hop gets the same bound, as a GET over HTTP/1.1.
    EXPECT_EQ(transport.requests[1].maxBodyBytes, 5);
    EXPECT_EQ(transport.requests[1].method, HttpRequest::Method::Get);
    EXPECT_EQ(transport.requests[1].version, HttpRequest::Version::Http11);

    // This transport never calls bodySink, so the client must hand over the gathered body itself.
    FakeTransport gathering;
    gathering.pages["https://portal.example/file"] = answer(200, {}, "abcde");
    HttpClient other(gathering, charsets);
    pieces.clear();
    other.download(u"https://portal.example/file", {}, collect);
    EXPECT_EQ(pieces, (std::vector<std::string>{"abcde"}));
    pieces.clear();
    // 5 bytes over a bound of 4 fail before anything is handed over.
    EXPECT_EQ(failureOf([&] { other.download(u"https://portal.example/file", {4, {}, {}}, collect); }),
              "The answer is larger than 4 bytes");
    EXPECT_TRUE(pieces.empty());
    // Nothing from a failure answer reaches the receiver, and no page is no file.
    gathering.pages["https://portal.example/file"] = answer(404, {}, "not here", "Not Found");
    EXPECT_EQ(failureOf([&] { other.download(u"https://portal.example/file", {}, collect); }), "HTTP 404 Not Found");
    // Unlike get, which returns empty text, a download whose redirects run out fails.
    gathering.dynamic = [](const HttpRequest&) { return redirect(302, "/again"); };
    EXPECT_EQ(failureOf([&] { other.download(u"https://portal.example/file", {}, collect); }),
              "No file after 15 redirect answers");
    EXPECT_TRUE(pieces.empty());
    // What the receiver throws comes out as it was thrown.
    gathering.dynamic = {};
    gathering.pages["https://portal.example/file"] = answer(200, {}, "abcde");
    // The receiver's exception propagates as its own type, not turned into an HttpError.
    EXPECT_THROW(other.download(u"https://portal.example/file", {},
                                [](std::string_view) { throw std::length_error("disk full"); }),
                 std::length_error);
}

TEST_F(HttpClientTest, AnswerTextFollowsTheCharsetItNames)
{
    const std::string balanceCp1251 = "\xC1\xE0\xEB\xE0\xED\xF1";
    const std::u16string balance = U("Баланс");
    // Sets a Content-Type only when one is given and posts a small form to the page.
    auto page = [&](const std::string& contentType, const std::string& body) {
        HttpHeaders headers;
        if (!contentType.empty())
            headers.emplace_back("Content-Type", contentType);
        transport.pages["https://portal.example/page"] = answer(200, headers, body);
        return client.post(u"https://portal.example/page", {u"Lang=ru"});
    };
    EXPECT_EQ(page("text/html; charset=windows-1251", "<p>" + balanceCp1251 + "</p>"), u"<p>" + balance + u"</p>");
    const std::string metaPage = "<html><head><meta http-equiv=\"Content-Type\" "
                                 "content=\"text/html; charset=windows-1251\"></head><body>"
                                 + balanceCp1251 + "</body></html>";
    // With no charset in the header, the meta tag decides.
    EXPECT_NE(page("text/html", metaPage).find(balance), std::u16string::npos);
    // The header says utf-8, yet the letters are found: these bytes are broken UTF-8, so the page
    // was read by the meta tag's charset.
    EXPECT_NE(page("text/html; charset=utf-8", metaPage).find(balance), std::u16string::npos);
    const std::string plainPage = "<html><body>" + balanceCp1251 + "</body></html>";
    // No charset anywhere reads one character per byte, as Latin-1.
    EXPECT_EQ(page("text/html", plainPage), text::fromLatin1(plainPage));
    EXPECT_EQ(page("", plainPage), text::fromLatin1(plainPage));
    // The last Content-Type header counts.
    transport.pages["https://portal.example/page"] =
        answer(200, {{"Content-Type", "text/plain; charset=koi8-r"}, {"content-type", "text/plain; charset=cp1251"}},
               balanceCp1251);
    EXPECT_EQ(client.post(u"https://portal.example/page", {}), balance);
}

TEST_F(HttpClientTest, CookiesOfEveryAnswerGoBackWhereTheyBelong)
{
    // Two cookies on a redirect answer, their header names in different case.
    transport.pages["https://portal.example/login"] =
        redirect(302, "/cabinet", {{"Set-Cookie", "sid=abc123; Path=/"}, {"set-cookie", "lang=ru"}});
    transport.pages["https://portal.example/cabinet"] =
        answer(200, {{"Set-Cookie", "theme=dark; Path=/cabinet; Secure; HttpOnly"}}, "cabinet");
    transport.pages["https://portal.example/cabinet/balance"] = answer(200, {}, "balance");
    transport.pages["https://portal.example/other"] = answer(200, {}, "other");

    client.post(u"https://portal.example/login", loginForm());
    ASSERT_EQ(transport.requests.size(), 2u);
    // Set on the redirect answer, sent right away to where it leads, between User-Agent
    // and Accept.
    EXPECT_EQ(transport.requests[1].headers, (HttpHeaders{{"User-Agent", kUserAgent},
                                                          {"Cookie", "lang=ru; sid=abc123"},
                                                          {"Accept", kAccept},
                                                          {"Content-Length", std::to_string(kLoginFormBody.size())},
                                                          {"Content-Type", kFormType}}));
    // Kept for the run; the longest path first; a path elsewhere gets only its own.
    client.post(u"https://portal.example/cabinet/balance", {});
    // theme has the longer path /cabinet, so it leads; request 2 is this post.
    EXPECT_EQ(transport.header(2, "Cookie"), "theme=dark; lang=ru; sid=abc123");
    client.post(u"https://portal.example/other", {});
    // The path /other does not lie under /cabinet, so theme stays out.
    EXPECT_EQ(transport.header(3, "Cookie"), "lang=ru; sid=abc123");
    // An error answer's cookies count too; Max-Age=0 deletes.
    transport.pages["https://portal.example/logout"] = answer(403, {{"Set-Cookie", "sid=gone; Max-Age=0; Path=/"}});
    failureOf([&] { client.post(u"https://portal.example/logout", {}); });
    client.post(u"https://portal.example/cabinet/balance", {});
    // Requests: 0 and 1 the login, 2 the balance page, 3 other, 4 logout, 5 this one; sid is gone.
    EXPECT_EQ(transport.header(5, "Cookie"), "theme=dark; lang=ru");

    // Another client has a jar of its own.
    HttpClient other(transport, charsets);
    other.post(u"https://portal.example/cabinet/balance", {});
    // An empty result means no Cookie header was sent at all.
    EXPECT_EQ(transport.header(6, "Cookie"), "");
}

// The portal's cookies go to the portal's origin (scheme, host and port) and nowhere else;
// downloads neither send nor keep any, so that nothing planted over plain http reaches the
// portal.
TEST_F(HttpClientTest, CookiesStayWithTheOriginThatSetThem)
{
    transport.dynamic = [](const HttpRequest& request) {
        if (request.url == "https://portal.example/login")
            return answer(200, {{"Set-Cookie", "sid=portal; Path=/"},
                                {"Set-Cookie", "wide=1; Domain=portal.example; Path=/"}});
        if (request.url == "https://portal.example/to-plain")
            return redirect(303, "http://portal.example/page");
        if (request.url == "http://portal.example/page")
            return answer(200, {{"Set-Cookie", "planted=http; Path=/"}}, "page");
        if (request.url.find("/update/") != std::string::npos)
            return answer(200, {{"Set-Cookie", "planted=update; Path=/"}}, "file");
        return answer(200, {}, "ok");
    };
    client.post(u"https://portal.example/login", loginForm());
    // Gives the Cookie header of each request the call made, one bracket per hop, so an empty
    // bracket shows a hop sent none.
    const auto cookieSentTo = [&](const std::function<void()>& request) {
        const std::size_t before = transport.requests.size();
        request();
        std::string sent;
        for (std::size_t i = before; i < transport.requests.size(); ++i)
            sent += "[" + transport.header(i, "Cookie") + "]";
        return sent;
    };
    // Both cookies have path /, so the longer name comes first.
    EXPECT_EQ(cookieSentTo([&] { client.post(u"https://portal.example/page", {}); }), "[wide=1; sid=portal]");
    // Host case and :443 keep the same origin.
    EXPECT_EQ(cookieSentTo([&] { client.post(u"https://PORTAL.example:443/page", {}); }), "[wide=1; sid=portal]");
    // Another port, another host of the same domain, plain http: none.
    EXPECT_EQ(cookieSentTo([&] { client.post(u"https://portal.example:8443/page", {}); }), "[]");
    EXPECT_EQ(cookieSentTo([&] { client.post(u"https://www.portal.example/page", {}); }), "[]");
    // The https hop carries the cookies, the plain-http hop after 303 none; that hop plants
    // planted=http for its own origin.
    EXPECT_EQ(cookieSentTo([&] { client.post(u"https://portal.example/to-plain", {}); }), "[wide=1; sid=portal][]");
    // Downloads, even from the portal itself: none sent, none kept.
    EXPECT_EQ(cookieSentTo([&] { client.get(u"https://portal.example/update/version.txt"); }), "[]");
    EXPECT_EQ(cookieSentTo([&] { client.get(u"http://portal.example/update/version.txt"); }), "[]");
    // The download answers also set planted=update, which is never stored: the plain-http hop
    // below still carries planted=http.
    EXPECT_EQ(cookieSentTo([&] { client.download(u"http://portal.example:8080/update/saldomon", {}, [](std::string_view) {}); }),
              "[]");
    EXPECT_EQ(cookieSentTo([&] { client.download(u"https://portal.example/update/saldomon", {}, [](std::string_view) {}); }),
              "[]");
    // What plain http set (on the way back from the form, or in a download) never reaches
    // the portal.
    EXPECT_EQ(cookieSentTo([&] { client.post(u"https://portal.example/page", {}); }), "[wide=1; sid=portal]");
    // The plain-http hop now sends the cookie it set itself, unchanged by the downloads'
    // planted=update.
    EXPECT_EQ(cookieSentTo([&] { client.post(u"https://portal.example/to-plain", {}); }), "[wide=1; sid=portal][planted=http]");
}

TEST_F(HttpClientTest, FailuresAreLoggedWithoutFormCookieOrQuery)
{
    transport.pages["https://portal.example/login"] =
        redirect(302, "/failed", {{"Set-Cookie", "sid=secret-session"}});
    transport.pages["https://portal.example/failed"] = answer(500, {}, {}, "Internal Server Error");
    // The address has a query, the form has values and the redirect sets a cookie; none of it may
    // reach the log.
    EXPECT_EQ(failureOf([&] { client.post(u"https://portal.example/login?token=secret-token", loginForm()); }),
              "HTTP 500 Internal Server Error");
    // The transport's message is passed on unchanged.
    transport.dynamic = [](const HttpRequest&) -> HttpResponse { throw HttpError("Couldn't connect to server"); };
    EXPECT_EQ(failureOf([&] { client.get(u"https://portal.example/version.txt?user=ivan"); }),
              "Couldn't connect to server");
    // An address that cannot be parsed is logged as "(no address)".
    EXPECT_EQ(failureOf([&] { client.get(u"not an address"); }), "Not an http or https address: not an address");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "W HTTP POST https://portal.example/login: HTTP 500 Internal Server Error");
    EXPECT_EQ(log[1], "W HTTP GET https://portal.example/version.txt: Couldn't connect to server");
    EXPECT_EQ(log[2], "W HTTP GET (no address): Not an http or https address: not an address");
    // Checks each line for the login value, the word secret, a piece of the encoded password and a
    // form field name.
    for (const std::string& line : log)
        for (const char* secret : {"ivan", "secret", "ss+w", "Lang"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(HttpClientTest, ReadTimeOutIsNeverNegative)
{
    EXPECT_EQ(client.readTimeout(), 0);
    client.setReadTimeout(1000);
    EXPECT_EQ(client.readTimeout(), 1000);
    // A negative read time-out is stored as 0, which is also the default.
    client.setReadTimeout(-5);
    EXPECT_EQ(client.readTimeout(), 0);
}

// The cookie store on its own, with a clock of its own.
TEST(CookieJar, WhichCookieGoesWhere)
{
    // The clock reads now by reference, so raising it below moves the jar's time.
    std::int64_t now = 1'700'000'000;
    http::CookieJar jar([&] { return now; });
    const auto url = [](const char* text) { return *http::Url::parse(std::string_view(text)); };
    // This origin's path /cabinet/page gives a cookie without Path the default path /cabinet.
    const http::Url origin = url("https://www.portal.example/cabinet/page");
    const char* lines[] = {
        "host=1",                                     // host only, path /cabinet
        "everywhere=2; Path=/",                       // host only
        "domain=3; Domain=.portal.example; Path=/",   // the domain and every host under it
        "quoted=\"4\"; path=/",                       // the value as it is, quotes included
        "=nameless; Path=/",                          // no name: ignored
        "novalue",                                    // no "=": ignored
        "foreign=5; Domain=other.example; Path=/",    // another domain: ignored
        "tld=6; Domain=example; Path=/",              // a whole top-level domain: ignored
        "__Host-bad=7; Path=/",                       // a prefix it does not live up to: ignored
        "__Secure-good=8; Secure; Path=/",
        "old=9; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Path=/", // expired already: ignored
        "later=10; Expires=Thu, 01 Jan 2099 00:00:00 GMT; Path=/",
        "soon=11; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Path=/", // Max-Age wins
    };
    for (const char* line : lines)
        jar.store(origin, line);
    // Of the thirteen lines six are ignored, so seven are kept.
    EXPECT_EQ(jar.size(), 7u);
    // Longest path first, then the longer domain, then the longer name.
    EXPECT_EQ(jar.headerFor(url("https://www.portal.example/cabinet/x")),
              "host=1; __Secure-good=8; everywhere=2; quoted=\"4\"; later=10; soon=11; domain=3");
    // /cabinetry does not lie under /cabinet, since the next character is no '/'.
    EXPECT_EQ(jar.headerFor(url("https://www.portal.example/cabinetry")),
              "__Secure-good=8; everywhere=2; quoted=\"4\"; later=10; soon=11; domain=3");
    // Only the origin that set them: not another host of the domain, another port, plain http.
    EXPECT_EQ(jar.headerFor(url("https://www.portal.example:443/")),
              "__Secure-good=8; everywhere=2; quoted=\"4\"; later=10; soon=11; domain=3");
    EXPECT_EQ(jar.headerFor(url("http://pay.portal.example:8080/")), "");
    // Even a host that the Domain cookie's domain covers gets nothing from this jar unless it is
    // the origin that set the cookie.
    EXPECT_EQ(jar.headerFor(url("https://portal.example/")), "");
    EXPECT_EQ(jar.headerFor(url("https://www.portal.example:8443/")), "");
    EXPECT_EQ(jar.headerFor(url("http://www.portal.example/")), "");
    EXPECT_EQ(jar.headerFor(url("https://other.example/")), "");

    // Time passes: Max-Age runs out.
    now += 61;
    EXPECT_EQ(jar.headerFor(url("https://www.portal.example/")).find("soon"), std::string::npos);

    // A new value replaces the old in its place; an expired one deletes it.
    jar.store(origin, "everywhere=new; Path=/");
    // Max-Age=-1 deletes the Domain cookie stored from ".portal.example", though this line names
    // the domain without the dot.
    jar.store(origin, "domain=gone; Domain=portal.example; Path=/; Max-Age=-1");
    EXPECT_EQ(jar.headerFor(url("https://www.portal.example/")),
              "__Secure-good=8; everywhere=new; quoted=\"4\"; later=10");

    // Plain http can neither set a Secure cookie nor replace one; what it sets stays with it.
    jar.store(url("http://www.portal.example/"), "__Secure-good=evil; Path=/");
    jar.store(url("http://www.portal.example/"), "plain=1; Secure; Path=/");
    jar.store(url("http://www.portal.example/"), "everywhere=planted; Path=/");
    EXPECT_EQ(jar.headerFor(url("https://www.portal.example/")),
              "__Secure-good=8; everywhere=new; quoted=\"4\"; later=10");
    // Over plain http the same name is a cookie of its own, seen only by plain http.
    EXPECT_EQ(jar.headerFor(url("http://www.portal.example/")), "everywhere=planted");
}

TEST(CookieJar, IpAddressesAndBounds)
{
    http::CookieJar jar([] { return std::int64_t(1'700'000'000); });
    const http::Url ip = *http::Url::parse(std::string_view("https://127.0.0.1:8443/a"));
    // A Domain equal to the IP address is accepted; one that is only its suffix is refused.
    jar.store(ip, "a=1; Domain=127.0.0.1");
    jar.store(ip, "b=2; Domain=0.0.1");
    EXPECT_EQ(jar.headerFor(*http::Url::parse(std::string_view("https://127.0.0.1:8443/x"))), "a=1");
    // Another port of the same IP gets nothing.
    EXPECT_EQ(jar.headerFor(*http::Url::parse(std::string_view("https://127.0.0.1:9/x"))), "");
    // A 5000-byte value and a control character are both refused, so only a=1 is kept.
    jar.store(ip, "big=" + std::string(5000, 'x'));
    jar.store(ip, "ctl=a\x01" "b");
    EXPECT_EQ(jar.size(), 1u);
}

TEST(CookieJar, Dates)
{
    // Three date formats: day-month with four-digit year, a dashed one with full weekday and
    // two-digit year, and the asctime order; each is checked only against the seconds expected.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
        {"Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480},
        {"Wed Oct 21 07:28:00 2015", 1445412480},
        {"Thu, 01 Jan 1970 00:00:01 GMT", 1},
        {"Sat, 01-Jan-2000 08:00:00 GMT", 946713600},
        {"01 Jan 69 00:00:00", 3124224000},
    };
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(http::parseCookieDate(text), seconds);
    }
    // Empty, a word, day 32, hour 25, an unknown month and a date with no time all give no value.
    for (const char* bad : {"", "tomorrow", "Wed, 32 Oct 2015 07:28:00 GMT", "Wed, 21 Oct 2015 25:00:00 GMT",
                            "Wed, 21 Foo 2015 07:28:00 GMT", "Wed, 21 Oct 2015"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(http::parseCookieDate(bad).has_value());
    }
}
