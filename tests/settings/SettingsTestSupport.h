#pragma once
// Helpers of the settings tests: fixture files, raw file bytes, text encodings (through
// the C library's iconv, independent of the program's own codecs) and a folder made
// read-only by a read-only bind mount (root ignores file permissions, so chmod would not
// stop it from writing).

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <vector>

inline std::string FixturePath(const std::string& name)
{
    return SourcePath("tests/settings/fixtures/" + name);
}

// The whole file; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in)
        content << in.rdbuf();
    return content.str();
}

inline void WriteBytes(const std::string& path, std::string_view bytes)
{
    WriteFile(path, bytes);
}

// The names in a folder, hidden ones included, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::filesystem::perms Permissions(const std::string& path)
{
    return std::filesystem::status(path).permissions();
}

inline void SetPermissions(const std::string& path, std::filesystem::perms permissions)
{
    std::error_code error;
    std::filesystem::permissions(path, permissions, error);
    ASSERT_FALSE(error) << path << ": " << error.message();
}

// Converts with iconv; the test fails when the text does not fit the target encoding.
inline std::string Iconv(const char* to, const char* from, std::string_view input)
{
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
        return {};
    }
    std::string in(input);
    std::string out(in.size() * 4 + 16, '\0');
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1))
        ADD_FAILURE() << "iconv " << from << " -> " << to << ": " << std::strerror(errno);
    ::iconv_close(converter);
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string ToWindows1251(std::u16string_view text) { return Iconv("WINDOWS-1251", "UTF-8", Utf8(text)); }
inline std::u16string FromWindows1251(const std::string& bytes) { return U(Iconv("UTF-8", "WINDOWS-1251", bytes)); }

// UTF-16 LE with its byte-order mark, as the Windows program writes it.
inline std::string ToUtf16Le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

inline std::u16string FromUtf16Le(const std::string& bytes)
{
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// Makes an existing folder read-only for the lifetime of the object: it is bind-mounted
// onto itself and the bind remounted read-only. Needs the right to mount (root).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder)
        : m_folder(folder)
    {
        if (::mount(m_folder.c_str(), m_folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_error = std::strerror(errno);
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return m_mounted && m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_error;
};

// Skips the test when the folder cannot be made read-only (no right to mount here).
#define MAKE_READ_ONLY_OR_SKIP(guard, folder)                                                \
    ReadOnlyFolder guard(folder);                                                            \
    if (!guard.ok())                                                                         \
        GTEST_SKIP() << "cannot make a read-only bind mount (" << guard.error()              \
                     << "); this case needs root or a mount namespace"
