#pragma once
// The demo portal (tools/demo-portal/demo_portal.py) run for one test: a loopback HTTPS
// server with its own test CA that plays the provider's portal, logs every request the
// program sends and takes test hooks through its /_control/ endpoints. Texts are UTF-8.

#include "Json.h"
#include "TestSupport.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct DemoAccount {
    std::string login;
    std::string password;
    std::string balance; // the text on the balance line, e.g. "123,45"
};

struct DemoPortalOptions {
    std::vector<DemoAccount> accounts { { "demo", "demo123", "123,45" } };
    std::map<std::string, std::string> pins; // card PIN -> nominal text
    double applyDelaySeconds = 0;            // delay before a card or promised payment counts
    std::string plainRoot;                   // non-empty: also serve this folder over plain HTTP
    int port = 0;                            // 0: any free port
};

class DemoPortal {
public:
    DemoPortal();
    ~DemoPortal();
    DemoPortal(const DemoPortal&) = delete;
    DemoPortal& operator=(const DemoPortal&) = delete;

    // Starts the portal in a fresh state folder; false (with diagnostics()) when it
    // did not come up.
    bool start(const DemoPortalOptions& options = {});
    // Stops the server; later connections are refused. The request log stays readable.
    void stop();
    bool isRunning() const { return m_running; }

    int port() const { return m_port; }
    std::string baseUrl() const; // "https://localhost:<port>"
    std::string caPath() const;  // the test CA to trust
    std::string stateDir() const;
    int plainPort() const { return m_plainPort; }
    std::string plainBaseUrl() const; // "http://127.0.0.1:<plain port>"

    // Every request logged since start (or since clearRequests), oldest first. Each is an
    // object with "method", "path", "headers" ([[name, value], ...] in order), "cookie",
    // "fields" ([[name, value], ...]) and more (see demo_portal.py).
    std::vector<JsonValue> requests();
    // The logged requests to one path ("/main.html").
    std::vector<JsonValue> requestsTo(const std::string& path);
    void clearRequests();
    // The decoded form fields of a logged request, in order.
    static std::vector<std::pair<std::string, std::string>> fields(const JsonValue& request);

    // Test hooks; each returns false when the portal did not accept it.
    bool setBalance(const std::string& login, const std::string& balanceText);
    bool setPage(const std::string& login, const std::string& page, const std::string& contentType = "text/html");
    bool clearPage(const std::string& login);
    bool logoutAll();
    bool setRedirects(const std::string& path, int count);
    bool setFailure(const std::string& path, int status, int count);
    // {"accounts": {login: {"balance": text}}, "used_pins": [...], "sessions": n}
    JsonValue state();

    std::string diagnostics() const;

private:
    bool control(const std::string& pathAndQuery, const std::string& body, std::string* answer = nullptr);
    void drainLog();

    std::unique_ptr<TempDir> m_dir;
    ServerProcess m_server;
    bool m_running = false;
    int m_port = 0;
    int m_plainPort = 0;
    std::vector<JsonValue> m_requests;
};
