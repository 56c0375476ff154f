// The password in a real Secret Service (gnome-keyring on a private session bus, started
// by tests/support/with-session), and what the settings do when none can take it.
//
// SALDOMON_STORE_MODE chooses the situation the run checks:
//   (unset)  an unlocked keyring: the cases of every store (PasswordStoreContract);
//   locked   the same keyring, locked by this test through the Secret Service's Lock call;
//   missing  a session bus with no Secret Service at all.

#include "PasswordStoreContract.h"
#include "SettingsTestSupport.h"
#include "SettingsTestViews.h"
#include "platform/linux/KeychainPasswordStore.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr std::u16string_view kSection = u"Настройки";

std::string StoreMode()
{
    const char* mode = std::getenv("SALDOMON_STORE_MODE");
    return mode ? mode : "";
}

// Short enough that a Secret Service which never answers (a prompt that nobody sees)
// ends the call; the test does not depend on how long it takes.
constexpr int kStoreTimeoutMs = 8000;

KeychainPasswordStore TestStore()
{
    return KeychainPasswordStore(u"Saldomon", u"password", kStoreTimeoutMs);
}

struct ProgramFolder {
    TempDir dir;
    explicit ProgramFolder(const std::string& iniBytes = {})
    {
        if (!iniBytes.empty())
            WriteBytes(dir.file("settings.ini"), iniBytes);
    }
    std::u16string path() const { return dir.folder(); }
    std::u16string iniPath() const { return settings::settingsFilePath(path()); }
    std::string iniFile() const { return dir.file("settings.ini"); }
};

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

const std::vector<std::string> kNoFiles;

// The cases every store must pass (PasswordStoreContract), against the unlocked keyring.
INSTANTIATE_TEST_SUITE_P(Keyring, PasswordStoreContract,
                         testing::Values(StoreUnderTest{"Keyring", []() -> std::unique_ptr<PasswordStore> {
                             if (!StoreMode().empty())
                                 return nullptr; // runs with an unlocked keyring only
                             return std::make_unique<KeychainPasswordStore>(u"Saldomon", u"password",
                                                                            kStoreTimeoutMs);
                         }}),
                         StoreName);

// ---------------------------------------------------------------- no store to take it

void LockLoginKeyring()
{
    const int status = RunCommand("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                                  "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                                  "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null");
    ASSERT_EQ(status, 0) << "the keyring could not be locked";
}

class StoreUnavailableTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (StoreMode() != "locked")
            return;
        // Something to protect: a password the keyring holds before it is locked.
        KeychainPasswordStore store = TestStore();
        ASSERT_TRUE(store.write(u"kept in the keyring"));
        ASSERT_NO_FATAL_FAILURE(LockLoginKeyring());
    }
    void SetUp() override
    {
        if (StoreMode().empty())
            GTEST_SKIP() << "runs with SALDOMON_STORE_MODE=locked or missing";
    }
};

TEST_F(StoreUnavailableTest, LegacyKeyFillsTheFieldAndStaysAtSave)
{
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    const std::string legacyLine = Utf8(u"Пароль=704073732077307264\r\n");
    KeychainPasswordStore store = TestStore();
    TestView view;
    settings::MonitorSettings settings;
    settings::loadSettings(folder.path(), view, settings, store);
    EXPECT_EQ(view.passwordText, u"p@ss w0rd");

    view.passwordText = u"новый пароль";
    view.loginText = u"petrov";
    int told = 0;
    settings::saveSettings(folder.path(), view, settings, store, [&] { ++told; });

    EXPECT_EQ(told, 1) << "the user is told that the password was not saved";
    const std::string saved = ReadBytes(folder.iniFile());
    EXPECT_NE(saved.find(legacyLine), std::string::npos) << saved;
    EXPECT_EQ(settings::IniFile(folder.iniPath()).readString(kSection, u"Логин"), u"petrov") << "the rest is saved";
    EXPECT_EQ(FilesHolding(folder.dir.path(), u"новый пароль"), kNoFiles);
    EXPECT_EQ(FilesHolding(Home(), u"новый пароль"), kNoFiles) << "no fallback file of the keychain library";
}

TEST_F(StoreUnavailableTest, NewPasswordIsWrittenNowhere)
{
    ProgramFolder folder;
    KeychainPasswordStore store = TestStore();
    TestView view;
    view.loginText = u"ivanov";
    view.passwordText = u"ни-где 1";
    settings::MonitorSettings settings;
    int told = 0;
    settings::saveSettings(folder.path(), view, settings, store, [&] { ++told; });

    EXPECT_EQ(told, 1);
    EXPECT_EQ(FilesHolding(folder.dir.path(), u"ни-где 1"), kNoFiles);
    EXPECT_EQ(FilesHolding(Home(), u"ни-где 1"), kNoFiles);
    EXPECT_FALSE(settings::IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));
    EXPECT_EQ(store.read(), std::nullopt);
}

TEST_F(StoreUnavailableTest, ClearedFieldTakesTheLegacyKeyOut)
{
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    KeychainPasswordStore store = TestStore();
    TestView view;
    settings::MonitorSettings settings;
    settings::loadSettings(folder.path(), view, settings, store);
    ASSERT_EQ(view.passwordText, u"p@ss w0rd");

    view.passwordText.clear();
    int told = 0;
    settings::saveSettings(folder.path(), view, settings, store, [&] { ++told; });
    EXPECT_EQ(told, 0) << "nothing the store shows was left behind";
    EXPECT_FALSE(settings::IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));
    EXPECT_EQ(FilesHolding(folder.dir.path(), u"p@ss w0rd"), kNoFiles);
}

// ---------------------------------------------------------------- a store that never answers

int JobsAlive()
{
    return static_cast<int>(QCoreApplication::instance()->findChildren<QKeychain::Job*>().size());
}

TEST(SilentStoreTest, CallsThatTimeOutLeaveTheirJobsToFinishLater)
{
    if (StoreMode() != "missing")
        GTEST_SKIP() << "runs on the bus without a Secret Service (SALDOMON_STORE_MODE=missing)";
    QProcess service;
    service.start("/usr/bin/python3", {QString::fromStdString(SourcePath("tests/settings/silent_secret_service.py"))});
    ASSERT_TRUE(service.waitForReadyRead(20000)) << service.readAllStandardError().toStdString();
    ASSERT_EQ(service.readLine().trimmed(), "READY");

    KeychainPasswordStore store(u"Saldomon", u"password", 500);
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_FALSE(store.write(u"never stored"));
    EXPECT_FALSE(store.remove());
    EXPECT_EQ(JobsAlive(), 3) << "a job that has not finished is never deleted";

    // The bus answers the held calls with an error once the service is gone; each job
    // then finishes and deletes itself.
    service.kill();
    service.waitForFinished();
    QDeadlineTimer deadline(60000);
    while (JobsAlive() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(JobsAlive(), 0);
}

} // namespace
