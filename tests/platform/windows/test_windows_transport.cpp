// The program's HTTP client over the libcurl transport with Schannel, against the loopback
// servers of the Linux wire tests (tests/http/http_test_server.py, started on the build
// machine by tests/platform/windows/with-host-fixtures tls): the same bytes on the wire as on
// Linux, TLS 1.2 only, a new connection for every form, and certificates that are not
// trusted refused in the handshake, before a byte of the request leaves. The servers'
// certificates name "localhost": Schannel under Wine matches no IP address.

// Before windows.h, which the headers below bring: curl.h needs winsock2.h first.
#include <winsock2.h>

#include "http/HttpClient.h"
#include "platform/curl/CurlTransport.h"
#include "platform/windows/CodePageCharsets.h"
#include "text/Text.h"

#include "WindowsTestSupport.h"
#include "WireTestSupport.h"

#include <curl/curl.h>

#include <sstream>

using namespace windows_test;
using namespace wire_test;

namespace {

std::wstring environment(const wchar_t* name)
{
    const wchar_t* value = ::_wgetenv(name);
    if (!value || !*value) {
        ADD_FAILURE() << "environment variable missing: run through tests/platform/windows/with-host-fixtures tls";
        return L"";
    }
    return value;
}

// One of the fixture's servers: its port and the requests it logged.
class Server {
public:
    explicit Server(const std::wstring& name)
        : m_port(static_cast<int>(
              std::wcstol(environment((L"SALDOMON_SERVER_" + name + L"_PORT").c_str()).c_str(), nullptr, 10))),
          m_log(environment((L"SALDOMON_SERVER_" + name + L"_LOG").c_str()))
    {
    }
    int port() const { return m_port; }

    // The requests logged since the last call.
    std::vector<Captured> takeRequests()
    {
        const std::string log = readWithWindows(m_log);
        std::istringstream stream(log.substr(std::min(m_seen, log.size())));
        m_seen = log.rfind('\n') == std::string::npos ? m_seen : log.rfind('\n') + 1;
        std::vector<std::string> lines;
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return requestsIn(lines);
    }

    std::u16string url(const std::string& scheme, const std::string& pathAndQuery) const
    {
        return text::fromUtf8(scheme + "://localhost:" + std::to_string(m_port) + pathAndQuery);
    }
    std::string hostLine() const { return "Host: localhost:" + std::to_string(m_port) + "\r\n"; }

private:
    int m_port = 0;
    std::wstring m_log;
    std::size_t m_seen = 0;
};

class WindowsTransportTest : public ::testing::Test {
protected:
    void SetUp() override { client.setTrustedCertificates(u16(fixture(L"ca.pem"))); }

    static std::wstring fixture(std::wstring_view name) { return environment(L"SALDOMON_FIXTURES") + L"\\" + std::wstring(name); }

    static std::vector<std::u16string> loginForm()
    {
        return {u"login=ivan&co=1+2 Иван", u"password=p=ss w&rd+Пароль", u"Lang=ru"};
    }
    Server trusted{L"TRUSTED"};
    Server rogue{L"ROGUE"};
    Server otherHost{L"OTHERHOST"};
    Server tls13{L"TLS13"};
    Server plain{L"PLAIN"};
    CurlTransport transport;
    CodePageCharsets charsets;
    HttpClient client{transport, charsets};
};

} // namespace

TEST(WindowsTransportBuild, SchannelBehindTheTransport)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info->ssl_version, nullptr);
    EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos) << info->ssl_version;
}

TEST_F(WindowsTransportTest, LoginPostGoesOutAsOnLinux)
{
    trusted.takeRequests();
    const std::u16string echo = client.post(trusted.url("https", "/echo"), loginForm());
    const std::vector<Captured> requests = trusted.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The form's characters follow the client's rules; the wire around them is the transport's.
    const std::string& raw = requests[0].raw;
    const std::string body = raw.substr(raw.find("\r\n\r\n") + 4);
    const std::string expected = "POST /echo HTTP/1.0\r\n" + trusted.hostLine() + kUserAgentLine + kAcceptLine
                                 + "Content-Length: " + std::to_string(body.size()) + "\r\n" + kFormTypeLine
                                 + "\r\n" + body;
    EXPECT_EQ(raw, expected);
    EXPECT_EQ(text::fromLatin1(raw), echo);
    EXPECT_EQ(requests[0].serverName, "localhost");
    EXPECT_EQ(requests[0].tlsVersion, "TLSv1.2");
}

TEST_F(WindowsTransportTest, GetAndEveryPostOnTheirConnections)
{
    trusted.takeRequests();
    const std::string got = client.get(trusted.url("https", "/echo?x=1&y=%D0%96"));
    EXPECT_EQ(got, "GET /echo?x=1&y=%D0%96 HTTP/1.1\r\n" + trusted.hostLine() + kUserAgentLine + kAcceptLine + "\r\n");
    client.get(trusted.url("https", "/echo"));
    client.post(trusted.url("https", "/echo"), {u"a=1"});
    client.post(trusted.url("https", "/echo"), {u"a=2"});
    const std::vector<Captured> requests = trusted.takeRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].connection, requests[0].connection) << "HTTP/1.1 GETs share a connection";
    EXPECT_NE(requests[2].connection, requests[1].connection);
    EXPECT_NE(requests[3].connection, requests[2].connection);
    EXPECT_EQ(requests[3].raw, "POST /echo HTTP/1.0\r\n" + trusted.hostLine() + kUserAgentLine + kAcceptLine
                                   + "Content-Length: 3\r\n" + kFormTypeLine + "\r\na=2");
}

TEST_F(WindowsTransportTest, CookieOfARedirectGoesBackInItsPlace)
{
    const std::u16string text =
        client.post(trusted.url("https", "/redirect?code=302&to=/echo&cookie=sid%3Dabc123%3B%20Path%3D%2F"), {u"a=1"});
    EXPECT_NE(text.find(u"\r\nCookie: sid=abc123\r\n"), std::u16string::npos) << text::toUtf8(text);
    EXPECT_EQ(client.post(trusted.url("https", "/echo"), {}),
              text::fromLatin1("POST /echo HTTP/1.0\r\n" + trusted.hostLine() + kUserAgentLine
                               + "Cookie: sid=abc123\r\n" + kAcceptLine + "Content-Length: 0\r\n" + kFormTypeLine
                               + "\r\n"));
}

TEST_F(WindowsTransportTest, PlainHttpGet)
{
    const std::string got = client.get(plain.url("http", "/echo"));
    EXPECT_EQ(got, "GET /echo HTTP/1.1\r\n" + plain.hostLine() + kUserAgentLine + kAcceptLine + "\r\n");
}

TEST_F(WindowsTransportTest, UntrustedCertificatesAreRefusedBeforeTheRequest)
{
    rogue.takeRequests();
    otherHost.takeRequests();
    tls13.takeRequests();
    // A CA nobody trusts, a certificate for another host, a server that speaks TLS 1.3 only.
    for (Server* server : {&rogue, &otherHost, &tls13}) {
        const std::string why = failureOf([&] { client.post(server->url("https", "/echo"), loginForm()); });
        EXPECT_NE(why, "") << "port " << server->port();
        EXPECT_EQ(why.find("ivan"), std::string::npos) << why;
        failureOf([&] { client.get(server->url("https", "/echo")); });
    }
    EXPECT_EQ(rogue.takeRequests().size(), 0u);
    EXPECT_EQ(otherHost.takeRequests().size(), 0u);
    EXPECT_EQ(tls13.takeRequests().size(), 0u);

    // The transport stays usable.
    trusted.takeRequests();
    client.post(trusted.url("https", "/echo"), {u"a=1"});
    EXPECT_EQ(trusted.takeRequests().size(), 1u);
}

TEST_F(WindowsTransportTest, WithoutTheTrustedRootsFileWindowsRootsDecide)
{
    // The test CA is not among the computer's roots.
    HttpClient systemRoots(transport, charsets);
    trusted.takeRequests();
    failureOf([&] { systemRoots.post(trusted.url("https", "/echo"), {u"a=1"}); });
    EXPECT_EQ(trusted.takeRequests().size(), 0u);
}

TEST_F(WindowsTransportTest, TrustedRootsFileUnderACyrillicPath)
{
    TempFolder folder;
    ASSERT_TRUE(::CopyFileW(fixture(L"ca.pem").c_str(), folder.file(L"корни.pem").c_str(), FALSE)) << ::GetLastError();
    HttpClient other(transport, charsets);
    other.setTrustedCertificates(folder.fileText(L"корни.pem"));
    trusted.takeRequests();
    other.post(trusted.url("https", "/echo"), {u"a=1"});
    EXPECT_EQ(trusted.takeRequests().size(), 1u);
}
