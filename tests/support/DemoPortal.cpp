/*
 * Runs the demo portal script under python3 as a child process for one test and talks to it in two
 * ways. Accounts and card PINs go into a JSON file in a fresh temporary folder, and every request
 * the portal logs comes back as a JSON line on the server's output, collected into m_requests.
 * Test hooks are HTTPS POSTs to the portal's /_control/ endpoints, trusting the CA file in its
 * state folder. Hooks only work between a successful start and stop, and stop drains the log first
 * so requests stay readable afterwards.
 */
#include "DemoPortal.h"

#include <curl/curl.h>
#include <sys/stat.h>

namespace {

// libcurl write callback: appends each received chunk to the std::string given as
// CURLOPT_WRITEDATA; returning the full size tells curl the chunk was consumed, so the transfer
// goes on.
size_t appendToString(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Keeps only the RFC 3986 unreserved characters and writes every other byte as %XX in uppercase
// hex, e.g. space (0x20) becomes "%20", "+" becomes "%2B" and each byte of a UTF-8 Cyrillic letter
// becomes its own triplet.
std::string percentEncoded(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first, then low nibble: 0x2B gives '2' then 'B'.
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// name=value pairs with everything but the unreserved characters percent-encoded, so
// that "+", "&" and "=" inside values arrive as they stand.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    for (const auto& [name, value] : fields) {
        // The separator goes only between pairs, so a single field gives "login=demo" with no
        // leading "&".
        if (!body.empty())
            body += '&';
        body += percentEncoded(name) + '=' + percentEncoded(value);
    }
    return body;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

DemoPortal::DemoPortal() = default;
DemoPortal::~DemoPortal() { stop(); }

bool DemoPortal::start(const DemoPortalOptions& options)
{
    // A restart drops the earlier server, its request log and its temporary folder, so nothing
    // from a previous run leaks into this one.
    stop();
    m_requests.clear();
    m_dir = std::make_unique<TempDir>();

    std::string accounts;
    for (const DemoAccount& account : options.accounts) {
        if (!accounts.empty())
            accounts += ",";
        accounts += "{\"login\":" + jsonString(account.login) + ",\"password\":" + jsonString(account.password)
            + ",\"balance\":" + jsonString(account.balance) + "}";
    }
    std::string pins;
    for (const auto& [pin, nominal] : options.pins) {
        if (!pins.empty())
            pins += ",";
        pins += jsonString(pin) + ":" + jsonString(nominal);
    }
    const std::string accountsPath = m_dir->file("accounts.json");
    // The file holds
    // {"accounts":[{"login":...,"password":...,"balance":...},...],"pins":{pin:nominal,...}}.
    WriteFile(accountsPath, "{\"accounts\":[" + accounts + "],\"pins\":{" + pins + "}}");
    ::mkdir(stateDir().c_str(), 0700);

    // %g gives the shortest form, so 0.5 is passed as "0.5" and 2 as "2".
    char delay[32];
    std::snprintf(delay, sizeof delay, "%g", options.applyDelaySeconds);
    std::vector<std::string> arguments { SourcePath("tools/demo-portal/demo_portal.py"),
                                         "--accounts", accountsPath,
                                         "--state-dir", stateDir(),
                                         "--port", std::to_string(options.port),
                                         "--apply-delay", delay };
    if (!options.plainRoot.empty()) {
        arguments.push_back("--plain-root");
        arguments.push_back(options.plainRoot);
    }
    // On failure m_running stays false, so every control hook returns false without trying to
    // connect.
    if (!m_server.start("/usr/bin/python3", arguments))
        return false;
    m_port = m_server.port();
    // The "plain" entry of ports.json, when the file exists at this point, gives the plain HTTP
    // port that plainBaseUrl uses.
    if (Exists(stateDir() + "/ports.json"))
        m_plainPort = static_cast<int>(JsonValue::parse(ReadFile(stateDir() + "/ports.json"))["plain"].asInt());
    m_running = true;
    return true;
}

void DemoPortal::stop()
{
    // Calling stop twice, or before start, does nothing; the destructor relies on this.
    if (!m_running)
        return;
    // The log is read before the process goes away, so requests answered before stop are still
    // returned by requests().
    drainLog();
    m_server.stop();
    m_running = false;
}

std::string DemoPortal::baseUrl() const { return "https://localhost:" + std::to_string(m_port); }

// Both paths are empty until the first start has made the temporary folder.
std::string DemoPortal::caPath() const { return m_dir ? stateDir() + "/ca.pem" : std::string(); }

std::string DemoPortal::stateDir() const { return m_dir ? m_dir->file("state") : std::string(); }

std::string DemoPortal::plainBaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_plainPort); }

void DemoPortal::drainLog()
{
    if (!m_running)
        return;
    // The portal prints a request's line before it answers, so everything the program
    // has had an answer to is already in the pipe; read until it runs dry.
    for (;;) {
        // Each call returns the lines available so far; the loop stops at the first empty batch.
        const std::vector<std::string> lines = m_server.outputLines();
        if (lines.empty())
            break;
        for (const std::string& line : lines) {
            JsonValue record = JsonValue::parse(line);
            // Lines that do not parse as a JSON object are skipped, so only request records are
            // kept.
            if (record.type() == JsonValue::Type::Object)
                m_requests.push_back(std::move(record));
        }
    }
}

std::vector<JsonValue> DemoPortal::requests()
{
    drainLog();
    return m_requests;
}

std::vector<JsonValue> DemoPortal::requestsTo(const std::string& path)
{
    std::vector<JsonValue> matching;
    // requests() drains the log first, so the filter sees every request answered so far.
    for (const JsonValue& request : requests())
        if (request["path"].asString() == path)
            matching.push_back(request);
    return matching;
}

void DemoPortal::clearRequests()
{
    drainLog();
    m_requests.clear();
}

std::vector<std::pair<std::string, std::string>> DemoPortal::fields(const JsonValue& request)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const JsonValue& pair : request["fields"].items())
        result.emplace_back(pair[std::size_t(0)].asString(), pair[std::size_t(1)].asString());
    return result;
}

bool DemoPortal::control(const std::string& pathAndQuery, const std::string& body, std::string* answer)
{
    if (!m_running)
        return false;
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    const std::string url = "https://127.0.0.1:" + std::to_string(m_port) + "/_control/" + pathAndQuery;
    const std::string ca = caPath();
    std::string received;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // An empty proxy string makes libcurl ignore proxy environment variables, so the loopback call
    // goes straight to the portal.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    // status stays 0 when no HTTP response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (answer)
        *answer = received;
    // Success needs both a finished transfer and status 200; the answer text is copied out even
    // when the call fails.
    return result == CURLE_OK && status == 200;
}

bool DemoPortal::setBalance(const std::string& login, const std::string& balanceText)
{
    return control("set-balance", formBody({ { "login", login }, { "balance", balanceText } }));
}

bool DemoPortal::setPage(const std::string& login, const std::string& page, const std::string& contentType)
{
    // The login and content type travel in the query (e.g.
    // "page?login=demo&content_type=text%2Fhtml") and the page bytes are the raw body.
    return control("page?" + formBody({ { "login", login }, { "content_type", contentType } }), page);
}

bool DemoPortal::clearPage(const std::string& login)
{
    return control("clear-page", formBody({ { "login", login } }));
}

bool DemoPortal::logoutAll() { return control("logout-all", std::string()); }

bool DemoPortal::setRedirects(const std::string& path, int count)
{
    return control("redirects", formBody({ { "path", path }, { "count", std::to_string(count) } }));
}

bool DemoPortal::setFailure(const std::string& path, int status, int count)
{
    return control("fail", formBody({ { "path", path }, { "status", std::to_string(status) },
                                      { "count", std::to_string(count) } }));
}

JsonValue DemoPortal::state()
{
    std::string answer;
    // A failed call gives a default JsonValue rather than a parsed answer.
    if (!control("state", std::string(), &answer))
        return {};
    return JsonValue::parse(answer);
}

std::string DemoPortal::diagnostics() const { return m_server.diagnostics(); }
