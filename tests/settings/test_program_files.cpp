// Where the program's files live: the folder mode, which every system has. The installed
// mode of Linux is in test_program_files_linux.cpp.

#include "FakeFolderFacts.h"
#include "TestSupport.h"

#include "platform/Paths.h"
#include "settings/PathNames.h"
#include "settings/ProgramFiles.h"

#include <gtest/gtest.h>

namespace {

// Windows keeps a program's files beside it wherever it runs, even in a folder the user
// cannot write (the original's way): nothing else is looked at.
TEST(ProgramFilesTest, WithoutUserFoldersEverythingStaysBesideTheProgram)
{
    TempDir dir;
    FakeFolderFacts facts;
    facts.userFolders = false;
    facts.home = u"/home/u";
    const std::u16string executable = dir.fileText("Saldomon.exe");
    const ProgramFiles files = locateProgramFiles(executable, facts);

    const std::u16string folder = folderOf(executable);
    EXPECT_EQ(files.mode, ProgramFiles::Mode::Folder);
    EXPECT_EQ(files.executablePath, executable);
    EXPECT_EQ(files.programFolder, folder);
    EXPECT_EQ(files.settingsPath(), folder + u"settings.ini");
    EXPECT_EQ(files.logPath(), folder + u"Saldomon.log");
    EXPECT_EQ(files.previousLogPath(), folder + u"Saldomon.old.log");
    EXPECT_EQ(files.historyPath(), folder + u"history.db");
    EXPECT_TRUE(files.selfUpdate());
    EXPECT_FALSE(files.autostartTarget().list.user);
    EXPECT_EQ(files.autostartTarget().programPath, nativePath(folder + platform::executableName()))
        << "the fixed file name in the program's folder";
    EXPECT_TRUE(files.makeFolders()) << "nothing to make";
}

} // namespace
