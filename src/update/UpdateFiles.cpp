/*
 * Passes each file operation of the self-update straight to the platform file functions, so the
 * interface's callers reach the real disk; only permissionsOf works on its own, through
 * std::filesystem.
 */
#include "update/UpdateFiles.h"

#include <filesystem>
#include <system_error>

namespace update {

std::optional<std::string> SystemUpdateFiles::read(const std::u16string& path, std::uint64_t maxBytes,
                                                   std::string* error)
{
    return platform::ReadFileBytes(path, maxBytes, error);
}

bool SystemUpdateFiles::write(const std::u16string& path, std::string_view bytes,
                              const platform::WriteOptions& options, std::string* error)
{
    return platform::WriteFileWhole(path, bytes, options, error);
}

bool SystemUpdateFiles::writeStreamed(const std::u16string& path, const Fill& fill,
                                      const platform::WriteOptions& options, std::string* error)
{
    return platform::WriteFileStreamed(path, fill, options, error);
}

bool SystemUpdateFiles::remove(const std::u16string& path)
{
    return platform::RemoveFile(path);
}

bool SystemUpdateFiles::rename(const std::u16string& from, const std::u16string& to)
{
    return platform::RenameFile(from, to);
}

std::optional<unsigned> SystemUpdateFiles::permissionsOf(const std::u16string& path)
{
    // The standard library's view of the file, the same on every system (Windows has no
    // POSIX mode to keep and ignores it when writing).
    std::error_code failure;
    // symlink_status looks at a link itself rather than at its target, so a link in the
    // executable's place reports no regular mode.
    const std::filesystem::file_status status = std::filesystem::symlink_status(std::filesystem::path(path), failure);
    // A missing file, a directory, a link or a failed query all give nullopt, and install then
    // falls back to its default mode.
    if (failure || status.type() != std::filesystem::file_type::regular)
        return std::nullopt;
    // The mask keeps only the permission bits, so an executable with rwxr-xr-x yields 0755.
    return static_cast<unsigned>(status.permissions() & std::filesystem::perms::mask);
}

} // namespace update
