// The FileVersion string of an executable's version resource, read as data (the file is
// neither run nor loaded as a program).

#include "platform/FileVersion.h"

#include "platform/windows/Wide.h"

#include <cstdio>
#include <cwchar>
#include <vector>
#include <windows.h>

namespace platform {

std::u16string fileVersionString(const std::u16string& path)
{
    const std::wstring file = windows::wide(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<unsigned char> block(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return {};

    // The first translation names the string table: language and code page, four hex
    // digits each ("040904E4").
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                          &length)
        || length < sizeof(Translation))
        return {};
    wchar_t query[64];
    std::swprintf(query, 64, L"\\StringFileInfo\\%04X%04X\\FileVersion", translations[0].language,
                  translations[0].codePage);

    wchar_t* value = nullptr;
    UINT characters = 0;
    if (!::VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &characters) || !value)
        return {};
    // The text ends at its terminating NUL, which the stored length may count.
    return windows::fromWide(std::wstring_view(value, ::wcsnlen(value, characters)));
}

} // namespace platform
