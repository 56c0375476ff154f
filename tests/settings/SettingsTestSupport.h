#pragma once
// Helpers of the settings tests: fixture files, raw file bytes, text encodings (through
// the system's own converters, independent of the program's codecs) and a folder made
// read-only. The parts that differ between systems are in SettingsSystemLinux.cpp and
// SettingsSystemWindows.cpp.

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

// Windows-1251 by the system's converter (iconv, Windows' code page 1251); the test fails
// when the text does not fit.
std::string ToWindows1251(std::u16string_view text);
std::u16string FromWindows1251(const std::string& bytes);
// The system's 8-bit code page, which new settings files are written in: UTF-8 on Linux,
// the ANSI code page on Windows.
std::string ToSystemCodePage(std::u16string_view text);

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

// Makes an existing folder read-only for the lifetime of the object. Linux: it is
// bind-mounted onto itself and the bind remounted read-only (root ignores file
// permissions, so chmod would not stop it); needs the right to mount. Windows: folders are
// made read-only by access rights, which Wine does not enforce: never ok() there.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder);
    ~ReadOnlyFolder();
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
