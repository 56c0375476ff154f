// The HTTP client against real loopback servers: plain http, TLS 1.2, TLS 1.3 only, wrong
// certificates and a server that never speaks (tests/http/http_test_server.py), with a test
// CA made by tests/http/make-test-pki.sh for this run only.

#include "monitor/HttpClient.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QByteArray kUserAgentLine = "User-Agent: Mozilla/5.0 Firefox/59.0\r\n";
const QByteArray kAcceptLine =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
const QByteArray kFormTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";

struct Captured {
    int connection = 0;
    QString serverName; // from SNI, "-" without
    QString tlsVersion; // "-" for plain http
    QByteArray raw;
};

// The requests a server logged since the last call.
QList<Captured> takeRequests(ServerProcess& server)
{
    QList<Captured> requests;
    for (const QString& line : server.outputLines()) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() != 5 || parts[0] != QLatin1String("REQ"))
            continue;
        requests.append({parts[1].toInt(), parts[2], parts[3],
                         QByteArray::fromBase64(parts[4].toLatin1())});
    }
    return requests;
}

QByteArray requestLine(const QByteArray& raw)
{
    return raw.left(raw.indexOf("\r\n"));
}

// Every loopback server of the suite, started once.
struct Servers {
    QTemporaryDir pki;
    ServerProcess tls;       // TLS 1.2 or newer, certificate for localhost and 127.0.0.1
    ServerProcess tlsOther;  // the same on another port
    ServerProcess plain;     // plain http
    ServerProcess tls13Only; // refuses TLS 1.2
    ServerProcess otherHost; // certificate for example.invalid only
    ServerProcess rogue;     // certificate signed by a CA nobody trusts
    ServerProcess silent;    // accepts connections and never says a word
    QString problem;

    QString pkiPath(const QString& name) const { return pki.filePath(name); }

    bool start(ServerProcess& server, const QStringList& arguments)
    {
        if (server.start(QStringLiteral("/usr/bin/python3"),
                         QStringList{SourcePath(QStringLiteral("tests/http/http_test_server.py"))}
                             + arguments))
            return true;
        problem = QStringLiteral("server %1 did not start: %2")
                      .arg(arguments.join(QLatin1Char(' ')), server.diagnostics());
        return false;
    }

    QStringList tlsArguments(const QString& version, const QString& certificate) const
    {
        return {QStringLiteral("--tls"), version, QStringLiteral("--cert"),
                pkiPath(certificate + QStringLiteral(".pem")), QStringLiteral("--key"),
                pkiPath(certificate + QStringLiteral(".key"))};
    }

    bool startAll()
    {
        QProcess openssl;
        openssl.start(SourcePath(QStringLiteral("tests/http/make-test-pki.sh")), {pki.path()});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            problem = QStringLiteral("making test certificates failed: ")
                      + QString::fromLocal8Bit(openssl.readAllStandardError());
            return false;
        }
        const QString localhost = QStringLiteral("localhost");
        return start(tls, tlsArguments(QStringLiteral("1.2"), localhost))
            && start(tlsOther, tlsArguments(QStringLiteral("1.2"), localhost))
            && start(plain, {QStringLiteral("--tls"), QStringLiteral("none")})
            && start(tls13Only, tlsArguments(QStringLiteral("1.3"), localhost))
            && start(otherHost, tlsArguments(QStringLiteral("1.2"), QStringLiteral("other-host")))
            && start(rogue, tlsArguments(QStringLiteral("1.2"), QStringLiteral("rogue")))
            && start(silent, tlsArguments(QStringLiteral("1.2"), localhost)
                                 + QStringList{QStringLiteral("--stall-handshake")});
    }
};

QString httpsUrl(const ServerProcess& server, const QString& pathAndQuery,
                 const QString& host = QStringLiteral("localhost"))
{
    return QStringLiteral("https://%1:%2%3").arg(host).arg(server.port()).arg(pathAndQuery);
}

QString httpUrl(const ServerProcess& server, const QString& pathAndQuery)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(pathAndQuery);
}

QByteArray hostLine(const ServerProcess& server, const char* host = "localhost")
{
    return "Host: " + QByteArray(host) + ':' + QByteArray::number(server.port()) + "\r\n";
}

// The message of the HttpError that action throws; fails the test when it throws none.
template <typename Action>
std::string failureOf(Action action)
{
    try {
        action();
    } catch (const HttpError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no HttpError";
    return {};
}

class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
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
        ASSERT_TRUE(servers->problem.isEmpty()) << servers->problem.toStdString();
        client.setTrustedCertificates(servers->pkiPath(QStringLiteral("ca.pem")));
    }

    // Login and password with every character that has a meaning in a form body.
    static QStringList loginForm()
    {
        return {QStringLiteral("login=ivan&co=1+2 Иван"),
                QStringLiteral("password=p=ss w&rd+Пароль"), QStringLiteral("Lang=ru")};
    }
    static QByteArray loginFormBody()
    {
        return "login=ivan%26co%3D1%2B2+%D0%98%D0%B2%D0%B0%D0%BD"
               "&password=p%3Dss+w%26rd%2B%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C"
               "&Lang=ru";
    }

    static Servers* servers;
    HttpClient client;
};

Servers* HttpClientTest::servers = nullptr;

TEST_F(HttpClientTest, LoginPostGoesOutExactly)
{
    ServerProcess& server = servers->tls;
    takeRequests(server);
    const QByteArray body = loginFormBody();
    const QByteArray expected = "POST /echo HTTP/1.0\r\n" + hostLine(server) + kUserAgentLine
                                + kAcceptLine + "Content-Length: "
                                + QByteArray::number(body.size()) + "\r\n" + kFormTypeLine
                                + "\r\n" + body;

    // The echo comes back as application/octet-stream without a charset, so its text is
    // the request byte for byte.
    const QString text = client.post(httpsUrl(server, QStringLiteral("/echo")), loginForm());
    EXPECT_EQ(text.toLatin1(), expected);
    EXPECT_EQ(QString::fromLatin1(text.toLatin1()), text);

    const QList<Captured> requests = takeRequests(server);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].raw, expected);
    EXPECT_EQ(requests[0].serverName, QStringLiteral("localhost"));
    EXPECT_EQ(requests[0].tlsVersion, QStringLiteral("TLSv1.2"));
}

TEST_F(HttpClientTest, EmptyFormThenGetCarryNoLeftovers)
{
    ServerProcess& server = servers->tls;
    const QString emptyPost = client.post(httpsUrl(server, QStringLiteral("/echo")), {});
    EXPECT_EQ(emptyPost.toLatin1(), "POST /echo HTTP/1.0\r\n" + hostLine(server) + kUserAgentLine
                                        + kAcceptLine + "Content-Length: 0\r\n" + kFormTypeLine
                                        + "\r\n");

    // No Content-Type or Content-Length of the POST before may linger on a GET.
    const QByteArray got = client.get(httpsUrl(server, QStringLiteral("/echo?x=1&y=%D0%96")));
    EXPECT_EQ(got, "GET /echo?x=1&y=%D0%96 HTTP/1.1\r\n" + hostLine(server) + kUserAgentLine
                       + kAcceptLine + "\r\n");
}

TEST_F(HttpClientTest, GetOverPlainHttpIsAllowed)
{
    const QByteArray got = client.get(httpUrl(servers->plain, QStringLiteral("/echo")));
    EXPECT_EQ(got, "GET /echo HTTP/1.1\r\n" + hostLine(servers->plain, "127.0.0.1")
                       + kUserAgentLine + kAcceptLine + "\r\n");
}

TEST_F(HttpClientTest, EveryPostOpensItsOwnConnection)
{
    ServerProcess& server = servers->tls;
    takeRequests(server);
    client.get(httpsUrl(server, QStringLiteral("/echo")));
    client.post(httpsUrl(server, QStringLiteral("/echo")), {QStringLiteral("a=1")});
    client.post(httpsUrl(server, QStringLiteral("/echo")), {QStringLiteral("a=2")});
    const QList<Captured> requests = takeRequests(server);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_NE(requests[1].connection, requests[0].connection);
    EXPECT_NE(requests[2].connection, requests[1].connection);
}

TEST_F(HttpClientTest, CookieSetOnARedirectIsSentBack)
{
    ServerProcess& server = servers->tls;
    const QString text = client.post(
        httpsUrl(server, QStringLiteral("/redirect?code=302&to=/echo&cookie=sid%3Dabc123%3B%20Path%3D%2F")),
        {QStringLiteral("a=1")});
    EXPECT_TRUE(text.contains(QLatin1String("\r\nCookie: sid=abc123\r\n"))) << text.toStdString();

    // The store keeps it for later requests of the run, GETs included.
    EXPECT_EQ(client.get(httpsUrl(server, QStringLiteral("/echo"))),
              "GET /echo HTTP/1.1\r\n" + hostLine(server) + kUserAgentLine
                  + "Cookie: sid=abc123\r\n" + kAcceptLine + "\r\n");

    HttpClient other;
    other.setTrustedCertificates(servers->pkiPath(QStringLiteral("ca.pem")));
    EXPECT_FALSE(other.get(httpsUrl(server, QStringLiteral("/echo"))).contains("Cookie"));
}

TEST_F(HttpClientTest, RedirectKeepsOrDropsTheFormByStatus)
{
    ServerProcess& server = servers->tls;
    const QByteArray body = "a=1&b=x+y";
    struct Case {
        int status;
        bool staysPost;
    };
    const Case cases[] = {{301, true}, {302, true}, {303, false}, {307, true}, {308, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        takeRequests(server);
        client.post(httpsUrl(server, QStringLiteral("/redirect?code=%1&to=/echo").arg(c.status)),
                    {QStringLiteral("a=1"), QStringLiteral("b=x y")});
        const QList<Captured> requests = takeRequests(server);
        ASSERT_EQ(requests.size(), 2);
        if (c.staysPost) {
            EXPECT_EQ(requests[1].raw, "POST /echo HTTP/1.0\r\n" + hostLine(server)
                                           + kUserAgentLine + kAcceptLine
                                           + "Content-Length: 9\r\n" + kFormTypeLine + "\r\n"
                                           + body);
        } else {
            EXPECT_EQ(requests[1].raw, "GET /echo HTTP/1.0\r\n" + hostLine(server)
                                           + kUserAgentLine + kAcceptLine + "\r\n");
        }
    }
}

TEST_F(HttpClientTest, RedirectTargetsResolveAgainstTheCurrentAddress)
{
    ServerProcess& server = servers->tls;
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("echo%3Fq%3D1"), "GET /echo?q=1 HTTP/1.1"},
        {QStringLiteral("/echo"), "GET /echo HTTP/1.1"},
        {QStringLiteral("./echo%23fragment"), "GET /echo HTTP/1.1"},
        {QStringLiteral("https://localhost:%1/echo?abs=1").arg(server.port()), "GET /echo?abs=1 HTTP/1.1"},
        {QStringLiteral("//localhost:%1/echo?noscheme=1").arg(server.port()),
         "GET /echo?noscheme=1 HTTP/1.1"},
    };
    for (const auto& [location, expectedLine] : cases) {
        SCOPED_TRACE(location.toStdString());
        const QString url = QStringLiteral("/redirect?code=307&to=") + location;
        EXPECT_EQ(requestLine(client.get(httpsUrl(server, url))), expectedLine);
    }
}

TEST_F(HttpClientTest, FourteenRedirectsAreFollowedTheFifteenthEndsEmpty)
{
    ServerProcess& server = servers->tls;
    takeRequests(server);
    EXPECT_EQ(client.post(httpsUrl(server, QStringLiteral("/chain?left=14")), {}),
              QStringLiteral("done"));
    EXPECT_EQ(takeRequests(server).size(), 15);

    EXPECT_EQ(client.post(httpsUrl(server, QStringLiteral("/chain?left=15")), {}), QString());
    const QList<Captured> requests = takeRequests(server);
    ASSERT_EQ(requests.size(), 15);
    EXPECT_EQ(requestLine(requests.last().raw), "POST /chain?left=1 HTTP/1.0");

    EXPECT_EQ(client.get(httpsUrl(server, QStringLiteral("/chain?left=14"))), "done");
    EXPECT_EQ(client.get(httpsUrl(server, QStringLiteral("/chain?left=40"))), QByteArray());
}

TEST_F(HttpClientTest, RedirectWithoutLocationFails)
{
    ServerProcess& server = servers->tls;
    EXPECT_EQ(failureOf([&] { client.post(httpsUrl(server, QStringLiteral("/redirect?code=302")), {}); }),
              "HTTP 302 redirect without a Location");
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, QStringLiteral("/redirect?code=301&to="))); }),
              "HTTP 301 redirect without a Location");
    // 304 is no redirect, and not a success either.
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, QStringLiteral("/redirect?code=304&to=/echo"))); }),
              "HTTP 304 Not Modified");
}

TEST_F(HttpClientTest, FormIsNeverSentOverPlainHttp)
{
    ServerProcess& plain = servers->plain;
    takeRequests(plain);
    const QString plainEcho = httpUrl(plain, QStringLiteral("/echo"));
    EXPECT_NE(failureOf([&] { client.post(plainEcho, loginForm()); }).find("plain http"),
              std::string::npos);
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        const QString redirect = QStringLiteral("/redirect?code=%1&to=%2")
                                     .arg(status)
                                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(plainEcho)));
        EXPECT_NE(failureOf([&] { client.post(httpsUrl(servers->tls, redirect), loginForm()); })
                      .find("http"),
                  std::string::npos);
    }
    EXPECT_TRUE(takeRequests(plain).isEmpty());

    // After 303 the form is gone anyway: the GET may go to plain http.
    const QString seeOther = QStringLiteral("/redirect?code=303&to=")
                             + QString::fromLatin1(QUrl::toPercentEncoding(plainEcho));
    EXPECT_EQ(client.post(httpsUrl(servers->tls, seeOther), loginForm()).toLatin1(),
              "GET /echo HTTP/1.0\r\n" + hostLine(plain, "127.0.0.1") + kUserAgentLine
                  + kAcceptLine + "\r\n");
}

TEST_F(HttpClientTest, FormMovedToAnotherServerContinuesAsGetWithoutBody)
{
    struct Case {
        const char* name;
        ServerProcess* target;
        QString host;
    };
    const Case cases[] = {
        {"another port", &servers->tlsOther, QStringLiteral("localhost")},
        {"another host name, same server", &servers->tls, QStringLiteral("127.0.0.1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = httpsUrl(*c.target, QStringLiteral("/echo"), c.host);
        const QString redirect = QStringLiteral("/redirect?code=307&to=")
                                 + QString::fromLatin1(QUrl::toPercentEncoding(target));
        const QString text = client.post(httpsUrl(servers->tls, redirect), loginForm());
        EXPECT_EQ(text.toLatin1(), "GET /echo HTTP/1.0\r\n"
                                       + hostLine(*c.target, c.host.toLatin1().constData())
                                       + kUserAgentLine + kAcceptLine + "\r\n");
    }
}

TEST_F(HttpClientTest, StatusOutsideTwoHundredsFails)
{
    ServerProcess& server = servers->tls;
    const std::pair<int, std::string> cases[] = {
        {404, "HTTP 404 Not Found"},
        {500, "HTTP 500 Internal Server Error"},
        {403, "HTTP 403 Forbidden"},
        {599, "HTTP 599 Other"},
    };
    for (const auto& [status, reason] : cases) {
        SCOPED_TRACE(status);
        const QString url = httpsUrl(server, QStringLiteral("/status?code=%1").arg(status));
        EXPECT_EQ(failureOf([&] { client.post(url, {QStringLiteral("a=1")}); }), reason);
        EXPECT_EQ(failureOf([&] { client.get(url); }), reason);
    }
    // An error answer whose body never ends still fails, without reading it all.
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, QStringLiteral("/endless?code=500"))); }),
              "HTTP 500 Internal Server Error");
}

TEST_F(HttpClientTest, TlsProblemsFail)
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
        const QString url = httpsUrl(*c.server, QStringLiteral("/echo"));
        EXPECT_NE(failureOf([&] { client.post(url, loginForm()); }).find(c.reason), std::string::npos);
        EXPECT_NE(failureOf([&] { client.get(url); }).find(c.reason), std::string::npos);
    }
}

TEST_F(HttpClientTest, TrustedCertificatesReplaceTheSystemRoots)
{
    const QString url = httpsUrl(servers->tls, QStringLiteral("/echo"));
    EXPECT_FALSE(client.get(url).isEmpty());
    // Back to the system's roots, which do not know the test CA.
    client.setTrustedCertificates(QString());
    EXPECT_NE(failureOf([&] { client.get(url); }).find("SSL peer certificate"), std::string::npos);
    // A bundle holding only another CA does not let the system's roots in either.
    client.setTrustedCertificates(servers->pkiPath(QStringLiteral("rogue-ca.pem")));
    EXPECT_NE(failureOf([&] { client.get(url); }).find("SSL peer certificate"), std::string::npos);
    client.setTrustedCertificates(servers->pkiPath(QStringLiteral("ca.pem")));
    EXPECT_FALSE(client.get(url).isEmpty());
}

TEST_F(HttpClientTest, RefusedConnectionFails)
{
    ServerProcess gone;
    ASSERT_TRUE(gone.start(QStringLiteral("/usr/bin/python3"),
                           {SourcePath(QStringLiteral("tests/http/http_test_server.py")),
                            QStringLiteral("--tls"), QStringLiteral("none")}));
    const QString url = httpUrl(gone, QStringLiteral("/echo"));
    gone.stop();
    EXPECT_NE(failureOf([&] { client.get(url); }).find("Couldn't connect"), std::string::npos);
}

TEST_F(HttpClientTest, ReadTimeOutFiresWhenNothingMoves)
{
    EXPECT_EQ(client.readTimeout(), 0);
    client.setReadTimeout(1000);
    EXPECT_EQ(client.readTimeout(), 1000);
    const std::string reason = "Read time-out: no data for 1000 ms";
    ServerProcess& server = servers->tls;
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(servers->silent, QStringLiteral("/echo"))); }),
              reason) << "during the TLS handshake";
    EXPECT_EQ(failureOf([&] { client.post(httpsUrl(server, QStringLiteral("/stall?phase=head")), {}); }),
              reason) << "waiting for the answer";
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, QStringLiteral("/stall?phase=body"))); }),
              reason) << "in the middle of the body";
    client.get(httpsUrl(server, QStringLiteral("/echo")));
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, QStringLiteral("/stall?phase=head"))); }),
              reason) << "on a connection kept from the request before";
}

TEST_F(HttpClientTest, GetStopsAtTheSizeLimit)
{
    ServerProcess& server = servers->tls;
    EXPECT_EQ(client.get(httpsUrl(server, QStringLiteral("/size?n=1000")), 1000).size(), 1000);
    EXPECT_EQ(client.get(httpsUrl(server, QStringLiteral("/size?n=0")), 0).size(), 0);
    EXPECT_EQ(client.get(httpsUrl(server, QStringLiteral("/size?n=300000"))).size(), 300000);
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, QStringLiteral("/size?n=1001")), 1000); }),
              "The answer is larger than 1000 bytes");
    EXPECT_EQ(failureOf([&] { client.get(httpsUrl(server, QStringLiteral("/endless")), 65536); }),
              "The answer is larger than 65536 bytes");
    // The client is fine afterwards.
    EXPECT_EQ(client.get(httpsUrl(server, QStringLiteral("/size?n=10")), 10), "xxxxxxxxxx");
}

TEST_F(HttpClientTest, AnswerTextFollowsTheCharsetItNames)
{
    ServerProcess& server = servers->tls;
    const QByteArray balanceCp1251 = QByteArray::fromHex("c1e0ebe0edf1"); // "Баланс"
    const QString balance = QStringLiteral("Баланс");
    auto page = [&](const QByteArray& contentType, const QByteArray& body) {
        QString query = QStringLiteral("/bytes?hex=") + QString::fromLatin1(body.toHex());
        if (!contentType.isEmpty())
            query += QStringLiteral("&ct=") + QString::fromLatin1(QUrl::toPercentEncoding(contentType));
        return client.post(httpsUrl(server, query), {QStringLiteral("Lang=ru")});
    };
    EXPECT_EQ(page("text/html; charset=windows-1251", "<p>" + balanceCp1251 + "</p>"),
              QStringLiteral("<p>") + balance + QStringLiteral("</p>"));
    const QByteArray metaPage = "<html><head><meta http-equiv=\"Content-Type\" "
                                "content=\"text/html; charset=windows-1251\"></head><body>"
                                + balanceCp1251 + "</body></html>";
    EXPECT_TRUE(page("text/html", metaPage).contains(balance));
    EXPECT_TRUE(page("text/html; charset=utf-8", metaPage).contains(balance));
    const QByteArray plainPage = "<html><body>" + balanceCp1251 + "</body></html>";
    EXPECT_EQ(page("text/html", plainPage), QString::fromLatin1(plainPage));
    EXPECT_EQ(page("", plainPage), QString::fromLatin1(plainPage));
}

} // namespace
