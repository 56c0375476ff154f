// The HTTP client over libcurl against a hostile loopback server (tests/http/http_test_server.py):
// an endless body, an endless drip, a silent server, endless headers, a header named like a
// status line, a connection closed inside the headers, a download whose receiver fails.
// Every request fails within its deadline (short ones here, so that a hang would show as a
// failure of ctest's time-out, never as a timed assertion), memory stays bounded (the
// endless answers run in a child process under a lowered address-space limit), and the
// next request on the same client works.

#include "http/HttpClient.h"
#include "platform/curl/CurlTransport.h"
#include "platform/linux/IconvCharsets.h"
#include "LoopbackServers.h"
#include "TestSupport.h"
#include "text/Text.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// The message of the HttpError that action throws; "no HttpError" when it throws none.
template <typename Action>
std::string failureOf(Action action)
{
    try {
        action();
    } catch (const HttpError& error) {
        return error.what();
    }
    return "no HttpError";
}

// What the process may still map: its present address space plus headroom.
void limitAddressSpace(std::size_t headroom)
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit bounds{limit, limit};
    if (::setrlimit(RLIMIT_AS, &bounds) != 0)
        throw std::runtime_error("setrlimit failed");
}

// Runs scenario in a child process whose address space may grow by at most headroom bytes,
// and returns what it returned; a child that dies says how.
std::string inBoundedChild(std::size_t headroom, const std::function<std::string()>& scenario)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "pipe failed";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(pipeEnds[0]);
        std::string report;
        try {
            limitAddressSpace(headroom);
            report = scenario();
        } catch (const std::exception& error) {
            report = std::string("escaped: ") + error.what();
        } catch (...) {
            report = "escaped: something";
        }
        std::size_t written = 0;
        while (written < report.size()) {
            const ssize_t count = ::write(pipeEnds[1], report.data() + written, report.size() - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += WIFSIGNALED(status) ? " [child killed by signal " + std::to_string(WTERMSIG(status)) + "]"
                                      : " [child failed]";
    return report;
}

// The hostile server over plain http and over TLS, and one that never completes a handshake.
struct Servers : LoopbackServers {
    ServerProcess plain;
    ServerProcess tls;
    ServerProcess silent;

    bool startAll()
    {
        if (!makePki())
            return false;
        std::vector<std::string> silentArguments = tlsArguments("1.2", "localhost");
        silentArguments.push_back("--stall-handshake");
        return start(plain, {"--tls", "none"}) && start(tls, tlsArguments("1.2", "localhost"))
            && start(silent, silentArguments);
    }
};

class HttpHostileTest : public ::testing::Test {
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
        ASSERT_TRUE(servers->problem.empty()) << servers->problem;
        client.setTrustedCertificates(U(servers->pki.file("ca.pem")));
        // As the program has it for the portal, so that only a deadline can end a drip.
        client.setReadTimeout(25000);
        setDeadlines(client);
    }

    // Short deadlines for the tests; the program's are in HttpClient.
    static void setDeadlines(HttpClient& target)
    {
        target.setDefaultTimeouts(kConnect, kDeadline);
        target.setFormLimits({HttpClient::kPortalPageLimit, kConnect, kDeadline});
    }

    static std::u16string plainUrl(const std::string& pathAndQuery)
    {
        return U("http://127.0.0.1:" + std::to_string(servers->plain.port()) + pathAndQuery);
    }
    static std::u16string tlsUrl(const std::string& pathAndQuery, const ServerProcess* server = nullptr)
    {
        return U("https://localhost:" + std::to_string((server ? *server : servers->tls).port()) + pathAndQuery);
    }

    // The client still works: a plain GET and a form POST come back.
    static void expectWorking(HttpClient& target)
    {
        EXPECT_EQ(target.get(plainUrl("/size?n=5")), "xxxxx");
        EXPECT_EQ(target.post(tlsUrl("/bytes?hex=6f6b&ct=text/plain"), {u"a=1"}), u"ok");
    }

    static constexpr std::chrono::milliseconds kConnect = 1000ms;
    static constexpr std::chrono::milliseconds kDeadline = 1500ms;
    static Servers* servers;
    CurlTransport transport;
    IconvCharsets charsets;
    HttpClient client{transport, charsets};
};

Servers* HttpHostileTest::servers = nullptr;

const std::string kDeadlinePassed = "Time-out: the request took longer than 1500 ms";

} // namespace

// A portal page larger than a portal page ever is fails at the cap, and memory stays far
// below the answer: the client runs with only 256 MiB to grow into.
TEST_F(HttpHostileTest, EndlessBodiesStopAtTheirCapWithMemoryBounded)
{
    const std::string report = inBoundedChild(256u << 20, [&] {
        CurlTransport childTransport;
        HttpClient child(childTransport, charsets);
        child.setTrustedCertificates(U(servers->pki.file("ca.pem")));
        setDeadlines(child);
        child.setFormLimits({HttpClient::kPortalPageLimit, kConnect, 60s}); // the cap ends it, not the clock
        std::string out;
        out += failureOf([&] { child.post(tlsUrl("/endless"), {u"a=1"}); }) + "\n";
        out += failureOf([&] { child.get(plainUrl("/endless"), RequestLimits{65536, kConnect, 60s}); }) + "\n";
        out += failureOf([&] { child.download(plainUrl("/endless"), {1 << 20, kConnect, 60s}, [](std::string_view) {}); })
               + "\n";
        out += child.get(plainUrl("/size?n=5")) + "\n";
        out += text::toUtf8(child.post(tlsUrl("/bytes?hex=6f6b&ct=text/plain"), {u"a=1"}));
        return out;
    });
    EXPECT_EQ(report, "The answer is larger than 4194304 bytes\n"
                      "The answer is larger than 65536 bytes\n"
                      "The answer is larger than 1048576 bytes\n"
                      "xxxxx\n"
                      "ok");
}

// A GET with no cap of its own that runs out of memory fails that one request; nothing is
// thrown through libcurl, and the same client goes on working.
TEST_F(HttpHostileTest, RunningOutOfMemoryFailsOnlyThatRequest)
{
    const std::string report = inBoundedChild(256u << 20, [&] {
        CurlTransport childTransport;
        HttpClient child(childTransport, charsets);
        child.setTrustedCertificates(U(servers->pki.file("ca.pem")));
        std::string out;
        out += failureOf([&] { child.get(plainUrl("/endless"), RequestLimits{-1, kConnect, 120s}); }) + "\n";
        out += child.get(plainUrl("/size?n=5")) + "\n";
        out += text::toUtf8(child.post(tlsUrl("/bytes?hex=6f6b&ct=text/plain"), {u"a=1"}));
        return out;
    });
    EXPECT_TRUE(report.starts_with("Out of memory for the answer\n") || report.starts_with("Out of memory\n"))
        << report;
    EXPECT_TRUE(report.ends_with("\nxxxxx\nok")) << report;
}

TEST_F(HttpHostileTest, PortalPageCapIsExact)
{
    EXPECT_EQ(client.post(tlsUrl("/size?n=4194304"), {}).size(), 4194304u);
    EXPECT_EQ(failureOf([&] { client.post(tlsUrl("/size?n=4194305"), {}); }),
              "The answer is larger than 4194304 bytes");
    expectWorking(client);
}

// One byte now and then is never silence long enough for the read time-out; the deadline
// ends it, for a form POST, a GET and a download alike.
TEST_F(HttpHostileTest, DripEndsAtTheDeadline)
{
    EXPECT_EQ(failureOf([&] { client.post(tlsUrl("/drip?every=0.2"), {u"a=1"}); }), kDeadlinePassed);
    EXPECT_EQ(failureOf([&] { client.get(plainUrl("/drip?every=0.2")); }), kDeadlinePassed);
    std::string received;
    EXPECT_EQ(failureOf([&] {
                  client.download(tlsUrl("/drip?every=0.2"), {},
                                  [&](std::string_view piece) { received += piece; });
              }),
              kDeadlinePassed);
    EXPECT_FALSE(received.empty()) << "the drip did arrive";
    expectWorking(client);
}

// Without any read time-out (as the first update check of a run has it) a server that never
// answers is still given up at the deadline, and one that never completes the TLS handshake
// at the connect time-out.
TEST_F(HttpHostileTest, SilentServersEndAtTheirTimeOuts)
{
    client.setReadTimeout(0);
    EXPECT_EQ(failureOf([&] { client.get(plainUrl("/stall?phase=head")); }), kDeadlinePassed);
    EXPECT_EQ(failureOf([&] { client.get(tlsUrl("/stall?phase=body")); }), kDeadlinePassed);
    EXPECT_EQ(failureOf([&] { client.post(tlsUrl("/stall?phase=head"), {}); }), kDeadlinePassed);
    EXPECT_EQ(failureOf([&] { client.get(tlsUrl("/echo", &servers->silent), RequestLimits{-1, 500ms, 5s}); }),
              "Connect time-out: no connection within 500 ms");
    EXPECT_EQ(failureOf([&] { client.post(tlsUrl("/echo", &servers->silent), {}); }),
              "Connect time-out: no connection within 1000 ms");
    expectWorking(client);
}

TEST_F(HttpHostileTest, EndlessHeadersFail)
{
    EXPECT_EQ(failureOf([&] { client.get(plainUrl("/endless-headers")); }),
              "The answer's headers are larger than 262144 bytes");
    EXPECT_EQ(failureOf([&] { client.post(tlsUrl("/endless-headers"), {}); }),
              "The answer's headers are larger than 262144 bytes");
    expectWorking(client);
}

// Only the status line says how a request went; a header that looks like one is a header.
TEST_F(HttpHostileTest, HeaderNamedLikeAStatusLineChangesNothing)
{
    for (const char* line : {"HTTP/1.1%20200%20OK:%20x", "HTTP/1.0%20200%20OK:", "HTTP/1.1:%20200%20OK"}) {
        SCOPED_TRACE(line);
        const std::string path = std::string("/fake-status?line=") + line;
        EXPECT_EQ(failureOf([&] { client.get(plainUrl(path)); }), "HTTP 500 Internal Server Error");
        EXPECT_EQ(failureOf([&] { client.post(tlsUrl(path), {u"a=1"}); }), "HTTP 500 Internal Server Error");
    }
    // A real interim answer is still replaced by the one that follows.
    EXPECT_EQ(client.get(plainUrl("/interim")), "after interim");
    expectWorking(client);
}

// A connection that closes before the answer's headers end brought no answer, wherever it
// closes; only the whole answer is one.
TEST_F(HttpHostileTest, ConnectionClosedInsideTheHeadersFails)
{
    const std::string whole = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
    const std::size_t headEnd = whole.find("\r\n\r\n") + 4;
    for (const std::size_t after : {std::size_t(0), std::size_t(9), std::size_t(17), std::size_t(30),
                                    std::size_t(43), headEnd - 2, headEnd - 1}) {
        SCOPED_TRACE(whole.substr(0, after));
        const std::string path = "/cut-headers?after=" + std::to_string(after);
        const std::string plainFailure = failureOf([&] { client.get(plainUrl(path)); });
        EXPECT_NE(plainFailure, "no HttpError");
        const std::string tlsFailure = failureOf([&] { client.post(tlsUrl(path), {}); });
        EXPECT_NE(tlsFailure, "no HttpError");
    }
    EXPECT_EQ(failureOf([&] { client.get(plainUrl("/cut-headers?after=17")); }),
              "The connection closed inside the answer's headers");
    // Headers complete, body cut short: a failure too.
    EXPECT_NE(failureOf([&] { client.get(plainUrl("/cut-headers?after=" + std::to_string(headEnd + 2))); }),
              "no HttpError");
    EXPECT_EQ(client.get(plainUrl("/cut-headers?after=" + std::to_string(whole.size()))), "hello");
    expectWorking(client);
}

// What the receiver of a download throws ends that download, comes out as it was thrown,
// and leaves the client working.
TEST_F(HttpHostileTest, FailingReceiverEndsOnlyItsDownload)
{
    for (const std::u16string& url : {plainUrl("/endless"), tlsUrl("/size?n=300000")}) {
        SCOPED_TRACE(Utf8(url));
        int pieces = 0;
        try {
            client.download(url, {}, [&](std::string_view) {
                if (++pieces == 2)
                    throw std::runtime_error("disk full");
            });
            ADD_FAILURE() << "no failure";
        } catch (const HttpError& error) {
            ADD_FAILURE() << "HttpError: " << error.what();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "disk full");
        }
        EXPECT_EQ(pieces, 2);
        std::string received;
        client.download(tlsUrl("/size?n=300000"), {300000, 0ms, 0ms}, [&](std::string_view piece) { received += piece; });
        EXPECT_EQ(received, std::string(300000, 'x'));
        expectWorking(client);
    }
}
