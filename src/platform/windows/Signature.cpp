// The signature check of downloaded executables on Windows: an Authenticode signature that
// WinVerifyTrust finds intact, made with SHA-256 or stronger, whose signer certificate is,
// byte for byte, the publisher certificate the program is configured with. The pin is the
// trust: a publisher certificate of its own (self-signed, not among the computer's roots)
// is what the program expects, so a chain that ends in an untrusted root is no reason to
// refuse, and a chain the computer trusts is no reason to accept.

#include "platform/SystemSignature.h"

#include "platform/Files.h"
#include "platform/windows/Wide.h"
#include "text/Text.h"

#include <windows.h>
#include <mssip.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {


bool refuse(std::string* reason, const std::string& why)
{
    if (reason)
        *reason = why;
    return false;
}

struct CertificateFree {
    void operator()(const CERT_CONTEXT* certificate) const { ::CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

// The first certificate of a PEM text.
Certificate loadCertificate(const std::string& pem)
{
    static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
    static const std::string kEnd = "-----END CERTIFICATE-----";
    const std::size_t begin = pem.find(kBegin);
    if (begin == std::string::npos)
        return nullptr;
    const std::size_t body = begin + kBegin.size();
    const std::size_t end = pem.find(kEnd, body);
    if (end == std::string::npos)
        return nullptr;
    const std::string base64 = pem.substr(body, end - body);
    DWORD size = 0;
    if (!::CryptStringToBinaryA(base64.data(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, nullptr,
                                &size, nullptr, nullptr)
        || size == 0)
        return nullptr;
    std::vector<BYTE> der(size);
    if (!::CryptStringToBinaryA(base64.data(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, der.data(),
                                &size, nullptr, nullptr))
        return nullptr;
    return Certificate(::CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), size));
}

bool sameCertificate(const CERT_CONTEXT* a, const CERT_CONTEXT* b)
{
    return a && b && a->cbCertEncoded == b->cbCertEncoded
           && std::memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

// The digests a signature may use: SHA-256 and stronger (SHA-1 and MD5 collide on demand,
// so a signature over them does not stand for the publisher's bytes).
bool isStrongDigest(const char* oid)
{
    static const char* const kStrong[] = {
        szOID_NIST_sha256, szOID_NIST_sha384, szOID_NIST_sha512,
        "2.16.840.1.101.3.4.2.6",  // SHA-512/256
        "2.16.840.1.101.3.4.2.8",  // SHA3-256
        "2.16.840.1.101.3.4.2.9",  // SHA3-384
        "2.16.840.1.101.3.4.2.10", // SHA3-512
    };
    if (!oid)
        return false;
    for (const char* strong : kStrong)
        if (std::strcmp(oid, strong) == 0)
            return true;
    return false;
}

std::string digestName(const char* oid)
{
    if (!oid)
        return "unknown";
    if (const auto* info = ::CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, const_cast<char*>(oid), CRYPT_HASH_ALG_OID_GROUP_ID))
        return text::toUtf8(windows::fromWide(info->pwszName));
    return oid;
}

// The bytes in a file of their own that only this process can reach while it exists:
// created anew in the user's temporary folder, shared for reading only (nobody can change
// it while Windows reads it) and deleted when its handle closes.
class PrivateCopy {
public:
    PrivateCopy() = default;
    ~PrivateCopy()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    bool create(std::string_view bytes, std::string& error)
    {
        wchar_t folder[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
        if (length == 0 || length > MAX_PATH) {
            error = "no temporary folder: " + windows::errorText(::GetLastError());
            return false;
        }
        std::mt19937_64 generator{std::random_device{}()};
        for (int attempt = 0; attempt < 100 && m_handle == INVALID_HANDLE_VALUE; ++attempt) {
            m_path = std::wstring(folder, length) + L"Saldomon-update-" + std::to_wstring(generator()) + L".exe";
            m_handle = ::CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (m_handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
                error = "cannot create a temporary file: " + windows::errorText(::GetLastError());
                return false;
            }
        }
        if (m_handle == INVALID_HANDLE_VALUE) {
            error = "cannot create a temporary file";
            return false;
        }
        DWORD written = 0;
        if (!bytes.empty()
            && (!::WriteFile(m_handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
                || written != bytes.size())) {
            error = "cannot write a temporary file: " + windows::errorText(::GetLastError());
            return false;
        }
        if (::SetFilePointer(m_handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
            error = "cannot rewind a temporary file: " + windows::errorText(::GetLastError());
            return false;
        }
        return true;
    }

    HANDLE handle() const { return m_handle; }
    const std::wstring& path() const { return m_path; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::wstring m_path;
};

// WinVerifyTrust's answers that only say the signer's chain does not end in a root this
// computer trusts (or has run out of time), given after the signature itself was found
// intact; the pinned certificate decides instead.
bool isChainTrustOnly(LONG status)
{
    switch (static_cast<HRESULT>(status)) {
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_CHAINING:
    case CERT_E_EXPIRED:
        return true;
    default:
        return false;
    }
}

std::string statusText(LONG status)
{
    return windows::errorText(static_cast<DWORD>(status));
}

// One WinVerifyTrust run over an open file; its state is released when it goes.
class TrustCheck {
public:
    TrustCheck(const std::wstring& path, HANDLE file)
        : m_path(path)
    {
        m_file.cbStruct = sizeof m_file;
        m_file.pcwszFilePath = m_path.c_str();
        m_file.hFile = file;
        m_data.cbStruct = sizeof m_data;
        m_data.dwUIChoice = WTD_UI_NONE;
        m_data.fdwRevocationChecks = WTD_REVOKE_NONE;
        m_data.dwUnionChoice = WTD_CHOICE_FILE;
        m_data.pFile = &m_file;
        m_data.dwStateAction = WTD_STATEACTION_VERIFY;
        // No network: the pin, not a revocation list, decides.
        m_data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        m_status = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &m_data);
    }
    ~TrustCheck()
    {
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        m_data.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &m_data);
    }
    TrustCheck(const TrustCheck&) = delete;
    TrustCheck& operator=(const TrustCheck&) = delete;

    LONG status() const { return m_status; }
    CRYPT_PROVIDER_DATA* provider() const
    {
        return m_data.hWVTStateData ? ::WTHelperProvDataFromStateData(m_data.hWVTStateData) : nullptr;
    }

private:
    std::wstring m_path;
    WINTRUST_FILE_INFO m_file {};
    WINTRUST_DATA m_data {};
    LONG m_status = 0;
};

} // namespace

bool verifySignedByPinnedPublisher(std::string_view fileBytes, const std::string& publisherPem,
                                   const std::u16string& publisherCertPath, std::string* reason)
{
    const Certificate pinned = loadCertificate(publisherPem);
    if (!pinned)
        return refuse(reason, "publisher certificate cannot be read: no PEM certificate in "
                                  + text::toUtf8(publisherCertPath));

    PrivateCopy copy;
    std::string error;
    if (!copy.create(fileBytes, error))
        return refuse(reason, "signature cannot be checked: " + error);

    const TrustCheck check(copy.path(), copy.handle());
    const LONG status = check.status();
    if (status == TRUST_E_NOSIGNATURE || status == TRUST_E_SUBJECT_FORM_UNKNOWN || status == TRUST_E_PROVIDER_UNKNOWN)
        return refuse(reason, "no signature: " + statusText(status));
    if (status != ERROR_SUCCESS && !isChainTrustOnly(status))
        return refuse(reason, "signature does not verify: " + statusText(status));

    // Whatever the final answer, the steps that read the file, its signature and the
    // signer must all have passed: only the chain's trust may have failed.
    CRYPT_PROVIDER_DATA* provider = check.provider();
    if (!provider || !provider->padwTrustStepErrors || provider->csSigners != 1)
        return refuse(reason, "signature must have exactly one signer");
    for (const DWORD step : {TRUSTERROR_STEP_FINAL_WVTINIT, TRUSTERROR_STEP_FINAL_INITPROV,
                             TRUSTERROR_STEP_FINAL_OBJPROV, TRUSTERROR_STEP_FINAL_SIGPROV}) {
        if (step < provider->cdwTrustStepErrors && provider->padwTrustStepErrors[step] != ERROR_SUCCESS)
            return refuse(reason, "signature does not verify: "
                                      + statusText(static_cast<LONG>(provider->padwTrustStepErrors[step])));
    }

    CRYPT_PROVIDER_SGNR* signer = ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer || !signer->psSigner || signer->csCertChain == 0 || !signer->pasCertChain)
        return refuse(reason, "signature names no signer certificate");

    // The digest of the file (the Authenticode hash) and the digest the signer signed: a
    // forger would have to collide either, so both must be SHA-256 or stronger.
    const char* fileDigest = provider->pPDSip && provider->pPDSip->psIndirectData
                                 ? provider->pPDSip->psIndirectData->DigestAlgorithm.pszObjId
                                 : nullptr;
    if (!isStrongDigest(fileDigest))
        return refuse(reason, "signature digest " + digestName(fileDigest)
                                  + " is too weak: SHA-256 or stronger is required");
    const char* signerDigest = signer->psSigner->HashAlgorithm.pszObjId;
    if (!isStrongDigest(signerDigest))
        return refuse(reason, "signature digest " + digestName(signerDigest)
                                  + " is too weak: SHA-256 or stronger is required");

    // The signer's certificate (the first of its chain) is the publisher's, whole: subject,
    // serial number and key alike.
    if (!sameCertificate(signer->pasCertChain[0].pCert, pinned.get()))
        return refuse(reason, "signer is not the publisher");

    if (reason)
        reason->clear();
    return true;
}

} // namespace platform
