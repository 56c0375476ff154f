// The password in Credential Manager: what the program stores is what Windows holds (a
// generic credential, the password as UTF-16), and the other way round. Each test uses a
// credential of its own, so that a run on a real computer never touches the user's.

#include "platform/Log.h"
#include "platform/windows/CredentialPasswordStore.h"

#include "WindowsTestSupport.h"

#include <wincred.h>

#include <random>

using namespace windows_test;

namespace {

// A random 64-bit number in the name keeps each test's credential apart from the others and from
// the program's own "Saldomon" one.
std::u16string uniqueTarget()
{
    std::mt19937_64 generator{std::random_device{}()};
    return u"Saldomon test " + u16(std::to_wstring(generator()));
}

// The credential as Windows itself reads it; nullopt when there is none.
struct StoredCredential {
    // The fields are copied out of Windows' structure so it can be freed with CredFree before
    // returning.
    DWORD type = 0;
    DWORD persist = 0;
    std::wstring userName;
    std::string blob;
};
std::optional<StoredCredential> readWithWindows(const std::u16string& target)
{
    PCREDENTIALW credential = nullptr;
    // Only ERROR_NOT_FOUND is expected when reading fails; any other error is reported, and
    // nullopt is returned all the same.
    if (!::CredReadW(wide(target).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
        return std::nullopt;
    }
    // A null UserName becomes an empty string. The blob is copied by its byte count, with no
    // terminator.
    StoredCredential stored{credential->Type, credential->Persist,
                            credential->UserName ? credential->UserName : L"",
                            std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                                        credential->CredentialBlobSize)};
    ::CredFree(credential);
    return stored;
}

// Each UTF-16 unit becomes its low byte then its high byte, with no byte-order mark: 'ж' (U+0436)
// gives 0x36 0x04.
std::string utf16leBytes(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

class CredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Log lines are collected in log so tests can check what was logged, or that nothing was.
        platform::SetLogSink([this](platform::LogLevel, std::string_view message) { log += std::string(message) + "\n"; });
    }
    // The credential is deleted whatever the test left, and the sink is reset so the lambda
    // holding this is not called after the fixture is gone.
    void TearDown() override
    {
        ::CredDeleteW(wide(target).c_str(), CRED_TYPE_GENERIC, 0);
        platform::SetLogSink({});
    }

    // Declared before store, so target is already built when store is constructed from it.
    const std::u16string target = uniqueTarget();
    CredentialPasswordStore store{target};
    std::string log;
};

} // namespace

TEST(CredentialStoreTarget, IsTheProgramsName)
{
    EXPECT_EQ(CredentialPasswordStore().target(), u"Saldomon");
}

TEST_F(CredentialStoreTest, RoundTripOfCyrillicAndEmojiAsWindowsHoldsIt)
{
    const std::u16string password = u"пароль Ёжик 🦔 \"'\\ end";
    ASSERT_TRUE(store.write(password));
    EXPECT_EQ(store.read(), password);

    const auto stored = readWithWindows(target);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    // Stored for the local computer, not only the logon session, under the user name "password",
    // with the password's UTF-16 LE bytes as the blob; the emoji is a surrogate pair, four bytes.
    EXPECT_EQ(stored->persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    EXPECT_EQ(stored->userName, L"password");
    EXPECT_EQ(stored->blob, utf16leBytes(password));

    // A second write replaces the first; a fresh store object finds it.
    ASSERT_TRUE(store.write(u"второй"));
    EXPECT_EQ(CredentialPasswordStore(target).read(), u"второй");
    // Successful writes and reads log nothing.
    EXPECT_EQ(log, "");
}

TEST_F(CredentialStoreTest, ReadsAPasswordWindowsStored)
{
    std::wstring secret = L"Пароль🔑";
    std::wstring targetName = wide(target);
    CREDENTIALW credential {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = targetName.data();
    // The blob size is in bytes: "Пароль🔑" is 6 units plus a surrogate pair, 8 units, 16 bytes,
    // with no terminator.
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(::CredWriteW(&credential, 0)) << ::GetLastError();
    EXPECT_EQ(store.read(), u"Пароль🔑");
}

TEST_F(CredentialStoreTest, RemoveLeavesNothingAndMayBeRepeated)
{
    ASSERT_TRUE(store.write(u"секрет"));
    EXPECT_TRUE(store.remove());
    EXPECT_EQ(readWithWindows(target), std::nullopt);
    EXPECT_EQ(store.read(), std::nullopt);
    // Removing a credential that is already gone still reports success.
    EXPECT_TRUE(store.remove());
    EXPECT_EQ(log, "");
}

TEST_F(CredentialStoreTest, MissingEntryReadsAsNothingWithoutAWarning)
{
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_EQ(log, "");
}

TEST_F(CredentialStoreTest, TooLongAPasswordIsRefusedAndLoggedWithoutIt)
{
    // A credential holds 2560 bytes: 1280 UTF-16 units.
    const std::u16string longest(1280, u'ж');
    // 1280 units of 2 bytes are exactly 2560 bytes, the limit, so this write must succeed.
    ASSERT_TRUE(store.write(longest)) << log;
    EXPECT_EQ(store.read(), longest);

    // 6 + 1280 = 1286 units, 2572 bytes, 12 bytes over the limit.
    const std::u16string tooLong = u"начало" + std::u16string(1280, u'x');
    EXPECT_FALSE(store.write(tooLong));
    EXPECT_EQ(store.read(), longest); // the stored one stays
    EXPECT_NE(log.find("password store: cannot write the credential"), std::string::npos) << log;
    // The log names the failure but must not contain any of the password's text.
    EXPECT_EQ(log.find("начало"), std::string::npos) << log;
}

TEST_F(CredentialStoreTest, ABlobOfAnotherProgramIsNoPassword)
{
    std::wstring targetName = wide(target);
    // Three bytes cannot be whole UTF-16 units, so the read gives nothing and logs the odd length.
    BYTE oddBytes[] = {0x41, 0x42, 0x43};
    CREDENTIALW credential {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = targetName.data();
    credential.CredentialBlobSize = sizeof oddBytes;
    credential.CredentialBlob = oddBytes;
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(::CredWriteW(&credential, 0)) << ::GetLastError();
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_NE(log.find("odd length"), std::string::npos) << log;
}
