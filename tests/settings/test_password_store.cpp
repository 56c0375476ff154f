// The password in a real Secret Service (gnome-keyring on a private session bus, started
// by tests/support/with-session), and what the settings do when none can take it.
//
// SALDOMON_STORE_MODE chooses the situation the run checks:
//   (unset)  an unlocked keyring: the store's own cases;
//   locked   the same keyring, locked by this test through the Secret Service's Lock call;
//   missing  a session bus with no Secret Service at all.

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
    std::u16string iniPath() const { return settingsFilePath(path()); }
    std::string iniFile() const { return dir.file("settings.ini"); }
};

// Every file under the folder (a program folder, or the session's home) that holds the
// text in one of the forms a reader could find: UTF-8, UTF-16 LE, Windows-1251, or the
// legacy hexadecimal form.
std::vector<std::string> FilesHolding(const std::string& folder, std::u16string_view secret)
{
    std::string hex;
    for (const char16_t c : secret) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(c));
        hex += digits;
    }
    const std::string forms[] = {Utf8(secret), ToUtf16Le(secret).substr(2), ToWindows1251(secret), hex};
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string bytes = ReadBytes(it->path().string());
        for (const std::string& form : forms) {
            if (bytes.find(form) != std::string::npos) {
                found.push_back(it->path().string());
                break;
            }
        }
    }
    return found;
}

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

const std::vector<std::string> kNoFiles;

class KeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!StoreMode().empty())
            GTEST_SKIP() << "runs with an unlocked keyring only";
        ASSERT_TRUE(store.remove()) << "the keyring of the test session cannot be reached";
    }
    KeychainPasswordStore store = TestStore();
};

TEST_F(KeyringTest, StoreReadWriteRemove)
{
    EXPECT_EQ(store.read(), std::nullopt);
    ASSERT_TRUE(store.write(u"первый пароль & = +"));
    EXPECT_EQ(TestStore().read(), u"первый пароль & = +");
    ASSERT_TRUE(store.write(u"второй"));
    EXPECT_EQ(TestStore().read(), u"второй") << "a write replaces the entry";
    EXPECT_TRUE(store.remove());
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_TRUE(store.remove()) << "removing what is not there counts as done";
}

TEST_F(KeyringTest, SaveThenLoad)
{
    ProgramFolder folder;
    TestView view;
    view.loginText = u"ivanov";
    view.passwordText = u"Сложный пароль 42!";
    view.autoUpdateChecked = true;
    MonitorSettings settings;
    RunState state;
    bool told = false;
    saveSettings(folder.path(), view, settings, store, [&] { told = true; });
    EXPECT_FALSE(told);

    EXPECT_EQ(FilesHolding(folder.dir.path(), view.passwordText), kNoFiles);
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));

    TestView loaded;
    KeychainPasswordStore fresh = TestStore();
    loadSettings(folder.path(), loaded, settings, state, fresh);
    EXPECT_EQ(loaded.loginText, u"ivanov");
    EXPECT_EQ(loaded.passwordText, u"Сложный пароль 42!");
}

TEST_F(KeyringTest, LegacyPasswordMovesToTheStore)
{
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    TestView view;
    MonitorSettings settings;
    RunState state;
    loadSettings(folder.path(), view, settings, state, store);
    EXPECT_EQ(view.passwordText, u"p@ss w0rd");

    saveSettings(folder.path(), view, settings, store, {});
    EXPECT_EQ(TestStore().read(), u"p@ss w0rd");
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));
    EXPECT_EQ(FilesHolding(folder.dir.path(), u"p@ss w0rd"), kNoFiles);

    TestView again;
    loadSettings(folder.path(), again, settings, state, store);
    EXPECT_EQ(again.passwordText, u"p@ss w0rd");
}

TEST_F(KeyringTest, ClearedFieldRemovesTheEntry)
{
    ASSERT_TRUE(store.write(u"old"));
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    TestView view;
    MonitorSettings settings;
    RunState state;
    loadSettings(folder.path(), view, settings, state, store);
    EXPECT_EQ(view.passwordText, u"old") << "the store comes before the file";

    view.passwordText.clear();
    saveSettings(folder.path(), view, settings, store, {});
    EXPECT_EQ(TestStore().read(), std::nullopt);
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));

    TestView again;
    loadSettings(folder.path(), again, settings, state, store);
    EXPECT_EQ(again.passwordText, u"");
}

TEST_F(KeyringTest, StoreTakesPrecedenceOverTheFile)
{
    ASSERT_TRUE(store.write(u"from the store"));
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    TestView view;
    MonitorSettings settings;
    RunState state;
    loadSettings(folder.path(), view, settings, state, store);
    EXPECT_EQ(view.passwordText, u"from the store");

    saveSettings(folder.path(), view, settings, store, {});
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));
    EXPECT_EQ(TestStore().read(), u"from the store");
}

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
    MonitorSettings settings;
    RunState state;
    loadSettings(folder.path(), view, settings, state, store);
    EXPECT_EQ(view.passwordText, u"p@ss w0rd");

    view.passwordText = u"новый пароль";
    view.loginText = u"petrov";
    int told = 0;
    saveSettings(folder.path(), view, settings, store, [&] { ++told; });

    EXPECT_EQ(told, 1) << "the user is told that the password was not saved";
    const std::string saved = ReadBytes(folder.iniFile());
    EXPECT_NE(saved.find(legacyLine), std::string::npos) << saved;
    EXPECT_EQ(IniFile(folder.iniPath()).readString(kSection, u"Логин"), u"petrov") << "the rest is saved";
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
    MonitorSettings settings;
    int told = 0;
    saveSettings(folder.path(), view, settings, store, [&] { ++told; });

    EXPECT_EQ(told, 1);
    EXPECT_EQ(FilesHolding(folder.dir.path(), u"ни-где 1"), kNoFiles);
    EXPECT_EQ(FilesHolding(Home(), u"ни-где 1"), kNoFiles);
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));
    EXPECT_EQ(store.read(), std::nullopt);
}

TEST_F(StoreUnavailableTest, ClearedFieldTakesTheLegacyKeyOut)
{
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    KeychainPasswordStore store = TestStore();
    TestView view;
    MonitorSettings settings;
    RunState state;
    loadSettings(folder.path(), view, settings, state, store);
    ASSERT_EQ(view.passwordText, u"p@ss w0rd");

    view.passwordText.clear();
    int told = 0;
    saveSettings(folder.path(), view, settings, store, [&] { ++told; });
    EXPECT_EQ(told, 0) << "nothing the store shows was left behind";
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));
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
