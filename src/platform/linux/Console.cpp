// The standard streams on Linux: UTF-8.

#include "platform/Console.h"

#include "text/Text.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace platform {

// Writes the text as UTF-8 to standard output, or to standard error for any other stream value,
// looping until every byte is out; a write cut short by a signal is retried, and any other failure
// or a zero-byte write returns false.
bool WriteStandard(StandardStream stream, std::u16string_view text)
{
    const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    const std::string bytes = text::toUtf8(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace platform
