// The password in a real Secret Service (gnome-keyring on a private session bus, started
// by tests/support/with-session), and what the settings do when none can take it.
//
// SALDOMON_STORE_MODE chooses the situation the run checks:
//   (unset)  an unlocked keyring: the store's own cases;
//   locked   the same keyring, locked by this test through the Secret Service's Lock call;
//   missing  a session bus with no Secret Service at all.

#include "SettingsTestSupport.h"
#include "SettingsTestViews.h"
#include "settings/IniFile.h"
#include "settings/PasswordStore.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

namespace {

const QString Section = QStringLiteral("Настройки");

QString StoreMode()
{
    return qEnvironmentVariable("SALDOMON_STORE_MODE");
}

// Short enough that a Secret Service which never answers (a prompt that nobody sees)
// ends the call; the test does not depend on how long it takes.
constexpr int StoreTimeoutMs = 8000;

KeychainPasswordStore TestStore()
{
    return KeychainPasswordStore(QStringLiteral("Saldomon"), QStringLiteral("password"), StoreTimeoutMs);
}

struct ProgramFolder {
    QTemporaryDir dir;
    explicit ProgramFolder(const QByteArray& iniBytes = {})
    {
        if (!iniBytes.isEmpty())
            WriteBytes(iniPath(), iniBytes);
    }
    QString path() const { return dir.path() + u'/'; }
    QString iniPath() const { return SettingsFilePath(path()); }
};

// Every file under the folder (a program folder, or the session's home) that holds the
// text in one of the forms a reader could find: UTF-8, UTF-16 LE, Windows-1251, or the
// legacy hexadecimal form.
QStringList FilesHolding(const QString& folder, const QString& secret)
{
    QByteArray hex;
    for (const QChar c : secret)
        hex += QByteArray::number(c.unicode(), 16).toUpper().rightJustified(2, '0');
    const QList<QByteArray> forms = {secret.toUtf8(), ToUtf16Le(secret).mid(2), ToWindows1251(secret), hex};
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = ReadBytes(path);
        for (const QByteArray& form : forms) {
            if (bytes.contains(form)) {
                found << path;
                break;
            }
        }
    }
    return found;
}

class KeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!StoreMode().isEmpty())
            GTEST_SKIP() << "runs with an unlocked keyring only";
        ASSERT_TRUE(store.remove()) << "the keyring of the test session cannot be reached";
    }
    KeychainPasswordStore store = TestStore();
};

TEST_F(KeyringTest, StoreReadWriteRemove)
{
    EXPECT_EQ(store.read(), std::nullopt);
    ASSERT_TRUE(store.write("первый пароль & = +"));
    EXPECT_EQ(TestStore().read(), "первый пароль & = +");
    ASSERT_TRUE(store.write("второй"));
    EXPECT_EQ(TestStore().read(), "второй") << "a write replaces the entry";
    EXPECT_TRUE(store.remove());
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_TRUE(store.remove()) << "removing what is not there counts as done";
}

TEST_F(KeyringTest, SaveThenLoad)
{
    ProgramFolder folder;
    TestView view;
    view.loginText = "ivanov";
    view.passwordText = "Сложный пароль 42!";
    view.autoUpdateChecked = true;
    RunState state;
    bool told = false;
    SaveSettings(folder.path(), view, state, store, [&] { told = true; });
    EXPECT_FALSE(told);

    EXPECT_EQ(FilesHolding(folder.dir.path(), view.passwordText), QStringList{});
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(Section, "Пароль"));

    TestView loaded;
    KeychainPasswordStore fresh = TestStore();
    LoadSettings(folder.path(), loaded, state, fresh);
    EXPECT_EQ(loaded.loginText, "ivanov");
    EXPECT_EQ(loaded.passwordText, "Сложный пароль 42!");
}

TEST_F(KeyringTest, LegacyPasswordMovesToTheStore)
{
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    EXPECT_EQ(view.passwordText, "p@ss w0rd");

    SaveSettings(folder.path(), view, state, store, {});
    EXPECT_EQ(TestStore().read(), "p@ss w0rd");
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(Section, "Пароль"));
    EXPECT_EQ(FilesHolding(folder.dir.path(), "p@ss w0rd"), QStringList{});

    TestView again;
    LoadSettings(folder.path(), again, state, store);
    EXPECT_EQ(again.passwordText, "p@ss w0rd");
}

TEST_F(KeyringTest, ClearedFieldRemovesTheEntry)
{
    ASSERT_TRUE(store.write("old"));
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    EXPECT_EQ(view.passwordText, "old") << "the store comes before the file";

    view.passwordText.clear();
    SaveSettings(folder.path(), view, state, store, {});
    EXPECT_EQ(TestStore().read(), std::nullopt);
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(Section, "Пароль"));

    TestView again;
    LoadSettings(folder.path(), again, state, store);
    EXPECT_EQ(again.passwordText, "");
}

TEST_F(KeyringTest, StoreTakesPrecedenceOverTheFile)
{
    ASSERT_TRUE(store.write("from the store"));
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    EXPECT_EQ(view.passwordText, "from the store");

    SaveSettings(folder.path(), view, state, store, {});
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(Section, "Пароль"));
    EXPECT_EQ(TestStore().read(), "from the store");
}

// ---------------------------------------------------------------- no store to take it

void LockLoginKeyring()
{
    QProcess lock;
    lock.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                             "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                             "array:objpath:/org/freedesktop/secrets/collection/login"});
    ASSERT_TRUE(lock.waitForFinished(20000));
    ASSERT_EQ(lock.exitCode(), 0) << lock.readAllStandardError().toStdString();
}

class StoreUnavailableTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (StoreMode() != "locked")
            return;
        // Something to protect: a password the keyring holds before it is locked.
        KeychainPasswordStore store = TestStore();
        ASSERT_TRUE(store.write("kept in the keyring"));
        ASSERT_NO_FATAL_FAILURE(LockLoginKeyring());
    }
    void SetUp() override
    {
        if (StoreMode().isEmpty())
            GTEST_SKIP() << "runs with SALDOMON_STORE_MODE=locked or missing";
    }
};

TEST_F(StoreUnavailableTest, LegacyKeyFillsTheFieldAndStaysAtSave)
{
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    const QByteArray legacyLine = QString("Пароль=704073732077307264\r\n").toUtf8();
    KeychainPasswordStore store = TestStore();
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    EXPECT_EQ(view.passwordText, "p@ss w0rd");

    view.passwordText = "новый пароль";
    view.loginText = "petrov";
    int told = 0;
    SaveSettings(folder.path(), view, state, store, [&] { ++told; });

    EXPECT_EQ(told, 1) << "the user is told that the password was not saved";
    const QByteArray saved = ReadBytes(folder.iniPath());
    EXPECT_TRUE(saved.contains(legacyLine)) << saved.toStdString();
    EXPECT_EQ(IniFile(folder.iniPath()).readString(Section, "Логин"), "petrov") << "the rest is saved";
    EXPECT_EQ(FilesHolding(folder.dir.path(), "новый пароль"), QStringList{});
    EXPECT_EQ(FilesHolding(qEnvironmentVariable("HOME"), "новый пароль"), QStringList{})
        << "no fallback file of the keychain library";
}

TEST_F(StoreUnavailableTest, NewPasswordIsWrittenNowhere)
{
    ProgramFolder folder;
    KeychainPasswordStore store = TestStore();
    TestView view;
    view.loginText = "ivanov";
    view.passwordText = "ни-где 1";
    RunState state;
    int told = 0;
    SaveSettings(folder.path(), view, state, store, [&] { ++told; });

    EXPECT_EQ(told, 1);
    EXPECT_EQ(FilesHolding(folder.dir.path(), "ни-где 1"), QStringList{});
    EXPECT_EQ(FilesHolding(qEnvironmentVariable("HOME"), "ни-где 1"), QStringList{});
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(Section, "Пароль"));
    EXPECT_EQ(store.read(), std::nullopt);
}

TEST_F(StoreUnavailableTest, ClearedFieldTakesTheLegacyKeyOut)
{
    ProgramFolder folder(ReadBytes(FixturePath("legacy-password.ini")));
    KeychainPasswordStore store = TestStore();
    TestView view;
    RunState state;
    LoadSettings(folder.path(), view, state, store);
    ASSERT_EQ(view.passwordText, "p@ss w0rd");

    view.passwordText.clear();
    int told = 0;
    SaveSettings(folder.path(), view, state, store, [&] { ++told; });
    EXPECT_EQ(told, 0) << "nothing the store shows was left behind";
    EXPECT_FALSE(IniFile(folder.iniPath()).hasKey(Section, "Пароль"));
    EXPECT_EQ(FilesHolding(folder.dir.path(), "p@ss w0rd"), QStringList{});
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
    service.start("/usr/bin/python3", {QStringLiteral(SALDOMON_SOURCE_DIR "/tests/settings/silent_secret_service.py")});
    ASSERT_TRUE(service.waitForReadyRead(20000)) << service.readAllStandardError().toStdString();
    ASSERT_EQ(service.readLine().trimmed(), "READY");

    KeychainPasswordStore store(QStringLiteral("Saldomon"), QStringLiteral("password"), 500);
    EXPECT_EQ(store.read(), std::nullopt);
    EXPECT_FALSE(store.write("never stored"));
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
