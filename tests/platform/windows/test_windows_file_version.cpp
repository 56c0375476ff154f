// The version resource read back: small programs built beside this test carry the
// program's own version resource (src/platform/windows/Version.rc.in) or one with two
// string tables, and Windows' own reading of the fixed part is the oracle.

#include "platform/FileVersion.h"

#include "WindowsTestSupport.h"

#include <vector>

using namespace windows_test;

namespace {

// programFolder() already ends in a backslash, so the probe's file name is appended directly.
std::wstring probe(const wchar_t* name) { return programFolder() + name; }

// "a.b.c.d" of the fixed part (VS_FIXEDFILEINFO) as Windows reads it.
std::wstring fixedFileVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    // The size is 0 when the file has no version resource or cannot be read; the empty vector is
    // then never passed on, because the size check short-circuits first.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return L"(none)";
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        return L"(none)";
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS))
           + L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"."
           + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

// The query names a string table by language and code page, for example 040904E4; any failure
// along the way gives "(none)", and the returned pointer into the block is copied into a
// std::wstring before the block is freed.
std::wstring stringValue(const std::wstring& path, const wchar_t* query)
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data())
        || !::VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &length))
        return L"(none)";
    return value;
}

} // namespace

TEST(WindowsFileVersionTest, ProgramVersionResourceReadsBack)
{
    const std::wstring path = probe(L"version_probe.exe");
    // Placing u"" before the macro joins it into a UTF-16 literal at compile time, so the same
    // version text serves both comparisons.
    EXPECT_EQ(platform::fileVersionString(u16(path)), u"" SALDOMON_FILE_VERSION);
    EXPECT_EQ(fixedFileVersion(path), L"" SALDOMON_FILE_VERSION);
    EXPECT_EQ(stringValue(path, L"\\StringFileInfo\\040904E4\\ProductVersion"), L"" SALDOMON_PRODUCT_VERSION);
    EXPECT_EQ(stringValue(path, L"\\StringFileInfo\\040904E4\\FileDescription"), L"Saldomon");
    EXPECT_EQ(stringValue(path, L"\\StringFileInfo\\040904E4\\ProductName"), L"Saldomon");
}

TEST(WindowsFileVersionTest, FirstTranslationNamesTheStringTable)
{
    // The expected text carries " beta", which the numeric fixed part cannot hold, so it must come
    // from the string table that the first translation names.
    EXPECT_EQ(platform::fileVersionString(u16(probe(L"version_probe_two_tables.exe"))), u"7.6.5.4 beta");
}

TEST(WindowsFileVersionTest, CopyUnderACyrillicNameReadsTheSame)
{
    TempFolder folder;
    const std::wstring copy = folder.file(L"Сальдомон.exe");
    // TRUE makes CopyFileW fail if the copy already exists; the TempFolder is new, so it doesn't.
    ASSERT_TRUE(::CopyFileW(probe(L"version_probe.exe").c_str(), copy.c_str(), TRUE));
    EXPECT_EQ(platform::fileVersionString(u16(copy)), u"" SALDOMON_FILE_VERSION);
}

TEST(WindowsFileVersionTest, NoResourceNoFileOrNoProgramGiveEmptyText)
{
    TempFolder folder;
    writeWithWindows(folder.file(L"text.exe"), "not a program");
    // A file with an .exe name but text content has no version resource, so it reads as empty text
    // just as a missing file does.
    EXPECT_EQ(platform::fileVersionString(folder.fileText(L"text.exe")), u"");
    EXPECT_EQ(platform::fileVersionString(folder.fileText(L"missing.exe")), u"");
    // The test program itself carries no version resource.
    EXPECT_EQ(platform::fileVersionString(u16(probe(L"test_windows_file_version.exe"))), u"");
}
