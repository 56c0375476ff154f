// The lists of programs started at logon on Windows: the value "Saldomon" of
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run (the machine's) or of
// the same key under HKEY_CURRENT_USER (the user's), whose data is the program's path in
// double quotes.
//
// The key is opened in the program's own registry view: the 32-bit program lands in the
// 32-bit view of the machine's key (WOW6432Node on 64-bit Windows), which Windows also runs
// at logon and where earlier versions of the program put the value. The machine's key
// refuses a user without administrator rights (ERROR_ACCESS_DENIED: AutostartRefused).

#include "platform/Autostart.h"

#include "platform/Log.h"
#include "platform/windows/Wide.h"

#include <windows.h>

namespace platform {

using windows::errorText;
using windows::wide;

namespace {

const wchar_t* const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kValueName = L"Saldomon";
const char* const kFailureText = "Failed to set data for 'Saldomon'";

HKEY rootOf(const AutostartList& list)
{
    return list.user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// Opens the run key for writing, creating it when it is missing.
LSTATUS openRunKeyForWriting(const AutostartList& list, HKEY* key)
{
    return ::RegCreateKeyExW(rootOf(list), kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key, nullptr);
}

} // namespace

bool autostartValueExists(const AutostartList& list)
{
    // Only reads: neither the key nor the value is created here.
    HKEY key = nullptr;
    if (::RegOpenKeyExW(rootOf(list), kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LSTATUS status = ::RegQueryValueExW(key, kValueName, nullptr, nullptr, nullptr, nullptr);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void addAutostartValue(const std::u16string& programPath, const AutostartList& list)
{
    const std::wstring data = L"\"" + wide(programPath) + L"\"";
    HKEY key = nullptr;
    LSTATUS status = openRunKeyForWriting(list, &key);
    if (status == ERROR_SUCCESS) {
        status = ::RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        LogWarning(std::string("autostart entry: ") + (list.user ? "the user's" : "the machine's") + " run key: "
                   + errorText(static_cast<DWORD>(status)));
        if (status == ERROR_ACCESS_DENIED)
            throw AutostartRefused(kFailureText);
        throw AutostartError(kFailureText);
    }
}

void removeAutostartValue(const AutostartList& list)
{
    // As before: the key is opened (created when missing) and the value deleted; neither
    // step is reported to the user, only logged.
    HKEY key = nullptr;
    LSTATUS status = openRunKeyForWriting(list, &key);
    if (status != ERROR_SUCCESS) {
        LogWarning("autostart key: " + errorText(static_cast<DWORD>(status)));
        return;
    }
    status = ::RegDeleteValueW(key, kValueName);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        LogWarning("autostart entry: cannot remove: " + errorText(static_cast<DWORD>(status)));
}

} // namespace platform
