// The program's password as a generic credential of Credential Manager (CredReadW,
// CredWriteW, CredDeleteW). Copies of the password the program makes on the way are
// wiped before their memory is given back; the password never goes to the log.

#include "platform/windows/CredentialPasswordStore.h"

#include "platform/Log.h"
#include "platform/windows/Wide.h"
#include "text/Text.h"

#include <windows.h>
#include <wincred.h>

#include <utility>

namespace {

// The user name shown beside the credential in Credential Manager.
constexpr wchar_t kUserName[] = L"password";
// What a credential holds since Windows 7: 5 * 512 bytes (mingw-w64's wincred.h still
// has the 512 of older versions).
constexpr std::size_t kMaxBlobBytes = 5 * 512;

// A wide copy of a password that is wiped when it goes.
class WipedText {
public:
    explicit WipedText(const std::u16string& text) : m_text(platform::windows::wide(text)) {}
    ~WipedText() { ::SecureZeroMemory(m_text.data(), m_text.size() * sizeof(wchar_t)); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    std::wstring& text() { return m_text; }

private:
    std::wstring m_text;
};

void logFailure(const std::u16string& target, const char* what, DWORD error)
{
    platform::LogWarning("password store: cannot " + std::string(what) + " the credential \""
                         + text::toUtf8(target) + "\": " + platform::windows::errorText(error));
}

} // namespace

CredentialPasswordStore::CredentialPasswordStore(std::u16string target) : m_target(std::move(target)) {}

std::optional<std::u16string> CredentialPasswordStore::read()
{
    const std::wstring target = platform::windows::wide(m_target);
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_NOT_FOUND)
            logFailure(m_target, "read", error);
        return std::nullopt;
    }
    std::optional<std::u16string> password;
    const DWORD size = credential->CredentialBlobSize;
    if (size % sizeof(char16_t) != 0) {
        platform::LogWarning("password store: the credential \"" + text::toUtf8(m_target)
                             + "\" does not hold a password of this program (odd length)");
    } else {
        password.emplace(reinterpret_cast<const char16_t*>(credential->CredentialBlob), size / sizeof(char16_t));
    }
    if (credential->CredentialBlob)
        ::SecureZeroMemory(credential->CredentialBlob, size);
    ::CredFree(credential);
    return password;
}

bool CredentialPasswordStore::write(const std::u16string& password)
{
    const std::wstring target = platform::windows::wide(m_target);
    WipedText secret(password);
    std::wstring userName = kUserName;
    CREDENTIALW credential {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(target.c_str());
    credential.UserName = userName.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.text().size() * sizeof(wchar_t));
    credential.CredentialBlob = secret.text().empty() ? nullptr : reinterpret_cast<LPBYTE>(secret.text().data());
    // For this user on this computer, not carried to others with a roaming profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (password.size() * sizeof(char16_t) > kMaxBlobBytes) {
        platform::LogWarning("password store: cannot write the credential \"" + text::toUtf8(m_target)
                             + "\": the password is longer than "
                             + std::to_string(kMaxBlobBytes / sizeof(char16_t)) + " characters");
        return false;
    }
    if (!::CredWriteW(&credential, 0)) {
        logFailure(m_target, "write", ::GetLastError());
        return false;
    }
    return true;
}

bool CredentialPasswordStore::remove()
{
    const std::wstring target = platform::windows::wide(m_target);
    if (::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_FOUND)
        return true;
    logFailure(m_target, "remove", error);
    return false;
}
