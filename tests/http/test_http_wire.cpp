// The HTTP client over libcurl against real loopback servers: plain http, TLS 1.2, TLS 1.3
// only, wrong certificates and a server that never speaks (tests/http/http_test_server.py),
// with a test CA made by tests/http/make-test-pki.sh for this run only. Only what the wire
// shows is tested here: request bytes, connections, TLS, time-outs, what is read of an
// answer; the client's rules are tested on a fake transport in test_http_client.cpp.

#include "http/HttpClient.h"
#include "platform/curl/CurlTransport.h"
#include "platform/linux/IconvCharsets.h"
#include "LoopbackServers.h"
#include "TestSupport.h"
#include "WireTestSupport.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace wire_test;

// Escapes every byte except ASCII letters, digits and "-._~" as %XX with upper-case hex. This lets
// a whole address or header value travel inside one query parameter of the test server: "a b/"
// becomes "a%20b%2F". It works on bytes, so each byte of UTF-8 text gets its own escape.
std::string percentEncoded(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            // The high four bits come first, then the low four, so the byte 0xD0 is written "D0".
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

// The requests a server logged since the last call.
std::vector<Captured> takeRequests(ServerProcess& server)
{
    // Because only requests since the previous call come back, tests call this once before acting
    // to discard what earlier tests left in the log.
    return requestsIn(server.outputLines());
}

std::string requestLine(const std::string& raw)
{
    // Keeps everything up to the first CRLF, i.e. the request line. If there is no CRLF, find
    // returns npos and substr returns the whole text.
    return raw.substr(0, raw.find("\r\n"));
}

// Every loopback server of the suite, started once.
struct Servers : LoopbackServers {
    ServerProcess tls;       // TLS 1.2 or newer, certificate for localhost and 127.0.0.1
    ServerProcess tlsOther;  // the same on another port
    ServerProcess plain;     // plain http
    ServerProcess tls13Only; // refuses TLS 1.2
    ServerProcess otherHost; // certificate for example.invalid only
    ServerProcess rogue;     // certificate signed by a CA nobody trusts
    ServerProcess silent;    // accepts connections and never says a word

    // Builds the test PKI first and stops at the first failure, because && short-circuits, so a
    // server that fails to start leaves the later ones unstarted. The silent server takes the
    // normal TLS 1.2 arguments plus --stall-handshake. SetUpTestSuite ignores the returned value;
    // instead, every test checks servers->problem in SetUp.
    bool startAll()
    {
        if (!makePki())
            return false;
        std::vector<std::string> silentArguments = tlsArguments("1.2", "localhost");
        silentArguments.push_back("--stall-handshake");
        return start(tls, tlsArguments("1.2", "localhost")) && start(tlsOther, tlsArguments("1.2", "localhost"))
            && start(plain, {"--tls", "none"}) && start(tls13Only, tlsArguments("1.3", "localhost"))
            && start(otherHost, tlsArguments("1.2", "other-host")) && start(rogue, tlsArguments("1.2", "rogue"))
            && start(silent, silentArguments);
    }
};

std::u16string httpsUrl(const ServerProcess& server, const std::string& pathAndQuery,
                        const std::string& host = "localhost")
{
    return U("https://" + host + ":" + std::to_string(server.port()) + pathAndQuery);
}

std::u16string httpUrl(const ServerProcess& server, const std::string& pathAndQuery)
{
    return U("http://127.0.0.1:" + std::to_string(server.port()) + pathAndQuery);
}

// The Host line as the client must write it, always with the port: "Host: localhost:" followed by
// the server's port and CRLF.
std::string hostLine(const ServerProcess& server, const std::string& host = "localhost")
{
    return "Host: " + host + ':' + std::to_string(server.port()) + "\r\n";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// All tests of the suite share one set of servers. Each test gets its own fixture object, so
// transport, charsets and client are new every time, and cookies or kept connections from one test
// cannot reach the next.
class HttpWireTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated on the heap once per suite and deleted in TearDownTestSuite, so the server
        // members are destroyed after the last test of the suite has run.
        servers = new Servers;
        servers->startAll();
    }
    static void TearDownTestSuite()
    {
        delete servers;
        servers = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(servers->problem.empty()) << servers->problem;
        // Every test starts out trusting only the test CA's bundle;
        // TrustedCertificatesReplaceTheSystemRoots swaps that on its own client.
        client.setTrustedCertificates(U(servers->pkiPath("ca.pem")));
    }

    // Login and password with every character that has a meaning in a form body.
    static std::vector<std::u16string> loginForm()
    {
        // The form lines and their expected body match LoginFormWithAwkwardCharacters in
        // test_http_text.cpp.
        return {U("login=ivan&co=1+2 Иван"), U("password=p=ss w&rd+Пароль"), u"Lang=ru"};
    }
    static std::string loginFormBody()
    {
        return "login=ivan%26co%3D1%2B2+%D0%98%D0%B2%D0%B0%D0%BD"
               "&password=p%3Dss+w%26rd%2B%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C"
               "&Lang=ru";
    }

    static Servers* servers;
    CurlTransport transport;
    IconvCharsets charsets;
    // Members are built in declaration order, so transport and charsets already exist when the
    // client is built from them.
    HttpClient client{transport, charsets};
};

Servers* HttpWireTest::servers = nullptr;

} // namespace

// A POST goes out as HTTP/1.0 with its exact Content-Length and the form type. The echo answer is
// the raw request, so the decoded text must equal the expected bytes read as Latin-1. The log also
// confirms the server name sent during the handshake and the negotiated TLS version.
TEST_F(HttpWireTest, LoginPostGoesOutExactly)
{
    ServerProcess& server = servers->tls;
    takeRequests(server);
    const std::string body = loginFormBody();
    const std::string expected = "POST /echo HTTP/1.0\r\n" + hostLine(server) + kUserAgentLine + kAcceptLine
                                 + "Content-Length: " + std::to_string(body.size()) + "\r\n" + kFormTypeLine
                                 + "\r\n" + body;

    // The echo comes back as application/octet-stream without a charset, so its text is
    // the request byte for byte.
    const std::u16string text = client.post(httpsUrl(server, "/echo"), loginForm());
    EXPECT_EQ(text, text::fromLatin1(expected));

    const std::vector<Captured> requests = takeRequests(server);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw, expected);
    EXPECT_EQ(requests[0].serverName, "localhost");
    EXPECT_EQ(requests[0].tlsVersion, "TLSv1.2");
}

TEST_F(HttpWireTest, EmptyFormThenGetCarryNoLeftovers)
{
    ServerProcess& server = servers->tls;
    // An empty list still sends a POST with Content-Length: 0 and the form's Content-Type line.
    const std::u16string emptyPost = client.post(httpsUrl(server, "/echo"), {});
    EXPECT_EQ(emptyPost, text::fromLatin1("POST /echo HTTP/1.0\r\n" + hostLine(server) + kUserAgentLine + kAcceptLine
                                          + "Content-Length: 0\r\n" + kFormTypeLine + "\r\n"));

    // No Content-Type or Content-Length of the POST before may linger on a GET.
    const std::string got = client.get(httpsUrl(server, "/echo?x=1&y=%D0%96"));
    // get returns the body bytes as std::string, while post returns decoded text. The GET goes out
    // as HTTP/1.1, and its already escaped query passes through unchanged.
    EXPECT_EQ(got, "GET /echo?x=1&y=%D0%96 HTTP/1.1\r\n" + hostLine(server) + kUserAgentLine + kAcceptLine + "\r\n");
}

TEST_F(HttpWireTest, GetOverPlainHttpIsAllowed)
{
    const std::string got = client.get(httpUrl(servers->plain, "/echo"));
    EXPECT_EQ(got, "GET /echo HTTP/1.1\r\n" + hostLine(servers->plain, "127.0.0.1") + kUserAgentLine + kAcceptLine
                       + "\r\n");
}

// Connection identities from the server log show that the second GET reuses the first GET's
// connection, and that each POST opens a new one.
TEST_F(HttpWireTest, EveryPostOpensItsOwnConnection)
{
    ServerProcess& server = servers->tls;
    takeRequests(server);
    client.get(httpsUrl(server, "/echo"));
    client.get(httpsUrl(server, "/echo"));
    client.post(httpsUrl(server, "/echo"), {u"a=1"});
    client.post(httpsUrl(server, "/echo"), {u"a=2"});
    const std::vector<Captured> requests = takeRequests(server);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].connection, requests[0].connection) << "HTTP/1.1 GETs share a connection";
    EXPECT_NE(requests[2].connection, requests[1].connection);
    EXPECT_NE(requests[3].connection, requests[2].connection);
}

// The redirect answer sets the cookie, and the POST that follows the redirect must already carry
// it.
TEST_F(HttpWireTest, CookieSetOnARedirectIsSentBack)
{
    ServerProcess& server = servers->tls;
    const std::u16string text =
        client.post(httpsUrl(server, "/redirect?code=302&to=/echo&cookie=sid%3Dabc123%3B%20Path%3D%2F"), {u"a=1"});
    EXPECT_NE(text.find(u"\r\nCookie: sid=abc123\r\n"), std::u16string::npos) << Utf8(text);

    // The store keeps it for later form requests to the same origin.
    client.post(httpsUrl(server, "/setcookie?cookie=lang%3Dru"), {});
    // Both stored cookies are sent in one header, lang=ru before sid=abc123.
    EXPECT_EQ(client.post(httpsUrl(server, "/echo"), {}),
              text::fromLatin1("POST /echo HTTP/1.0\r\n" + hostLine(server) + kUserAgentLine
                               + "Cookie: lang=ru; sid=abc123\r\n" + kAcceptLine + "Content-Length: 0\r\n"
                               + kFormTypeLine + "\r\n"));
    // Not to another port of the same host, and never with a GET, which keeps none either.
    EXPECT_FALSE(contains(Utf8(client.post(httpsUrl(servers->tlsOther, "/echo"), {})), "Cookie"));
    EXPECT_FALSE(contains(client.get(httpsUrl(server, "/echo")), "Cookie"));
    // Cookies set by a GET answer, or by a plain http answer, are not stored, so "planted" never
    // reappears.
    client.get(httpsUrl(server, "/setcookie?cookie=planted%3D1"));
    client.get(httpUrl(servers->plain, "/setcookie?cookie=planted%3D2"));
    EXPECT_FALSE(contains(Utf8(client.post(httpsUrl(server, "/echo"), {})), "planted"));

    // A client on a separate transport, and below a new client on the same transport, send no
    // cookies, so the store belongs to each HttpClient.
    CurlTransport otherTransport;
    HttpClient other(otherTransport, charsets);
    other.setTrustedCertificates(U(servers->pkiPath("ca.pem")));
    EXPECT_FALSE(contains(Utf8(other.post(httpsUrl(server, "/echo"), {})), "Cookie"));
    // Nor does the same transport carry the first client's cookies to a new client.
    HttpClient third(transport, charsets);
    third.setTrustedCertificates(U(servers->pkiPath("ca.pem")));
    EXPECT_FALSE(contains(Utf8(third.post(httpsUrl(server, "/echo"), {})), "Cookie"));
}

TEST_F(HttpWireTest, RedirectedFormOnTheWire)
{
    ServerProcess& server = servers->tls;
    // 307 keeps the form.
    takeRequests(server);
    // The body "a=1&b=x+y" is 9 bytes, which matches the Content-Length: 9 expected on the
    // redirected request.
    client.post(httpsUrl(server, "/redirect?code=307&to=/echo"), {u"a=1", u"b=x y"});
    std::vector<Captured> requests = takeRequests(server);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].raw, "POST /echo HTTP/1.0\r\n" + hostLine(server) + kUserAgentLine + kAcceptLine
                                   + "Content-Length: 9\r\n" + kFormTypeLine + "\r\na=1&b=x+y");
    // 303 turns it into a GET, still HTTP/1.0.
    client.post(httpsUrl(server, "/redirect?code=303&to=/echo"), {u"a=1"});
    requests = takeRequests(server);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].raw, "GET /echo HTTP/1.0\r\n" + hostLine(server) + kUserAgentLine + kAcceptLine + "\r\n");
    // To another server it goes as a GET without the form.
    const std::string target = Utf8(httpsUrl(servers->tlsOther, "/echo"));
    // The target is escaped whole, so its ":" and "/" stay inside the server's to parameter.
    // Another port counts as another origin, so this 307 arrives as a bodiless GET.
    const std::u16string moved = client.post(httpsUrl(server, "/redirect?code=307&to=" + percentEncoded(target)),
                                             loginForm());
    EXPECT_EQ(moved, text::fromLatin1("GET /echo HTTP/1.0\r\n" + hostLine(servers->tlsOther) + kUserAgentLine
                                      + kAcceptLine + "\r\n"));
}

// A direct POST to plain http fails with a reason mentioning "plain http". A redirect to it from
// https with any of the four statuses fails as well. The plain server logging no request at all
// proves the form never left the client.
TEST_F(HttpWireTest, FormNeverReachesPlainHttp)
{
    ServerProcess& plain = servers->plain;
    takeRequests(plain);
    const std::string plainEcho = Utf8(httpUrl(plain, "/echo"));
    EXPECT_TRUE(contains(failureOf([&] { client.post(U(plainEcho), loginForm()); }), "plain http"));
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        const std::string redirect = "/redirect?code=" + std::to_string(status) + "&to=" + percentEncoded(plainEcho);
        EXPECT_TRUE(contains(failureOf([&] { client.post(httpsUrl(servers->tls, redirect), loginForm()); }), "http"));
    }
    EXPECT_TRUE(takeRequests(plain).empty());
}

// left=14 is answered with "done" after 15 requests, 14 down to 0. With left=15, the client stops
// after 15 requests, the last being left=1, and returns empty text without following that last
// redirect.
TEST_F(HttpWireTest, FifteenRedirectAnswersEndEmpty)
{
    ServerProcess& server = servers->tls;
    takeRequests(server);
    EXPECT_EQ(client.post(httpsUrl(server, "/chain?left=14"), {}), u"done");
    EXPECT_EQ(takeRequests(server).size(), 15u);
    EXPECT_EQ(client.post(httpsUrl(server, "/chain?left=15"), {}), u"");
    const std::vector<Captured> requests = takeRequests(server);
    ASSERT_EQ(requests.size(), 15u);
    EXPECT_EQ(requestLine(requests.back().raw), "POST /chain?left=1 HTTP/1.0");
}

// Any status outside the 200s throws, with the message made of the code and its reason: 599 gives
// "Other", and 304 is not followed as a redirect. The endless cases show the client fails on the
// status line without waiting for the end of the body.
TEST_F(HttpWireTest, StatusOutsideTwoHundredsFails)
{
    ServerProcess& server = servers->tls;
    EXPECT_EQ(failureOf([&] { client.post(httpsUrl(server, "/status?code=404"), {u"a=1"}); }), "HTTP 404 Not Found");
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, "/status?code=599")); }), "HTTP 599 Other");
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, "/redirect?code=304&to=/echo")); }),
              "HTTP 304 Not Modified");
    // An error answer whose body never ends still fails, without reading it all.
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, "/endless?code=500")); }),
              "HTTP 500 Internal Server Error");
    // So does a redirect whose body never ends.
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, "/endless?code=302")); }),
              "HTTP 302 redirect without a Location");
}

// Both post and get must fail, and the error text must contain the libcurl reason given for each
// case.
TEST_F(HttpWireTest, TlsProblemsFail)
{
    struct Case {
        const char* name;
        ServerProcess* server;
        const char* reason;
    };
    const Case cases[] = {
        {"server speaks TLS 1.3 only", &servers->tls13Only, "SSL connect error"},
        {"certificate for another host", &servers->otherHost, "SSL peer certificate"},
        {"certificate from an untrusted CA", &servers->rogue, "SSL peer certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string url = httpsUrl(*c.server, "/echo");
        EXPECT_TRUE(contains(failureOf([&] { client.post(url, loginForm()); }), c.reason));
        EXPECT_TRUE(contains(failureOf([&] { client.get(url); }), c.reason));
    }
}

// An empty path goes back to the system roots. A bundle path replaces them entirely, so a bundle
// naming only another CA fails just as the system roots do.
TEST_F(HttpWireTest, TrustedCertificatesReplaceTheSystemRoots)
{
    const std::u16string url = httpsUrl(servers->tls, "/echo");
    EXPECT_FALSE(client.get(url).empty());
    // Back to the system's roots, which do not know the test CA.
    client.setTrustedCertificates(u"");
    EXPECT_TRUE(contains(failureOf([&] { client.get(url); }), "SSL peer certificate"));
    // A bundle holding only another CA does not let the system's roots in either.
    client.setTrustedCertificates(U(servers->pkiPath("rogue-ca.pem")));
    EXPECT_TRUE(contains(failureOf([&] { client.get(url); }), "SSL peer certificate"));
    client.setTrustedCertificates(U(servers->pkiPath("ca.pem")));
    EXPECT_FALSE(client.get(url).empty());
}

// Starting and then stopping a server yields a port on which nothing listens, so the connection is
// refused.
TEST_F(HttpWireTest, RefusedConnectionFails)
{
    ServerProcess gone;
    ASSERT_TRUE(gone.start("/usr/bin/python3", {SourcePath("tests/http/http_test_server.py"), "--tls", "none"}));
    const std::u16string url = httpUrl(gone, "/echo");
    gone.stop();
    EXPECT_TRUE(contains(failureOf([&] { client.get(url); }), "Couldn't connect"));
}

// The limit is set in milliseconds and counts the time since data last moved. The four cases stall
// during the handshake, before the answer head, in the middle of the body, and on a connection
// kept from the previous GET.
TEST_F(HttpWireTest, ReadTimeOutFiresWhenNothingMoves)
{
    client.setReadTimeout(1000);
    const std::string reason = "Read time-out: no data for 1000 ms";
    ServerProcess& server = servers->tls;
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(servers->silent, "/echo")); }), reason)
        << "during the TLS handshake";
    EXPECT_EQ(failureOf([&] { client.post(httpsUrl(server, "/stall?phase=head"), {}); }), reason)
        << "waiting for the answer";
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, "/stall?phase=body")); }), reason)
        << "in the middle of the body";
    client.get(httpsUrl(server, "/echo"));
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, "/stall?phase=head")); }), reason)
        << "on a connection kept from the request before";
}

// The second argument is a limit in bytes. An answer exactly at the limit passes and one byte more
// fails, and a limit of 0 accepts an empty body. Without the argument, 300000 bytes are read. An
// endless body fails at the limit instead of being read for ever.
TEST_F(HttpWireTest, GetStopsAtTheSizeLimit)
{
    ServerProcess& server = servers->tls;
    EXPECT_EQ(client.get(httpsUrl(server, "/size?n=1000"), 1000).size(), 1000u);
    EXPECT_EQ(client.get(httpsUrl(server, "/size?n=0"), 0).size(), 0u);
    EXPECT_EQ(client.get(httpsUrl(server, "/size?n=300000")).size(), 300000u);
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, "/size?n=1001"), 1000); }),
              "The answer is larger than 1000 bytes");
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, "/endless"), 65536); }),
              "The answer is larger than 65536 bytes");
    // The client is fine afterwards.
    EXPECT_EQ(client.get(httpsUrl(server, "/size?n=10"), 10), "xxxxxxxxxx");
}

// The header the server sends says utf-8, while the page's meta says windows-1251, and the body
// word must come out decoded by the meta.
TEST_F(HttpWireTest, AnswerTextFollowsTheCharsetItNames)
{
    ServerProcess& server = servers->tls;
    const std::string balanceCp1251 = "\xC1\xE0\xEB\xE0\xED\xF1";
    const std::string metaPage = "<html><head><meta http-equiv=\"Content-Type\" "
                                 "content=\"text/html; charset=windows-1251\"></head><body>"
                                 + balanceCp1251 + "</body></html>";
    // Each byte of the page becomes two lower-case hex digits for the hex parameter, so the raw
    // bytes above 0x7F survive the trip through the query.
    std::string hex;
    for (const char c : metaPage) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    const std::u16string text =
        client.post(httpsUrl(server, "/bytes?hex=" + hex + "&ct=" + percentEncoded("text/html; charset=utf-8")),
                    {u"Lang=ru"});
    EXPECT_NE(text.find(U("<body>Баланс</body>")), std::u16string::npos) << Utf8(text);
}
