// Authenticity of a downloaded update on Windows: an Authenticode signature Windows finds
// intact (WinVerifyTrust) whose signer is exactly the configured publisher certificate.
// Wine, like a computer without the publisher among its roots, takes a self-signed signer
// for a valid chain or not at all; the pinned certificate is what decides. The keys and
// signed copies of a small test program are made on the build machine for every run
// (tests/platform/windows/with-host-fixtures signing).

#include "platform/Signature.h"

#include "WindowsTestSupport.h"

#include <cstdlib>

using namespace windows_test;

namespace {

std::wstring fixture(std::wstring_view name)
{
    const wchar_t* folder = ::_wgetenv(L"SALDOMON_FIXTURES");
    if (!folder || !*folder) {
        ADD_FAILURE() << "SALDOMON_FIXTURES is not set: run through tests/platform/windows/with-host-fixtures";
        return L"";
    }
    return std::wstring(folder) + L"\\" + std::wstring(name);
}

class SignatureTest : public ::testing::Test {
protected:
    bool verify(const std::string& bytes, std::string* why = nullptr)
    {
        return platform::verifyPublisherSignature(bytes, u16(fixture(L"publisher.pem")), why ? why : &reason);
    }

    const std::string signedBytes = readWithWindows(fixture(L"signed.exe"));
    std::string reason;
};

// The names of the files in the user's temporary folder that the check may leave.
std::vector<std::wstring> leftoverCopies()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    std::vector<std::wstring> found;
    for (const std::wstring& name : namesIn(std::wstring(folder, length)))
        if (name.rfind(L"Saldomon-update-", 0) == 0)
            found.push_back(name);
    return found;
}

} // namespace

TEST_F(SignatureTest, SignedByThePublisherIsAccepted)
{
    ASSERT_GT(signedBytes.size(), 1000u);
    reason = "not emptied";
    EXPECT_TRUE(verify(signedBytes)) << reason;
    EXPECT_EQ(reason, "");
    // SHA-512 is stronger than needed and as good.
    EXPECT_TRUE(verify(readWithWindows(fixture(L"sha512.exe")))) << reason;
    EXPECT_EQ(leftoverCopies(), std::vector<std::wstring>{});
}

TEST_F(SignatureTest, OneByteFlippedIsRefused)
{
    ASSERT_GT(signedBytes.size(), 1000u);
    // A byte of the program's code (the hash covers it) and a byte of the signature itself
    // (at the end of the file, inside the certificate table).
    for (const std::size_t position : {std::size_t{0x400}, signedBytes.size() - 300}) {
        std::string tampered = signedBytes;
        tampered[position] = static_cast<char>(tampered[position] ^ 0x01);
        EXPECT_FALSE(verify(tampered)) << "byte " << position;
        EXPECT_EQ(reason.rfind("signature does not verify: ", 0), 0u) << "byte " << position << ": " << reason;
    }
}

TEST_F(SignatureTest, SignedByAnotherKeyWithTheSameSubjectIsRefused)
{
    EXPECT_FALSE(verify(readWithWindows(fixture(L"impostor.exe"))));
    EXPECT_EQ(reason, "signer is not the publisher");
    // The impostor's own certificate would accept it: only the pin tells them apart.
    std::string why;
    EXPECT_TRUE(platform::verifyPublisherSignature(readWithWindows(fixture(L"impostor.exe")),
                                                   u16(fixture(L"impostor.pem")), &why))
        << why;
    EXPECT_FALSE(platform::verifyPublisherSignature(signedBytes, u16(fixture(L"impostor.pem")), &why));
    EXPECT_EQ(why, "signer is not the publisher");
}

TEST_F(SignatureTest, UnsignedIsRefused)
{
    EXPECT_FALSE(verify(readWithWindows(fixture(L"unsigned.exe"))));
    EXPECT_EQ(reason.rfind("no signature: ", 0), 0u) << reason;
    EXPECT_FALSE(verify("not an executable at all"));
    EXPECT_NE(reason, "");
    EXPECT_FALSE(verify(""));
    EXPECT_NE(reason, "");
    EXPECT_EQ(leftoverCopies(), std::vector<std::wstring>{});
}

TEST_F(SignatureTest, Sha1SignatureIsRefused)
{
    EXPECT_FALSE(verify(readWithWindows(fixture(L"sha1.exe"))));
    EXPECT_NE(reason.find("too weak"), std::string::npos) << reason;
}

TEST_F(SignatureTest, NoPublisherCertificateRefusesEverything)
{
    EXPECT_FALSE(platform::verifyPublisherSignature(signedBytes, u"", &reason));
    EXPECT_EQ(reason, "no publisher certificate configured");

    EXPECT_FALSE(platform::verifyPublisherSignature(signedBytes, u16(fixture(L"missing.pem")), &reason));
    EXPECT_NE(reason.find("publisher certificate cannot be read"), std::string::npos) << reason;

    TempFolder folder;
    writeWithWindows(folder.file(L"not-a-certificate.pem"), "-----BEGIN CERTIFICATE-----\nnonsense\n");
    EXPECT_FALSE(platform::verifyPublisherSignature(signedBytes, folder.fileText(L"not-a-certificate.pem"), &reason));
    EXPECT_NE(reason.find("publisher certificate cannot be read"), std::string::npos) << reason;
}
