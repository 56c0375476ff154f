// Files of the program's folder on POSIX systems.

#include "platform/Files.h"

#include "text/Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// POSIX calls take byte paths, so the UTF-16 path is passed as its UTF-8 encoding; each function
// below converts once and reuses the result for every call and message.
std::string nativePath(const std::u16string& path) { return text::toUtf8(path); }

// Builds the error text from the step, the path and strerror's message for the error number, e.g.
// step "cannot open", path "/tmp/a" and ENOENT give "cannot open /tmp/a: " followed by the
// system's text for ENOENT.
std::string describe(const char* step, const std::string& path, int error)
{
    return std::string(step) + " " + path + ": " + std::strerror(error);
}

// Writes every byte to fd; 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes)
{
    // write may accept fewer bytes than asked, so the loop advances by what was taken until all is
    // out; EINTR repeats the call, and empty input returns 0 without writing.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

} // namespace

// Writes into a fresh sibling "target.XXXXXX" and renames it over the target, so readers see
// either the old content or the new, whole. Being in the same folder keeps the rename within one
// filesystem. On success, written gets the device and inode of the new file, which the target name
// then carries.
bool WriteFileWhole(const std::u16string& path, std::string_view bytes, const WriteOptions& options,
                    std::string* error, FileIdentity* written)
{
    const std::string target = nativePath(path);
    // Stores the reason only when the caller asked for one and returns false, so each failure path
    // can be a single return.
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };

    // With keepExistingMode and an existing regular file, its permission bits win over
    // options.mode, e.g. st_mode 0100644 & 07777 gives 0644; the special bits above 0777 are kept
    // too.
    mode_t mode = static_cast<mode_t>(options.mode);
    bool keepOwner = false;
    struct stat existing {};
    // lstat: a planted link is replaced, never followed; its target's mode is not ours.
    if (options.keepExistingMode && ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
        keepOwner = true;
    }

    // mkostemp creates the name exclusively (O_EXCL): it never opens an existing file or link.
    std::string temporary = target + ".XXXXXX";
    // mkostemp rewrites the XXXXXX in place, which is why temporary is a mutable string:
    // afterwards it holds the real name used by rename and unlink.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(describe("cannot create a temporary file for", target, errno));

    // mkostemp asks for 0600, which the umask may still narrow: the mode is set explicitly,
    // before any byte is written.
    int failure = 0;
    const char* step = "cannot write";
    // Only root may hand a file to another owner, so other users keep the temporary as their own;
    // the result is ignored. chown may clear set-user-ID and set-group-ID bits, and the fchmod
    // after it sets the wanted mode in full.
    if (keepOwner && ::geteuid() == 0)
        (void)!::fchown(fd, existing.st_uid, existing.st_gid);
    if (::fchmod(fd, mode) != 0) {
        failure = errno;
        step = "cannot set the mode of";
    }
    // Each later step runs only while failure is 0, so the first error is the one reported, with
    // step naming where it happened.
    if (failure == 0)
        failure = writeAll(fd, bytes);
    if (failure == 0 && options.syncToDisk && ::fsync(fd) != 0)
        failure = errno;
    struct stat info {};
    // The identity is taken from the open descriptor before close, when the caller asked for it;
    // after the rename it is the identity of the target name.
    if (failure == 0 && written && ::fstat(fd, &info) != 0)
        failure = errno;
    // Write errors can surface only at close, so its result counts, without hiding an earlier
    // error.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = errno;
        step = "cannot replace";
    }
    // On any failure the temporary is removed and the target is left exactly as it was.
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return fail(describe(step, target, failure));
    }
    if (written)
        *written = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return true;
}

// fill is given append and returns whether the content it produced is complete. append throws
// std::runtime_error when a write fails; that exception leaves this function, after the Temporary
// guard has closed and removed the temporary.
bool WriteFileStreamed(const std::u16string& path,
                       const std::function<bool(const std::function<void(std::string_view)>& append)>& fill,
                       const WriteOptions& options, std::string* error)
{
    const std::string target = nativePath(path);
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };

    mode_t mode = static_cast<mode_t>(options.mode);
    struct stat existing {};
    if (options.keepExistingMode && ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;

    // As in WriteFileWhole: created exclusively, never through a link, its mode set before
    // the first byte arrives.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(describe("cannot create a temporary file for", target, errno));
    // Closes the descriptor unless it is set to -1, and removes the temporary unless keep is set,
    // on every early return and on exceptions from fill. name refers to temporary, which is
    // declared before it and outlives it.
    struct Temporary {
        int fd;
        const std::string& name;
        bool keep = false;
        ~Temporary()
        {
            if (fd >= 0)
                ::close(fd);
            if (!keep)
                ::unlink(name.c_str());
        }
    } file { fd, temporary };

    if (::fchmod(fd, mode) != 0)
        return fail(describe("cannot set the mode of", target, errno));
    const auto append = [&](std::string_view bytes) {
        if (const int failure = writeAll(file.fd, bytes))
            throw std::runtime_error(describe("cannot write", target, failure));
    };
    if (!fill(append))
        return fail("nothing kept for " + target + ": its content was not complete");

    int failure = 0;
    const char* step = "cannot write";
    if (options.syncToDisk && ::fsync(fd) != 0)
        failure = errno;
    // close is called here to see its error; setting fd to -1 stops the destructor from closing
    // the same number again, which by then could belong to another open file.
    if (::close(file.fd) != 0 && failure == 0)
        failure = errno;
    file.fd = -1;
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = errno;
        step = "cannot replace";
    }
    if (failure != 0)
        return fail(describe(step, target, failure));
    // After the rename the temporary name no longer exists; keep stops the destructor from
    // unlinking that name.
    file.keep = true;
    return true;
}

// Reads to end of file in 64 KiB pieces. An empty file gives an empty string rather than nothing.
// With maxBytes 4096 and a 5000-byte file, the first read returns 5000, and 0 + 5000 > 4096 fails
// the whole read. The check comes before the append, so content never exceeds maxBytes, and
// exactly maxBytes is accepted.
std::optional<std::string> ReadFileBytes(const std::u16string& path, std::uint64_t maxBytes, std::string* error)
{
    const std::string native = nativePath(path);
    // O_NONBLOCK: a pipe planted under the name gives what it holds at once (or a
    // failure) instead of keeping the program waiting for a writer; files are not affected.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error)
            *error = describe("cannot open", native, errno);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = describe("cannot read", native, errno);
            ::close(fd);
            return std::nullopt;
        }
        if (content.size() + static_cast<std::uint64_t>(n) > maxBytes) {
            if (error)
                *error = native + " is larger than " + std::to_string(maxBytes) + " bytes";
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool AppendToFile(const std::u16string& path, std::string_view bytes, unsigned mode, std::string* error)
{
    const std::string target = nativePath(path);
    // O_APPEND puts each write at the current end even with other writers. O_NOFOLLOW makes the
    // open fail when the last component is a symbolic link. mode applies only when the file is
    // created, narrowed by the umask, and nothing here widens it again.
    const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                          static_cast<mode_t>(mode));
    if (fd < 0) {
        if (error)
            *error = describe("cannot open", target, errno);
        return false;
    }
    int failure = writeAll(fd, bytes);
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0 && error)
        *error = describe("cannot write", target, failure);
    return failure == 0;
}

// Creates the parents first, recursively, each with the same mode. E.g. "/a/b/c/" loses its
// trailing slash, recurses for "/a/b", which recurses for "/a", whose slash at 0 ends the
// recursion. stat follows links, so a link to a folder counts as a folder.
bool MakeFolders(const std::u16string& path, unsigned mode, std::string* error)
{
    const std::string folder = nativePath(path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        if (error)
            *error = folder + " is not a folder";
        return false;
    }
    std::string parent = folder;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    const std::size_t slash = parent.find_last_of('/');
    if (slash != std::string::npos && slash > 0
        && !MakeFolders(text::fromUtf8(parent.substr(0, slash)), mode, error))
        return false;
    // mkdir's mode is narrowed by the umask; a private folder must be exactly what was asked.
    if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) {
        if (::chmod(folder.c_str(), static_cast<mode_t>(mode)) == 0)
            return true;
        if (error)
            *error = describe("cannot set the mode of", folder, errno);
        return false;
    }
    // EEXIST with a folder now in place means another process created it between the stat and the
    // mkdir, which counts as success.
    if (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    if (error)
        *error = describe("cannot create", folder, errno);
    return false;
}

// stat follows links: a dangling link reports false, and a folder reports true.
bool FileExists(const std::u16string& path)
{
    struct stat info {};
    return ::stat(nativePath(path).c_str(), &info) == 0;
}

// Succeeds when the name is gone afterwards: removed here, never there (ENOENT), or no longer
// found by lstat. errno is read before lstat runs, since || evaluates left to right. A folder
// makes unlink fail while lstat still finds it, giving false.
bool RemoveFile(const std::u16string& path)
{
    const std::string native = nativePath(path);
    if (::unlink(native.c_str()) == 0)
        return true;
    struct stat info {};
    return errno == ENOENT || ::lstat(native.c_str(), &info) != 0;
}

// rename replaces an existing target and fails across filesystems with EXDEV.
bool RenameFile(const std::u16string& from, const std::u16string& to)
{
    return ::rename(nativePath(from).c_str(), nativePath(to).c_str()) == 0;
}

// -1 when the name cannot be opened or is a folder. O_NONBLOCK keeps a FIFO from blocking the
// open, and a FIFO reports size 0.
std::int64_t FileSize(const std::u16string& path)
{
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info {};
    // A folder opens for reading on Linux, but it is not a file that can be read.
    const bool known = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    ::close(fd);
    return known ? static_cast<std::int64_t>(info.st_size) : -1;
}

// lstat gives the identity of a link itself, not of its target, in the same device and inode form
// WriteFileWhole reports for what it wrote.
std::optional<FileIdentity> IdentityOf(const std::u16string& path)
{
    struct stat info {};
    if (::lstat(nativePath(path).c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

} // namespace platform
