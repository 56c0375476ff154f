#pragma once
// The log file a user can send: one line per event, "2026-12-20 10:00:00 info: what
// happened", in local time. It is capped: a line that would take the file past the cap
// first moves it to the previous file's name (replacing the one before), so that no more
// than two files of at most the cap each are ever kept. Each line is one append, so that a
// crash loses nothing written before it.

#include "platform/Log.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class Clock;

namespace platform {

class LogFile {
public:
    static constexpr std::uint64_t kCapBytes = 1024 * 1024;
    // A longer message is cut there and marked, so that one line never fills the file.
    static constexpr std::size_t kLongestMessage = 4096;

    // clock must outlive the file.
    LogFile(std::u16string path, std::u16string previousPath, const Clock& clock,
            std::uint64_t capBytes = kCapBytes);

    // Appends the line; false when it could not be written, with the reason in error.
    // Safe to call from several threads.
    bool write(LogLevel level, std::string_view message, std::string* error = nullptr);

    const std::u16string& path() const { return m_path; }
    const std::u16string& previousPath() const { return m_previousPath; }

private:
    std::u16string m_path;
    std::u16string m_previousPath;
    const Clock& m_clock;
    std::uint64_t m_capBytes;
    std::mutex m_mutex;
};

// The line as the file holds it: time, level, the message on one line (line breaks in it
// become spaces), the system's line end.
std::string logFileLine(std::int64_t localSeconds, LogLevel level, std::string_view message);

} // namespace platform
