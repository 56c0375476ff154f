#pragma once
// Takes the program's log lines while it exists, instead of standard error and the
// journal.

#include "platform/Log.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LogCapture {
public:
    LogCapture()
    {
        platform::SetLogSink([this](platform::LogLevel level, std::string_view message) {
            m_lines.emplace_back(level, std::string(message));
            lines.emplace_back(message);
        });
    }
    ~LogCapture() { platform::SetLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line, in order.
    std::vector<std::string> lines;

    bool contains(std::string_view piece) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(piece) != std::string::npos; });
    }
    std::vector<std::string> warningsStartingWith(std::string_view prefix) const
    {
        std::vector<std::string> matching;
        for (const auto& [level, line] : m_lines)
            if (level == platform::LogLevel::Warning && line.starts_with(prefix))
                matching.push_back(line);
        return matching;
    }
    // Every line, one per line, for failure messages and searches.
    std::string all() const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

private:
    std::vector<std::pair<platform::LogLevel, std::string>> m_lines;
};
