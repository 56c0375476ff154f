#pragma once
// Files of the program's folder. Paths are texts (UTF-16), converted to the system's form
// inside: UTF-8 on Linux, wide characters on Windows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Which file a name stood for when it was written.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct WriteOptions {
    // Permissions of the new file (POSIX bits; Windows ignores them).
    unsigned mode = 0644;
    // An existing file passes its permissions (and, where allowed, its owner) on to the new one.
    bool keepExistingMode = false;
    // Flushes the new file to the disk before it takes the name.
    bool syncToDisk = false;
};

// The one routine that writes a file: the bytes go into a new temporary file beside path,
// created exclusively, never through a symbolic link, and given its permissions before
// any byte is in it; then it is renamed over path. A reader sees the old file or the whole
// new one; a planted link at path is replaced, its target untouched. False on failure,
// with the reason in error (the temporary file then removed). written (optional) receives
// the identity of the new file.
bool WriteFileWhole(const std::u16string& path, std::string_view bytes, const WriteOptions& options,
                    std::string* error = nullptr, FileIdentity* written = nullptr);

// WriteFileWhole for bytes that come in pieces (a download), so that they never have to
// sit in memory together: the temporary file is made as there, then fill runs with a
// function that appends a piece to it (throwing std::runtime_error when it cannot). Only
// when fill returns true, and every piece went in, is the file renamed over path; when it
// returns false or throws, the temporary file is removed (the exception then goes on).
bool WriteFileStreamed(const std::u16string& path,
                       const std::function<bool(const std::function<void(std::string_view)>& append)>& fill,
                       const WriteOptions& options, std::string* error = nullptr);

// Appends bytes at the end of the file, creating it (with mode) when it is missing; never
// through a symbolic link on systems that have them. For a log, whose lines must survive a
// crash of the program: no temporary file, each call one write. False on failure, with the
// reason in error.
bool AppendToFile(const std::u16string& path, std::string_view bytes, unsigned mode = 0600,
                  std::string* error = nullptr);

// Creates the folder and any missing folder above it, the new ones with mode (POSIX bits;
// Windows ignores them). True when a folder is there afterwards; otherwise false with the
// reason in error.
bool MakeFolders(const std::u16string& path, unsigned mode, std::string* error = nullptr);

// The whole file; nullopt when it is missing, cannot be read or is larger than maxBytes.
// A link is followed (reading changes nothing); a pipe never keeps the caller waiting.
std::optional<std::string> ReadFileBytes(const std::u16string& path, std::uint64_t maxBytes,
                                         std::string* error = nullptr);

bool FileExists(const std::u16string& path);
// Removes a file (a link itself, never its target). True when nothing is left at path.
bool RemoveFile(const std::u16string& path);
// Renames, replacing whatever has the new name.
bool RenameFile(const std::u16string& from, const std::u16string& to);
// Size in bytes; -1 when the file cannot be opened for reading.
std::int64_t FileSize(const std::u16string& path);
// The identity of the file at path (not following a link); nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const std::u16string& path);

} // namespace platform
