/*
 * Records every request the program sends and answers it from scripts chosen by path. send first
 * stores the request in sent, with its path and, for POSTs, its decoded form fields, so a refused
 * connection is still recorded. It then throws when refusing, or answers from the path's script,
 * from the fallback, or with a 404. Last, it hands the body over as a transport does: to the body
 * sink for a 2xx answer, cut to maxBodyBytes. sentTo, fieldValues and urls query the record.
 */
#include "ScriptedTransport.h"

#include <cctype>

namespace {

// -1 marks a character that is not a hex digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form decoding: '+' becomes a space and %XX a byte; a '%' without two hex digits after it stays
// literal. For example "a%2Cb+c" gives "a,b c".
std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string pathOf(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    const std::size_t start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (start == std::string::npos)
        return "/";
    const std::size_t end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Compares ASCII letters without regard to case, as header names are matched.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// The first header whose name matches, or an empty string when none does.
std::string SentRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : request.headers)
        if (sameIgnoringCase(key, name))
            return value;
    return {};
}

// Splits on '&', skips empty pairs and gives a pair without '=' an empty value, keeping order and
// duplicates; "a=1&&b" gives (a, 1), (b, "").
FormFields DecodeFormFields(const std::string& body)
{
    FormFields fields;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos)
                fields.emplace_back(percentDecoded(pair), "");
            else
                fields.emplace_back(percentDecoded(pair.substr(0, equals)), percentDecoded(pair.substr(equals + 1)));
        }
        // After the last pair, end + 1 passes the size and the loop ends.
        start = end + 1;
    }
    return fields;
}

HttpResponse Answer(std::string body, std::string contentType, int status)
{
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Scripted";
    response.headers = {{"Content-Type", std::move(contentType)}};
    response.body = std::move(body);
    return response;
}

HttpResponse ScriptedTransport::send(const HttpRequest& request)
{
    SentRequest sentRequest;
    sentRequest.request = request;
    sentRequest.method = request.method == HttpRequest::Method::Post ? "POST" : "GET";
    sentRequest.path = pathOf(request.url);
    if (request.method == HttpRequest::Method::Post)
        sentRequest.fields = DecodeFormFields(request.body);
    sent.push_back(sentRequest);
    if (m_refuse)
        throw HttpError("Connection refused");
    HttpResponse response;
    // Scripts match the path exactly, query excluded.
    if (const auto found = m_scripts.find(sentRequest.path); found != m_scripts.end())
        response = found->second(sentRequest);
    else if (m_otherwise)
        response = m_otherwise(sentRequest);
    else
        response = Answer("<p>Not found</p>", "text/html", 404);
    // A body sink takes the body of a good answer, as a real transport hands it over.
    if (request.bodySink && response.status >= 200 && response.status < 300) {
        // The body is moved out, so a response whose body went to the sink has an empty body.
        std::string body;
        body.swap(response.body);
        // A negative maxBodyBytes means no limit; with a limit of 10, a 25-byte body reaches the
        // sink as 10 bytes and bodyOverLimit is set.
        if (request.maxBodyBytes >= 0 && std::int64_t(body.size()) > request.maxBodyBytes) {
            body.resize(std::size_t(request.maxBodyBytes));
            response.bodyOverLimit = true;
        }
        request.bodySink(body);
    } else if (request.maxBodyBytes >= 0 && std::int64_t(response.body.size()) > request.maxBodyBytes) {
        response.body.resize(std::size_t(request.maxBodyBytes));
        response.bodyOverLimit = true;
    }
    return response;
}

std::vector<SentRequest> ScriptedTransport::sentTo(const std::string& path) const
{
    std::vector<SentRequest> found;
    for (const SentRequest& request : sent)
        if (request.path == path)
            found.push_back(request);
    return found;
}

// Collects the field's values from every recorded request, in the order they were sent.
std::vector<std::string> ScriptedTransport::fieldValues(const std::string& field) const
{
    std::vector<std::string> values;
    for (const SentRequest& request : sent)
        for (const auto& [name, value] : request.fields)
            if (name == field)
                values.push_back(value);
    return values;
}

std::vector<std::string> ScriptedTransport::urls() const
{
    std::vector<std::string> found;
    for (const SentRequest& request : sent)
        found.push_back(request.request.url);
    return found;
}
