// The libcurl the Windows build links (Debian's curl source, built by scripts/build-windows):
// TLS through Schannel, HTTP and HTTPS only, none of the optional libraries, and a real
// exchange with a server on the loopback interface.

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

// One HTTP exchange served on 127.0.0.1: reads the request head, sends a fixed answer.
class OneShotServer {
public:
    // WSAStartup must run before any socket call here, and the destructor pairs it with
    // WSACleanup.
    OneShotServer()
    {
        WSADATA data {};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The address is value-initialized, so sin_port is zero and bind lets the system pick a
        // free port; getsockname then reads that port back into the same structure.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen, error " << ::WSAGetLastError();
            // On failure m_port stays 0 and no thread starts, so the test's check of port() stops
            // it, and the destructor's joinable() check skips the join.
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Closing the listener before the join makes a pending accept fail when no client ever
    // connected, so serve returns and the join cannot hang.
    ~OneShotServer()
    {
        ::closesocket(m_listener);
        if (m_thread.joinable())
            m_thread.join();
        ::WSACleanup();
    }
    int port() const { return m_port; }
    const std::string& request() const { return m_request; }

private:
    void serve()
    {
        // Only one connection is accepted; the server answers once and its thread ends.
        const SOCKET client = ::accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            return;
        char buffer[4096];
        // The loop reads only up to the blank line that ends the request head, because a GET
        // carries no body; it also stops if the client closes or recv fails.
        while (m_request.find("\r\n\r\n") == std::string::npos) {
            const int n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_request.append(buffer, static_cast<std::size_t>(n));
        }
        // Content-Length 12 is the byte count of the six Cyrillic letters in UTF-8, two bytes
        // each, so curl reads the whole body and no more.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n"
                                   "Connection: close\r\n\r\nБаланс";
        ::send(client, answer.data(), static_cast<int>(answer.size()), 0);
        ::shutdown(client, SD_SEND);
        ::closesocket(client);
    }

    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

// The libcurl write callback appends each chunk to the std::string passed through
// CURLOPT_WRITEDATA; returning size * count tells curl that every byte was taken, and any other
// count would make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

} // namespace

// The backend name must contain "Schannel", the compression, IDN, PSL and Brotli feature bits must
// be clear, and the protocol list must be exactly http and https, no more.
TEST(WindowsCurlTest, SchannelAndNothingElse)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->ssl_version, nullptr);
    EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos) << info->ssl_version;
    EXPECT_TRUE(info->features & CURL_VERSION_SSL);
    EXPECT_FALSE(info->features & CURL_VERSION_LIBZ);
    EXPECT_FALSE(info->features & CURL_VERSION_IDN);
    EXPECT_FALSE(info->features & CURL_VERSION_PSL);
    EXPECT_FALSE(info->features & CURL_VERSION_BROTLI);
    EXPECT_EQ(info->libz_version, nullptr);
    std::set<std::string> protocols;
    for (const char* const* protocol = info->protocols; *protocol; ++protocol)
        protocols.insert(*protocol);
    EXPECT_EQ(protocols, (std::set<std::string>{"http", "https"}));
}

TEST(WindowsCurlTest, GetOverLoopback)
{
    // curl_global_init comes before curl_easy_init, and curl_global_cleanup only after the handle
    // is cleaned up.
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    OneShotServer server;
    ASSERT_NE(server.port(), 0);
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/balance";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // NOPROXY "*" keeps any proxy set in the environment from taking the loopback request.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    // A 20-second limit turns a stalled exchange into a failed result instead of a hung test.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    // The status is read before curl_easy_cleanup frees the handle it comes from.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_global_cleanup();

    EXPECT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "Баланс");
    // rfind with position 0 returns 0 only when the request starts with this request line.
    EXPECT_EQ(server.request().rfind("GET /balance HTTP/1.1\r\n", 0), 0u) << server.request();
}
