#pragma once
// The HTTP transport of the logic tests: it answers each request by its path with a
// function the test gives, and records every request it was sent. No server, no socket:
// the same tests build and run on every system. The bytes on the wire are the business
// of the wire tests (a few runs against the demo portal and the loopback servers).

#include "platform/HttpTransport.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using FormFields = std::vector<std::pair<std::string, std::string>>;

// A request as it was sent, with what tests look at most already picked out.
struct SentRequest {
    HttpRequest request;
    std::string method; // "GET" or "POST"
    std::string path;   // of the URL, without query: "/main.html"
    FormFields fields;  // the POST body's form fields, percent-decoded (bytes as sent)

    // The value of the first header of that name (any case); "" when there is none.
    std::string header(const std::string& name) const;
};

// The fields of an application/x-www-form-urlencoded body, "+" and %XX decoded.
FormFields DecodeFormFields(const std::string& body);

// An answer with that status, body and content type.
HttpResponse Answer(std::string body, std::string contentType = "text/html; charset=utf-8", int status = 200);

class ScriptedTransport : public HttpTransport {
public:
    using Script = std::function<HttpResponse(const SentRequest&)>;

    // The answer for every request to path (a path of the URL: "/main.html"); replaces an
    // earlier one.
    void on(const std::string& path, Script script) { m_scripts[path] = std::move(script); }
    // The path's own answer is gone: the default answers it again.
    void off(const std::string& path) { m_scripts.erase(path); }
    // The answer for the paths that have none of their own; by default 404.
    void otherwise(Script script) { m_otherwise = std::move(script); }
    // Every request fails as a refused connection (a portal that is gone), or no longer.
    void refuseConnections(bool refuse = true) { m_refuse = refuse; }

    HttpResponse send(const HttpRequest& request) override;

    std::vector<SentRequest> sent;
    std::vector<SentRequest> sentTo(const std::string& path) const;
    // The addresses asked for, in order.
    std::vector<std::string> urls() const;
    // The values a form field was sent with, in order ("oper_user": the logins that logged in).
    std::vector<std::string> fieldValues(const std::string& field) const;
    void clearSent() { sent.clear(); }

private:
    std::map<std::string, Script> m_scripts;
    Script m_otherwise;
    bool m_refuse = false;
};
