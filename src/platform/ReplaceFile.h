#pragma once
// Replacing a file whole on POSIX systems: the new contents go to a fresh temporary file
// beside it, which is then renamed over the old one, so that a reader sees either the old
// file or the whole new one, never half of it. (Windows builds do not use it.)

#include <string>
#include <string_view>

namespace platform {

// Which file a name stood for when it was written.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

// Writes bytes to "<path>.XXXXXX", created for the owner alone (exclusive, close-on-exec)
// and given mode before any byte is in it; with syncToDisk flushes it to the disk; then
// renames it over path. Returns 0, or the errno of the step that failed, the temporary
// file then removed. written (optional) receives the identity of the new file.
int ReplaceFile(const std::string& path, std::string_view bytes, unsigned mode, bool syncToDisk,
                FileIdentity* written = nullptr);

} // namespace platform
