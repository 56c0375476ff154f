#include "platform/LogFile.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <utility>

namespace platform {

LogFile::LogFile(std::u16string path, std::u16string previousPath, const Clock& clock, std::uint64_t capBytes)
    : m_path(std::move(path)), m_previousPath(std::move(previousPath)), m_clock(clock), m_capBytes(capBytes)
{
}

std::string logFileLine(std::int64_t localSeconds, LogLevel level, std::string_view message)
{
    const bool cut = message.size() > LogFile::kLongestMessage;
    if (cut) {
        message = message.substr(0, LogFile::kLongestMessage);
        // Not in the middle of a UTF-8 sequence.
        while (!message.empty() && (static_cast<unsigned char>(message.back()) & 0xC0) == 0x80)
            message.remove_suffix(1);
        if (!message.empty() && static_cast<unsigned char>(message.back()) >= 0xC0)
            message.remove_suffix(1);
    }
    std::string line = LocalTimeText(localSeconds) + " " + levelName(level) + ": ";
    for (const char c : message)
        line += c == '\r' || c == '\n' ? ' ' : c;
    if (cut)
        line += " [...]";
    return line + lineEnd();
}

bool LogFile::write(LogLevel level, std::string_view message, std::string* error)
{
    const std::string line = logFileLine(m_clock.localSeconds(), level, message);
    std::lock_guard lock(m_mutex);
    // The file is looked at each time: a user may have moved or emptied it meanwhile.
    const std::int64_t size = FileSize(m_path);
    if (size > 0 && static_cast<std::uint64_t>(size) + line.size() > m_capBytes) {
        if (!RenameFile(m_path, m_previousPath)) {
            // The cap holds even then: the old lines go rather than the limit.
            RemoveFile(m_previousPath);
            if (!RenameFile(m_path, m_previousPath) && !RemoveFile(m_path)) {
                if (error)
                    *error = "the log file is full and cannot be moved aside or removed";
                return false;
            }
        }
    }
    return AppendToFile(m_path, line, 0600, error);
}

} // namespace platform
