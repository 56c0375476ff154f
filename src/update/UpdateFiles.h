#pragma once
// The file operations of the self-update, behind a small interface: the system's files by
// default, and a test can stand between two steps of an install (a file swapped at just
// the wrong moment) without a timed race.

#include "platform/Files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace update {

class UpdateFiles {
public:
    using Append = std::function<void(std::string_view)>;
    using Fill = std::function<bool(const Append& append)>;

    virtual ~UpdateFiles() = default;

    // platform::ReadFileBytes.
    virtual std::optional<std::string> read(const std::u16string& path, std::uint64_t maxBytes,
                                            std::string* error) = 0;
    // platform::WriteFileWhole: never through a planted link, replaced in one step.
    virtual bool write(const std::u16string& path, std::string_view bytes, const platform::WriteOptions& options,
                       std::string* error) = 0;
    // platform::WriteFileStreamed: the same for bytes that come in pieces.
    virtual bool writeStreamed(const std::u16string& path, const Fill& fill, const platform::WriteOptions& options,
                               std::string* error) = 0;
    // platform::RemoveFile: a link itself, never its target; true when nothing is left.
    virtual bool remove(const std::u16string& path) = 0;
    // platform::RenameFile.
    virtual bool rename(const std::u16string& from, const std::u16string& to) = 0;
    // The permission bits (POSIX) of the file at path itself, nullopt when it is not a
    // regular file; what an installed executable passes on to the one that replaces it.
    virtual std::optional<unsigned> permissionsOf(const std::u16string& path) = 0;
};

// The system's files.
class SystemUpdateFiles : public UpdateFiles {
public:
    std::optional<std::string> read(const std::u16string& path, std::uint64_t maxBytes, std::string* error) override;
    bool write(const std::u16string& path, std::string_view bytes, const platform::WriteOptions& options,
               std::string* error) override;
    bool writeStreamed(const std::u16string& path, const Fill& fill, const platform::WriteOptions& options,
                       std::string* error) override;
    bool remove(const std::u16string& path) override;
    bool rename(const std::u16string& from, const std::u16string& to) override;
    std::optional<unsigned> permissionsOf(const std::u16string& path) override;
};

} // namespace update
