/*
 * Runs the same checks against each password store under test: entries can be written, replaced,
 * read back through a freshly opened store and removed, and saving settings puts the password in
 * the store rather than in the program folder's files. A password found under the Пароль key of an
 * older settings file moves into the store on the next save. SetUp empties the store first, so
 * every test starts with no entry. FilesHolding scans the whole folder for the password in several
 * byte forms.
 */
#include "PasswordStoreContract.h"

#include "SettingsProgramFolder.h"
#include "SettingsTestSupport.h"
#include "SettingsTestViews.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// The empty list that FilesHolding must return when no file holds the password.
const std::vector<std::string> kNoFiles;

} // namespace

std::vector<std::string> FilesHolding(const std::string& folder, std::u16string_view secret)
{
    // Each code unit becomes at least two uppercase hex digits with no padding beyond that: "p@"
    // gives "7040", while С (0x0421) gives "421".
    std::string hex;
    for (const char16_t c : secret) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(c));
        hex += digits;
    }
    const std::string forms[] = {Utf8(secret), ToUtf16Le(secret).substr(2), ToWindows1251(secret), hex};
    std::vector<std::string> found;
    std::error_code error;
    // The error_code overloads do not throw; a failed step ends the walk at the end iterator.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string bytes = ReadBytes(it->path().string());
        for (const std::string& form : forms) {
            if (bytes.find(form) != std::string::npos) {
                found.push_back(it->path().string());
                // A file matching several forms is listed once.
                break;
            }
        }
    }
    return found;
}

void PasswordStoreContract::SetUp()
{
    // A null store means this store is not in the current run, so the test is skipped rather than
    // failed.
    store = open();
    if (!store)
        GTEST_SKIP() << GetParam().name << " is not part of this run";
    // Clearing any leftover entry is what lets ReadWriteRemove expect nothing on its first read.
    ASSERT_TRUE(store->remove()) << "the store cannot be reached";
}

// Names each parameterized instance after its store.
std::string StoreName(const testing::TestParamInfo<StoreUnderTest>& info)
{
    return info.param.name;
}

TEST_P(PasswordStoreContract, ReadWriteRemove)
{
    EXPECT_EQ(store->read(), std::nullopt);
    ASSERT_TRUE(store->write(u"первый пароль & = +"));
    // Reading through a newly opened store shows the entry outlives the object that wrote it.
    EXPECT_EQ(open()->read(), u"первый пароль & = +");
    ASSERT_TRUE(store->write(u"второй"));
    EXPECT_EQ(open()->read(), u"второй") << "a write replaces the entry";
    EXPECT_TRUE(store->remove());
    EXPECT_EQ(store->read(), std::nullopt);
    EXPECT_TRUE(store->remove()) << "removing what is not there counts as done";
}

TEST_P(PasswordStoreContract, SaveThenLoad)
{
    ProgramFolder folder;
    TestView view;
    view.loginText = u"ivanov";
    view.passwordText = u"Сложный пароль 42!";
    view.autoUpdateChecked = true;
    settings::MonitorSettings settings;
    bool told = false;
    settings::saveSettings(folder.path(), view, settings, *store, [&] { told = true; });
    // On this successful save, the callback passed to saveSettings is not called.
    EXPECT_FALSE(told);

    EXPECT_EQ(FilesHolding(folder.dir.path(), view.passwordText), kNoFiles);
    EXPECT_FALSE(settings::IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));

    TestView loaded;
    const std::unique_ptr<PasswordStore> fresh = open();
    settings::loadSettings(folder.path(), loaded, settings, *fresh);
    EXPECT_EQ(loaded.loginText, u"ivanov");
    EXPECT_EQ(loaded.passwordText, u"Сложный пароль 42!");
}

TEST_P(PasswordStoreContract, LegacyPasswordMovesToTheStore)
{
    ProgramFolder folder("legacy-password.ini");
    TestView view;
    settings::MonitorSettings settings;
    // The fixture file holds the password under Пароль and the store is empty, so the password
    // comes from the file.
    settings::loadSettings(folder.path(), view, settings, *store);
    EXPECT_EQ(view.passwordText, u"p@ss w0rd");

    settings::saveSettings(folder.path(), view, settings, *store, {});
    EXPECT_EQ(open()->read(), u"p@ss w0rd");
    EXPECT_FALSE(settings::IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));
    EXPECT_EQ(FilesHolding(folder.dir.path(), u"p@ss w0rd"), kNoFiles);

    TestView again;
    settings::loadSettings(folder.path(), again, settings, *store);
    EXPECT_EQ(again.passwordText, u"p@ss w0rd");
}

TEST_P(PasswordStoreContract, ClearedFieldRemovesTheEntry)
{
    ASSERT_TRUE(store->write(u"old"));
    ProgramFolder folder("legacy-password.ini");
    TestView view;
    settings::MonitorSettings settings;
    settings::loadSettings(folder.path(), view, settings, *store);
    EXPECT_EQ(view.passwordText, u"old") << "the store comes before the file";

    view.passwordText.clear();
    // An empty field removes the store entry and the file's key, so the next load yields an empty
    // password instead of falling back to the file.
    settings::saveSettings(folder.path(), view, settings, *store, {});
    EXPECT_EQ(open()->read(), std::nullopt);
    EXPECT_FALSE(settings::IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));

    TestView again;
    settings::loadSettings(folder.path(), again, settings, *store);
    EXPECT_EQ(again.passwordText, u"");
}

TEST_P(PasswordStoreContract, StoreTakesPrecedenceOverTheFile)
{
    ASSERT_TRUE(store->write(u"from the store"));
    ProgramFolder folder("legacy-password.ini");
    TestView view;
    settings::MonitorSettings settings;
    settings::loadSettings(folder.path(), view, settings, *store);
    EXPECT_EQ(view.passwordText, u"from the store");

    settings::saveSettings(folder.path(), view, settings, *store, {});
    EXPECT_FALSE(settings::IniFile(folder.iniPath()).hasKey(kSection, u"Пароль"));
    EXPECT_EQ(open()->read(), u"from the store");
}
