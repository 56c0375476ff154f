#pragma once
// Small helpers of the Windows tests, written against the Windows API itself so that the
// program's own file routines are checked against it, not against themselves.

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <windows.h>

#include <gtest/gtest.h>

namespace windows_test {

inline std::u16string u16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }
inline std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// A fresh folder under the user's temporary folder, with a Cyrillic name so that every
// path the tests use needs the wide-character API; removed with its contents at the end.
class TempFolder {
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
        EXPECT_GT(length, 0u);
        std::mt19937 generator{std::random_device{}()};
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = std::wstring(base, length) + L"Сальдомон-тест-" + std::to_wstring(generator());
            if (::CreateDirectoryW(m_path.c_str(), nullptr))
                return;
        }
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(m_path), ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return m_path; }
    std::wstring file(std::wstring_view name) const { return m_path + L"\\" + std::wstring(name); }
    std::u16string fileText(std::wstring_view name) const { return u16(file(name)); }

private:
    std::wstring m_path;
};

// The whole file as Windows reads it; fails the test when it cannot.
inline std::string readWithWindows(const std::wstring& path)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open the file, error " << ::GetLastError();
        return {};
    }
    std::string content;
    char buffer[4096];
    DWORD count = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        content.append(buffer, count);
    ::CloseHandle(file);
    return content;
}

inline void writeWithWindows(const std::wstring& path, std::string_view bytes)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
    DWORD count = 0;
    EXPECT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr));
    EXPECT_EQ(count, bytes.size());
    ::CloseHandle(file);
}

// The names in a folder, "." and ".." left out, as FindFirstFileW lists them.
inline std::vector<std::wstring> namesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// The folder of the running test program, with a trailing backslash.
inline std::wstring programFolder()
{
    wchar_t path[32768] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, 32768);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

} // namespace windows_test
