// Files of the program's folder on Windows. Paths go to the wide-character API as they are.

#include "platform/Files.h"

#include "platform/windows/Wide.h"
#include "text/Text.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace platform {

using windows::errorText;
using windows::wide;

namespace {

std::string describe(const char* step, const std::u16string& path, DWORD error)
{
    return std::string(step) + " " + text::toUtf8(path) + ": " + errorText(error);
}

// Closes a handle when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle)
    {
        close();
        m_handle = handle;
    }
    // False when closing failed (the last writes may be lost).
    bool close()
    {
        if (!ok())
            return true;
        const bool closed = ::CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info)
{
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A name beside path that nothing has yet: path + "." + six random letters or digits.
std::wstring temporaryName(const std::wstring& path)
{
    static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 35);
    std::wstring name = path + L".";
    for (int i = 0; i < 6; ++i)
        name += kLetters[pick(generator)];
    return name;
}

} // namespace

namespace {

using Fill = std::function<bool(const std::function<void(std::string_view)>& append)>;

// The temporary file beside the target while it is being written; removed when it goes,
// unless it took the target's name.
struct Temporary {
    std::wstring name;
    Handle file{INVALID_HANDLE_VALUE};
    bool renamed = false;
    ~Temporary()
    {
        file.close();
        if (!renamed && !name.empty())
            ::DeleteFileW(name.c_str());
    }
};

// What WriteFileWhole and WriteFileStreamed share: a temporary file created exclusively
// beside path, filled, flushed when asked, then renamed over path. An exception of fill
// (or of its append) goes on, the temporary file removed.
bool writeReplacing(const std::u16string& path, const Fill& fill, const WriteOptions& options, std::string* error,
                    FileIdentity* written)
{
    // Windows keeps no POSIX mode: the new file gets the permissions its folder passes on,
    // so options.mode and options.keepExistingMode have nothing to do here.
    const std::wstring target = wide(path);
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };

    // CREATE_NEW never opens what already has the name, a link included; a name that is
    // taken is tried again with other letters.
    Temporary temporary;
    DWORD failure = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = temporaryName(target);
        const HANDLE created = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            temporary.name = name;
            temporary.file.reset(created);
            break;
        }
        failure = ::GetLastError();
        if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!temporary.file.ok())
        return fail(describe("cannot create a temporary file for", path, failure));

    const auto append = [&](std::string_view bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            DWORD count = 0;
            if (!::WriteFile(temporary.file.get(), bytes.data() + done, chunk, &count, nullptr))
                throw std::runtime_error(describe("cannot write", path, ::GetLastError()));
            done += count;
        }
    };
    if (!fill(append))
        return fail("nothing kept for " + text::toUtf8(path) + ": its content was not complete");

    const char* step = "cannot write";
    failure = ERROR_SUCCESS;
    if (options.syncToDisk && !::FlushFileBuffers(temporary.file.get()))
        failure = ::GetLastError();
    BY_HANDLE_FILE_INFORMATION info {};
    if (failure == ERROR_SUCCESS && written && !::GetFileInformationByHandle(temporary.file.get(), &info))
        failure = ::GetLastError();
    if (!temporary.file.close() && failure == ERROR_SUCCESS)
        failure = ::GetLastError();
    // A link at the target is itself replaced; the file it pointed to stays as it was.
    if (failure == ERROR_SUCCESS
        && !::MoveFileExW(temporary.name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = ::GetLastError();
        step = "cannot replace";
    }
    if (failure != ERROR_SUCCESS)
        return fail(describe(step, path, failure));
    temporary.renamed = true;
    // A rename keeps the file's index, so the identity taken before it still holds.
    if (written)
        *written = identityFrom(info);
    return true;
}

} // namespace

bool WriteFileWhole(const std::u16string& path, std::string_view bytes, const WriteOptions& options,
                    std::string* error, FileIdentity* written)
{
    try {
        return writeReplacing(
            path, [bytes](const std::function<void(std::string_view)>& append) { append(bytes); return true; },
            options, error, written);
    } catch (const std::runtime_error& failure) {
        if (error)
            *error = failure.what();
        return false;
    }
}

bool WriteFileStreamed(const std::u16string& path, const Fill& fill, const WriteOptions& options, std::string* error)
{
    return writeReplacing(path, fill, options, error, nullptr);
}

std::optional<std::string> ReadFileBytes(const std::u16string& path, std::uint64_t maxBytes, std::string* error)
{
    Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
        if (error)
            *error = describe("cannot open", path, ::GetLastError());
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
            if (error)
                *error = describe("cannot read", path, ::GetLastError());
            return std::nullopt;
        }
        if (count == 0)
            break;
        if (content.size() + count > maxBytes) {
            if (error)
                *error = text::toUtf8(path) + " is larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        content.append(buffer, count);
    }
    return content;
}

bool AppendToFile(const std::u16string& path, std::string_view bytes, unsigned, std::string* error)
{
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else appends. Others
    // may read, rename or delete the file meanwhile (a user copying the log to send it).
    Handle file(::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
        if (error)
            *error = describe("cannot open", path, ::GetLastError());
        return false;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD count = 0;
        if (!::WriteFile(file.get(), bytes.data() + done, piece, &count, nullptr) || count == 0) {
            if (error)
                *error = describe("cannot write", path, ::GetLastError());
            return false;
        }
        done += count;
    }
    if (!file.close()) {
        if (error)
            *error = describe("cannot write", path, ::GetLastError());
        return false;
    }
    return true;
}

bool MakeFolders(const std::u16string& path, unsigned, std::string* error)
{
    std::u16string folder = path;
    while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/'))
        folder.pop_back();
    const DWORD attributes = ::GetFileAttributesW(wide(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
        if (error)
            *error = text::toUtf8(folder) + " is not a folder";
        return false;
    }
    const std::size_t separator = folder.find_last_of(u"\\/");
    if (separator != std::u16string::npos && separator > 2 && !MakeFolders(folder.substr(0, separator), 0, error))
        return false;
    if (::CreateDirectoryW(wide(folder).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    if (error)
        *error = describe("cannot create", folder, ::GetLastError());
    return false;
}

bool FileExists(const std::u16string& path)
{
    return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::u16string& path)
{
    const std::wstring native = wide(path);
    if (::DeleteFileW(native.c_str()))
        return true;
    DWORD failure = ::GetLastError();
    // A read-only file is removed as on other systems, where only the folder's
    // permissions count.
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)
        && ::SetFileAttributesW(native.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (::DeleteFileW(native.c_str()))
            return true;
        failure = ::GetLastError();
        ::SetFileAttributesW(native.c_str(), attributes);
    }
    return failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND
           || ::GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool RenameFile(const std::u16string& from, const std::u16string& to)
{
    return ::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::int64_t FileSize(const std::u16string& path)
{
    Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size {};
    if (!file.ok() || !::GetFileSizeEx(file.get(), &size))
        return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

std::optional<FileIdentity> IdentityOf(const std::u16string& path)
{
    // No access asked for, only the attributes: works on files open elsewhere; the link
    // itself is opened, not its target; folders need backup semantics to be opened at all.
    Handle file(::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};
    if (!file.ok() || !::GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    return identityFrom(info);
}

} // namespace platform
