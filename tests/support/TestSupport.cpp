// The helpers of TestSupport.h that are the same on every system; the rest are in
// TestSupportPosix.cpp and TestSupportWindows.cpp.

#include "TestSupport.h"

#include "text/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A path of the tests (UTF-8) as the system takes it.
std::filesystem::path systemPath(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

} // namespace

std::u16string U(std::string_view utf8) { return text::fromUtf8(utf8); }
std::string Utf8(std::u16string_view text) { return text::toUtf8(text); }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(systemPath(path), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(systemPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(systemPath(path), error));
}
