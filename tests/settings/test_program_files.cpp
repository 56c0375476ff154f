// Where the program's files live: the folder mode, which every system has, and the choice
// of Windows' installed mode (made-up machines, paths in the system's separators, so that
// it runs on both systems). The installed mode of Linux is in test_program_files_linux.cpp.

#include "FakeFolderFacts.h"
#include "TestSupport.h"

#include "platform/Files.h"
#include "platform/Paths.h"
#include "settings/PathNames.h"
#include "settings/ProgramFiles.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Windows keeps a program's files beside it wherever it runs, even in a folder the user
// cannot write (the original's way): nothing else is looked at.
TEST(ProgramFilesTest, WithoutUserFoldersEverythingStaysBesideTheProgram)
{
    TempDir dir;
    FakeFolderFacts facts;
    facts.folderConvention = platform::UserFolderConvention::BesideTheProgram;
    facts.home = u"/home/u";
    const std::u16string executable = dir.fileText("Saldomon.exe");
    const settings::ProgramFiles files = settings::locateProgramFiles(executable, facts);

    const std::u16string folder = settings::folderOf(executable);
    EXPECT_EQ(files.mode, settings::ProgramFiles::Mode::Folder);
    EXPECT_EQ(files.executablePath, executable);
    EXPECT_EQ(files.programFolder, folder);
    // Every file name is appended straight to folderOf's result, so the folder it returns must end
    // with a separator.
    EXPECT_EQ(files.settingsPath(), folder + u"settings.ini");
    EXPECT_EQ(files.logPath(), folder + u"Saldomon.log");
    EXPECT_EQ(files.previousLogPath(), folder + u"Saldomon.old.log");
    EXPECT_EQ(files.historyPath(), folder + u"history.db");
    EXPECT_TRUE(files.selfUpdate());
    // In folder mode the autostart entry goes into the machine's list, not the user's.
    EXPECT_FALSE(files.autostartTarget().list.user);
    // The expected path uses platform::executableName() rather than "Saldomon.exe", so the entry
    // names the fixed file name whatever the running copy is called.
    EXPECT_EQ(files.autostartTarget().programPath, settings::nativePath(folder + platform::executableName()))
        << "the fixed file name in the program's folder";
    // Folder mode has no folders of its own to make, so makeFolders succeeds even without an error
    // argument.
    EXPECT_TRUE(files.makeFolders()) << "nothing to make";
}

// A Windows machine: the user's profile, its application data, where the program lies.
struct WindowsCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* what;
    std::u16string folder;            // the program's folder, "/" for the separator
    // The text is served as the contents of installed.txt; nullopt leaves that file absent.
    std::optional<std::string> marker; // installed.txt's text; nullopt: none
    // false puts the folder into deniedFolders, so the fake facts report writing there as denied.
    bool folderWritable;
    // true plants a ".portable" file in the program's folder.
    bool portable;
    // This and the next two fields are the expected mode, selfUpdate() and reason.
    settings::ProgramFiles::Mode mode;
    bool selfUpdate;
    settings::ProgramFiles::Reason why;
};

TEST(ProgramFilesTest, WindowsInstalledModeComesFromTheInstallersMarkOrAFolderClosedToTheUser)
{
    using Mode = settings::ProgramFiles::Mode;
    using Reason = settings::ProgramFiles::Reason;
    const std::u16string perUser = u"/Users/u/AppData/Local/Programs/Saldomon/";
    const std::u16string machine = u"/Program Files/Saldomon/";
    const std::u16string unpacked = u"/Users/u/Downloads/Saldomon/";
    // The rows fix the order of the checks: a ".portable" file wins over everything and gives
    // folder mode; then installed.txt gives installed mode whatever its text, even empty, with
    // either line ending; then a folder the user cannot write gives installed mode; only a
    // writable, unmarked folder stays in folder mode. Among installed cases, selfUpdate() is false
    // when the folder is closed to the user or the marker reads "machine".
    const WindowsCase cases[] = {
        {"an unpacked copy", unpacked, std::nullopt, true, false, Mode::Folder, true, Reason::FolderWritable},
        {"the per-user installer's", perUser, "user\r\n", true, false, Mode::Installed, true, Reason::InstallerMark},
        {"a marker without a line", perUser, "", true, false, Mode::Installed, true, Reason::InstallerMark},
        {"Program Files, no marker", machine, std::nullopt, false, false, Mode::Installed, false,
         Reason::FolderNotWritable},
        {"Program Files, marked", machine, "user\n", false, false, Mode::Installed, false, Reason::InstallerMark},
        {"a machine-wide install run by an administrator", machine, "machine", true, false, Mode::Installed, false,
         Reason::InstallerMark},
        {"a portable copy in a read-only folder", machine, std::nullopt, false, true, Mode::Folder, true,
         Reason::PortableMark},
        {"a portable copy beside a marker", perUser, "user", true, true, Mode::Folder, true, Reason::PortableMark},
    };
    // Converted once so that the facts and the expected paths below use the same separators.
    const std::u16string roaming = settings::nativePath(u"/Users/u/AppData/Roaming");
    const std::u16string local = settings::nativePath(u"/Users/u/AppData/Local");
    for (const WindowsCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFolderFacts facts;
        facts.folderConvention = platform::UserFolderConvention::KnownFolders;
        facts.knownFolders = {{platform::KnownFolder::RoamingAppData, roaming},
                              {platform::KnownFolder::LocalAppData, local}};
        // The case's folder is written with "/" and converted here, so the same table serves
        // either system.
        const std::u16string folder = settings::nativePath(c.folder);
        const std::u16string executable = folder + u"Saldomon.exe";
        if (c.marker)
            facts.fileTexts[folder + u"installed.txt"] = *c.marker;
        if (!c.folderWritable)
            facts.deniedFolders.insert(folder);
        if (c.portable)
            facts.files.insert(folder + u".portable");

        const settings::ProgramFiles files = settings::locateProgramFiles(executable, facts);
        EXPECT_EQ(files.mode, c.mode);
        EXPECT_EQ(files.why, c.why);
        // Every case must come with a non-empty reason text.
        EXPECT_FALSE(files.reason.empty());
        EXPECT_EQ(files.selfUpdate(), c.selfUpdate);
        EXPECT_EQ(files.programFolder, folder);
        const settings::AutostartTarget autostart = files.autostartTarget();
        // Folder mode keeps every file in the program's folder and registers autostart in the
        // machine's list first, with the user's list as the fallback.
        if (c.mode == Mode::Folder) {
            EXPECT_EQ(files.settingsPath(), folder + u"settings.ini");
            EXPECT_EQ(files.historyPath(), folder + u"history.db");
            EXPECT_FALSE(autostart.list.user) << "the machine's run key first";
            ASSERT_TRUE(autostart.fallback.has_value()) << "the user's when the machine's refuses";
            EXPECT_TRUE(autostart.fallback->user);
            EXPECT_EQ(autostart.programPath, folder + platform::executableName()) << "the fixed file name";
        } else {
            // Installed mode splits the files: settings go under RoamingAppData, while the log,
            // the previous log and the history go under LocalAppData, whose Saldomon folder is
            // also stateFolder.
            EXPECT_EQ(files.settingsPath(), settings::nativePath(u"/Users/u/AppData/Roaming/Saldomon/settings.ini"));
            EXPECT_EQ(files.logPath(), settings::nativePath(u"/Users/u/AppData/Local/Saldomon/Saldomon.log"));
            EXPECT_EQ(files.previousLogPath(), settings::nativePath(u"/Users/u/AppData/Local/Saldomon/Saldomon.old.log"));
            EXPECT_EQ(files.historyPath(), settings::nativePath(u"/Users/u/AppData/Local/Saldomon/history.db"));
            EXPECT_EQ(files.stateFolder, settings::nativePath(u"/Users/u/AppData/Local/Saldomon/"));
            EXPECT_TRUE(autostart.list.user) << "the user's own run key, which needs no administrator";
            EXPECT_FALSE(autostart.fallback.has_value());
            // Unlike folder mode, installed autostart names the running executable's own path, not
            // the fixed file name.
            EXPECT_EQ(autostart.programPath, executable) << "the running executable";
        }
    }
}

TEST(ProgramFilesTest, WindowsWithoutKnownFoldersStaysBesideTheProgram)
{
    FakeFolderFacts facts;
    facts.folderConvention = platform::UserFolderConvention::KnownFolders;
    // Only RoamingAppData is known; without LocalAppData the state files have nowhere to go.
    facts.knownFolders = {{platform::KnownFolder::RoamingAppData, settings::nativePath(u"/Users/u/AppData/Roaming")}};
    const std::u16string folder = settings::nativePath(u"/Program Files/Saldomon/");
    // A closed folder would otherwise give installed mode; here it still ends in folder mode with
    // the reason NowhereToInstallTo.
    facts.deniedFolders.insert(folder);
    const settings::ProgramFiles files = settings::locateProgramFiles(folder + u"Saldomon.exe", facts);
    EXPECT_EQ(files.mode, settings::ProgramFiles::Mode::Folder);
    EXPECT_EQ(files.why, settings::ProgramFiles::Reason::NowhereToInstallTo);
    EXPECT_EQ(files.settingsPath(), folder + u"settings.ini");
}

// The installed program's folders are made at its first start, on every system.
TEST(ProgramFilesTest, TheInstalledModesFoldersAreMadeOnFirstUse)
{
    TempDir profile;
    FakeFolderFacts facts;
    facts.folderConvention = platform::UserFolderConvention::KnownFolders;
    // The known folders point into a real temporary folder, so makeFolders creates folders on
    // disk.
    facts.knownFolders = {{platform::KnownFolder::RoamingAppData, U(profile.file("Roaming"))},
                          {platform::KnownFolder::LocalAppData, U(profile.file("Local"))}};
    const std::u16string folder = U(profile.file("Programs")) + settings::nativePath(u"/");
    // The marker alone makes the mode installed, although the temporary folder is writable.
    facts.fileTexts[folder + u"installed.txt"] = "user";
    const settings::ProgramFiles files = settings::locateProgramFiles(folder + u"Saldomon.exe", facts);
    ASSERT_TRUE(files.installed());
    std::string error;
    // On failure makeFolders writes its message into error, which is printed with the expectation.
    EXPECT_TRUE(files.makeFolders(&error)) << error;
    EXPECT_TRUE(platform::FileExists(U(profile.file("Roaming/Saldomon"))));
    // Both the Roaming and the Local Saldomon folders must exist afterwards.
    EXPECT_TRUE(platform::FileExists(U(profile.file("Local/Saldomon"))));
}

} // namespace
