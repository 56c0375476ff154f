// The Windows parts of SettingsTestSupport.h: encodings through Windows' code pages; no
// read-only folder (see the header).

#include "SettingsTestSupport.h"

#include <windows.h>

namespace {

std::string toCodePage(UINT codePage, std::u16string_view text)
{
    // wchar_t is 16 bits on Windows, so the UTF-16 units copy over one by one.
    const std::wstring wide(text.begin(), text.end());
    BOOL lossy = FALSE;
    // The first pass, with no buffer, only measures the output; the second fills a string of that
    // length.
    const int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, &lossy);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                          length, nullptr, &lossy);
    // With WC_NO_BEST_FIT_CHARS a character missing from the code page becomes the default
    // character instead of a look-alike, and lossy reports it.
    if (lossy)
        ADD_FAILURE() << "code page " << codePage << " lacks a character of " << Utf8(text);
    return bytes;
}

} // namespace

std::string ToWindows1251(std::u16string_view text) { return toCodePage(1251, text); }

std::u16string FromWindows1251(const std::string& bytes)
{
    // The same two passes as toCodePage; decoding has no lossy flag to check.
    const int length = ::MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return std::u16string(wide.begin(), wide.end());
}

std::string ToSystemCodePage(std::u16string_view text) { return toCodePage(CP_ACP, text); }

// m_mounted stays false, so ok() is false here and MAKE_READ_ONLY_OR_SKIP skips the case; the
// destructor has nothing to undo.
ReadOnlyFolder::ReadOnlyFolder(const std::string& folder)
    : m_folder(folder), m_error("Windows makes a folder read-only by its access rights, which Wine does not enforce")
{
}

ReadOnlyFolder::~ReadOnlyFolder() = default;
