// settings.ini on Linux: a planted link and POSIX path spellings. Part of
// test_settings_file with test_settings_file.cpp.

#include "SettingsProgramFolder.h"
#include "SettingsTestViews.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A settings.ini planted as a symbolic link to a file outside the program folder: the
// save writes a file of its own in its place, for the user alone, and the target keeps
// its bytes.
TEST(Settings, SaveReplacesAPlantedLinkAndLeavesItsTarget)
{
    TempDir outside;
    const std::string target = outside.file("passwd");
    const std::string targetBytes = "root:x:0:0:root:/root:/bin/bash\n";
    WriteBytes(target, targetBytes);
    ProgramFolder folder;
    ASSERT_EQ(::symlink(target.c_str(), folder.iniFile().c_str()), 0);
    MemoryStore store;
    TestView view;
    view.loginText = u"Иванов";
    settings::MonitorSettings settings;

    settings::saveSettings(folder.path(), view, settings, store, {});

    EXPECT_EQ(ReadBytes(target), targetBytes);
    struct stat info {};
    ASSERT_EQ(::lstat(folder.iniFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by a file";
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "its lines came from elsewhere: for the user alone";
    EXPECT_EQ(settings::IniFile(folder.iniPath()).readString(kSection, u"Логин"), u"Иванов");
    EXPECT_EQ(FolderEntries(folder.dir.path()), std::vector<std::string>{"settings.ini"});
}

TEST(Settings, FileIsBesideTheProgram)
{
    EXPECT_EQ(settings::settingsFilePath(u"/opt/Мой Saldomon/"), u"/opt/Мой Saldomon/settings.ini");
    EXPECT_EQ(settings::settingsFilePath(u"/opt/saldomon"), u"/opt/saldomon/settings.ini");
}

} // namespace
