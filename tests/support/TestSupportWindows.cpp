// The helpers of TestSupport.h on Windows: temporary folders under the user's temporary
// folder. Commands and helper servers (RunCommand, CommandOutput, ServerProcess) are for
// the POSIX tests only and are not built here, so that a test using them fails to link.
// The tests run under Wine on the build machine, whose root is Wine's drive Z:.

#include "TestSupport.h"

#include "text/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <windows.h>

namespace {

std::string utf8(const std::wstring& text)
{
    return text::toUtf8(std::u16string(text.begin(), text.end()));
}

} // namespace

std::string SourcePath(const std::string& relative)
{
    const std::string source = SALDOMON_SOURCE_DIR;
    return (source.starts_with("/") ? "Z:" + source : source) + "/" + relative;
}

const char* PathSeparator() { return "\\"; }

TempDir::TempDir()
{
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) {
        ADD_FAILURE() << "no temporary folder: error " << ::GetLastError();
        return;
    }
    std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = std::wstring(base, length) + L"saldomon-test-" + std::to_wstring(generator() % 1000000000);
        if (::CreateDirectoryW(path.c_str(), nullptr)) {
            m_path = utf8(path);
            return;
        }
    }
    ADD_FAILURE() << "cannot create a temporary folder: error " << ::GetLastError();
}

TempDir::~TempDir()
{
    if (m_path.empty())
        return;
    const std::filesystem::path root(std::u8string(m_path.begin(), m_path.end()));
    std::error_code ignored;
    // Files a test made read-only must be made writable again before they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(root, ignored);
}
