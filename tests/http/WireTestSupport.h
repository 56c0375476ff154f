#pragma once
// What the wire tests of both transports share: the fixed request lines, the request log
// of tests/http/http_test_server.py ("REQ <connection> <server name> <TLS version>
// <base64 of the raw request>" a line), and how a failure is caught.

#include "http/HttpClient.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace wire_test {

inline const std::string kUserAgentLine = "User-Agent: Mozilla/5.0 Firefox/59.0\r\n";
inline const std::string kAcceptLine =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
inline const std::string kFormTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";

inline std::string fromBase64(std::string_view text)
{
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            continue;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// One request as the server logged it.
struct Captured {
    int connection = 0;
    std::string serverName; // from SNI, "-" without
    std::string tlsVersion; // "-" for plain http
    std::string raw;
};

// The requests among the server's log lines (other lines are passed over).
inline std::vector<Captured> requestsIn(const std::vector<std::string>& lines)
{
    std::vector<Captured> requests;
    for (const std::string& line : lines) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t space = line.find(' ', start);
            parts.push_back(line.substr(start, space - start));
            if (space == std::string::npos)
                break;
            start = space + 1;
        }
        if (parts.size() != 5 || parts[0] != "REQ")
            continue;
        requests.push_back({std::stoi(parts[1]), parts[2], parts[3], fromBase64(parts[4])});
    }
    return requests;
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

} // namespace wire_test
