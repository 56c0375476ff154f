// INTERIM (removed once src/platform/windows/Files.cpp has its own): the pieces gathered in
// memory, then written by WriteFileWhole.
#include "platform/Files.h"

#include <stdexcept>

namespace platform {

bool WriteFileStreamed(const std::u16string& path,
                       const std::function<bool(const std::function<void(std::string_view)>& append)>& fill,
                       const WriteOptions& options, std::string* error)
{
    std::string bytes;
    if (!fill([&bytes](std::string_view piece) { bytes.append(piece); })) {
        if (error)
            *error = "nothing kept: the content was not complete";
        return false;
    }
    return WriteFileWhole(path, bytes, options, error);
}

} // namespace platform
