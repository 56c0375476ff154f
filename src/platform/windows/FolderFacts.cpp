// The folder facts of Windows: the known folders of the user's profile, and whether this
// user may create files in a folder, asked of the system by trying.

#include "platform/FolderFacts.h"

#include "platform/Files.h"
#include "platform/windows/Wide.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

using windows::fromWide;
using windows::wide;

UserFolderConvention SystemFolderFacts::convention() const { return UserFolderConvention::KnownFolders; }

bool SystemFolderFacts::fileExists(const std::u16string& path) const { return FileExists(path); }

std::optional<std::string> SystemFolderFacts::smallFileText(const std::u16string& path) const
{
    return ReadFileBytes(path, 4096);
}

bool SystemFolderFacts::writingDenied(const std::u16string& folder) const
{
    // The access rights (Program Files for a user without administrator rights), a
    // read-only medium and whatever else stands in the way: a file made and gone at once
    // meets them all. The name is this process's own, so no other file is touched.
    std::u16string probe = folder;
    if (!probe.empty() && probe.back() != u'\\' && probe.back() != u'/')
        probe += u'\\';
    probe += u"saldomon-write-probe-" + fromWide(std::to_wstring(::GetCurrentProcessId())) + u".tmp";
    const HANDLE file = ::CreateFileW(wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return false;
    }
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_EXISTS: // a probe of an earlier process with the same number
        return false;
    default:
        return true;
    }
}

std::u16string SystemFolderFacts::environment(std::string_view) const { return {}; }

std::u16string SystemFolderFacts::homeFolder() const { return {}; }

std::u16string SystemFolderFacts::knownFolder(KnownFolder which) const
{
    const KNOWNFOLDERID& id = which == KnownFolder::RoamingAppData ? FOLDERID_RoamingAppData : FOLDERID_LocalAppData;
    PWSTR path = nullptr;
    std::u16string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        folder = fromWide(path);
    ::CoTaskMemFree(path);
    while (folder.size() > 3 && (folder.back() == u'\\' || folder.back() == u'/'))
        folder.pop_back();
    return folder;
}

} // namespace platform
