/*
 * Replaces a file through a temporary one beside it, created by mkostemp and then renamed over the
 * path. Each step runs only while no error has occurred, and the first errno is kept. A failure
 * after the temporary file was made ends with it being unlinked.
 */
#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int ReplaceFile(const std::string& path, std::string_view bytes, unsigned mode, bool syncToDisk,
                FileIdentity* written)
{
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the six X's in temporary in place, so the same string names the file for
    // rename and unlink.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;

    // mkostemp asks for 0600, which the umask may still narrow: the mode is set explicitly.
    int error = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    // write may take fewer bytes than asked, so the loop goes on from done; an EINTR is retried.
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && syncToDisk && ::fsync(fd) != 0)
        error = errno;
    // The identity is read through the open descriptor before rename, and the renamed file keeps
    // that same device and inode.
    struct stat info {};
    if (error == 0 && written && ::fstat(fd, &info) != 0)
        error = errno;
    // A failing close can mean the bytes never reached the file, so it counts as an error too.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    if (written)
        *written = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return 0;
}

} // namespace platform
