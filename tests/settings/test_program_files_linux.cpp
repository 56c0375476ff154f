// Where the program's files live on Linux: which mode, and the XDG folders of the installed
// mode, on made-up machines; the installed mode's folders made for real. Part of
// test_program_files.

#include "FakeFolderFacts.h"
#include "SettingsTestSupport.h"

#include "settings/ProgramFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

struct ModeCase {
    const char* what;
    // The full path with "/" separators; its folder is derived by cutting after the last slash.
    std::u16string executable;
    bool folderWritable;
    bool portable;
    settings::ProgramFiles::Mode mode;
};

TEST(ProgramFilesLinuxTest, TheModeComesFromWhereTheExecutableIs)
{
    // The rows fix the rules: anything under /usr is installed even when root may write there; any
    // folder the user cannot write is installed; a ".portable" file overrides both and gives
    // folder mode; "/usrdata" shows that /usr is matched as a whole path component, not as a text
    // prefix.
    const ModeCase cases[] = {
        {"an unpacked build or the demo", u"/home/u/saldomon/Saldomon", true, false, settings::ProgramFiles::Mode::Folder},
        {"a package, run by a user", u"/usr/bin/saldomon", false, false, settings::ProgramFiles::Mode::Installed},
        {"a package, run by root, who may write there", u"/usr/bin/saldomon", true, false,
         settings::ProgramFiles::Mode::Installed},
        {"under /usr/local", u"/usr/local/bin/saldomon", true, false, settings::ProgramFiles::Mode::Installed},
        {"a folder the user cannot write", u"/opt/saldomon/Saldomon", false, false, settings::ProgramFiles::Mode::Installed},
        {"a portable copy in a read-only folder", u"/media/cd/Saldomon", false, true, settings::ProgramFiles::Mode::Folder},
        {"a portable copy under /usr", u"/usr/bin/saldomon", false, true, settings::ProgramFiles::Mode::Folder},
        {"a folder whose name only begins like /usr", u"/usrdata/Saldomon", true, false, settings::ProgramFiles::Mode::Folder},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFolderFacts facts;
        facts.home = u"/home/u";
        // Keeps everything up to and including the last "/": "/usr/local/bin/saldomon" gives
        // "/usr/local/bin/".
        const std::u16string folder = c.executable.substr(0, c.executable.rfind(u'/') + 1);
        if (!c.folderWritable)
            facts.deniedFolders.insert(folder);
        if (c.portable)
            facts.files.insert(folder + u".portable");
        const settings::ProgramFiles files = settings::locateProgramFiles(c.executable, facts);
        EXPECT_EQ(files.mode, c.mode);
        EXPECT_EQ(files.programFolder, folder);
        // Every case must come with a non-empty reason text.
        EXPECT_FALSE(files.reason.empty());
        if (c.mode == settings::ProgramFiles::Mode::Folder) {
            EXPECT_EQ(files.settingsPath(), folder + u"settings.ini");
            EXPECT_EQ(files.logPath(), folder + u"Saldomon.log");
            EXPECT_TRUE(files.selfUpdate());
            // The autostart path uses the fixed name "Saldomon": for the portable copy running as
            // "/usr/bin/saldomon" it is "/usr/bin/Saldomon".
            EXPECT_EQ(files.autostartTarget().programPath, folder + u"Saldomon");
            // Folder mode uses the machine's autostart list.
            EXPECT_FALSE(files.autostartTarget().list.user);
        } else {
            // Installed copies do not update themselves, and their settings go under the home's
            // .config/saldomon.
            EXPECT_FALSE(files.selfUpdate());
            EXPECT_EQ(files.settingsPath(), u"/home/u/.config/saldomon/settings.ini");
        }
    }
}

struct XdgCase {
    const char* what;
    std::u16string home;
    std::u16string configHome; // XDG_CONFIG_HOME, empty: unset
    std::u16string stateHome;  // XDG_STATE_HOME, empty: unset
    // This and stateFolder are the expected folders, each ending in "/".
    std::u16string settingsFolder;
    std::u16string stateFolder;
};

TEST(ProgramFilesLinuxTest, TheInstalledProgramsFilesGoToTheXdgFolders)
{
    // The rows show: the defaults lie under home in .config and .local/state; a trailing slash on
    // home is not doubled; absolute XDG values replace home; relative values are ignored, as the
    // XDG Base Directory specification requires; with both variables set no home is needed;
    // non-ASCII home names pass through unchanged.
    const XdgCase cases[] = {
        {"the defaults", u"/home/u", u"", u"", u"/home/u/.config/saldomon/", u"/home/u/.local/state/saldomon/"},
        {"a home with a trailing slash", u"/home/u/", u"", u"", u"/home/u/.config/saldomon/",
         u"/home/u/.local/state/saldomon/"},
        {"both set", u"/home/u", u"/cfg", u"/var/state/u/", u"/cfg/saldomon/", u"/var/state/u/saldomon/"},
        {"relative values are invalid and ignored", u"/home/u", u"cfg", u"./state", u"/home/u/.config/saldomon/",
         u"/home/u/.local/state/saldomon/"},
        {"no home, both set", u"", u"/cfg", u"/st", u"/cfg/saldomon/", u"/st/saldomon/"},
        {"Cyrillic", u"/home/Пользователь", u"", u"", u"/home/Пользователь/.config/saldomon/",
         u"/home/Пользователь/.local/state/saldomon/"},
    };
    for (const XdgCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFolderFacts facts;
        facts.home = c.home;
        // An empty field leaves the variable out entirely rather than setting it to an empty
        // value.
        if (!c.configHome.empty())
            facts.variables["XDG_CONFIG_HOME"] = c.configHome;
        if (!c.stateHome.empty())
            facts.variables["XDG_STATE_HOME"] = c.stateHome;
        // "/usr/bin/saldomon" lies under /usr, so every case must be installed; ASSERT stops a
        // case that is not, since its paths would mean nothing.
        const settings::ProgramFiles files = settings::locateProgramFiles(u"/usr/bin/saldomon", facts);
        ASSERT_EQ(files.mode, settings::ProgramFiles::Mode::Installed);
        EXPECT_EQ(files.programFolder, u"/usr/bin/");
        EXPECT_EQ(files.settingsFolder, c.settingsFolder);
        EXPECT_EQ(files.settingsPath(), c.settingsFolder + u"settings.ini");
        EXPECT_EQ(files.stateFolder, c.stateFolder);
        // The log, the previous log and the history all go to the state folder; only the settings
        // go to the settings folder.
        EXPECT_EQ(files.logPath(), c.stateFolder + u"Saldomon.log");
        EXPECT_EQ(files.previousLogPath(), c.stateFolder + u"Saldomon.old.log");
        EXPECT_EQ(files.historyPath(), c.stateFolder + u"history.db");
        const settings::AutostartTarget autostart = files.autostartTarget();
        EXPECT_TRUE(autostart.list.user);
        // Cuts "saldomon/" (9 characters) off the settings folder: "/home/u/.config/saldomon/"
        // becomes "/home/u/.config/autostart", and "/cfg/saldomon/" becomes "/cfg/autostart".
        EXPECT_EQ(autostart.list.userFolder, c.settingsFolder.substr(0, c.settingsFolder.size() - 9) + u"autostart")
            << "the autostart folder beside the program's own configuration folder";
        EXPECT_EQ(autostart.programPath, u"/usr/bin/saldomon") << "the running executable";
    }
}

// With no home and no XDG folders there is nowhere else to go: the folder mode, which
// says why.
TEST(ProgramFilesLinuxTest, NowhereToInstallToStaysBesideTheProgram)
{
    // No home is set at all in these facts.
    FakeFolderFacts facts;
    facts.variables["XDG_CONFIG_HOME"] = u"/cfg"; // the state folder still has no place
    const settings::ProgramFiles files = settings::locateProgramFiles(u"/usr/bin/saldomon", facts);
    // Without a state folder even a copy under /usr falls back to folder mode, so the settings sit
    // beside the executable.
    EXPECT_EQ(files.mode, settings::ProgramFiles::Mode::Folder);
    EXPECT_EQ(files.settingsPath(), u"/usr/bin/settings.ini");
    // The reason text must mention the missing home.
    EXPECT_NE(files.reason.find("no home"), std::string::npos) << files.reason;
}

// The folders of the installed mode are made private to the user, with any missing folder
// above them; existing ones are left as they are.
TEST(ProgramFilesLinuxTest, TheInstalledModesFoldersAreMadePrivate)
{
    // home is a real temporary folder, so the folders and their modes can be checked on disk.
    TempDir home;
    std::filesystem::create_directories(home.file(".config"));
    // .config exists beforehand with its mode set explicitly to 0755, so the check below does not
    // depend on the umask.
    std::filesystem::permissions(home.file(".config"), std::filesystem::perms(0755));
    FakeFolderFacts facts;
    facts.home = U(home.path());
    const settings::ProgramFiles files = settings::locateProgramFiles(u"/usr/bin/saldomon", facts);
    std::string error;
    // ASSERT, because the mode checks below mean nothing if the folders were not made.
    ASSERT_TRUE(files.makeFolders(&error)) << error;
    // Returns the permission bits of path, including the setuid, setgid and sticky bits, with the
    // file type masked off; a failed stat is reported and yields 0 from the zeroed struct.
    const auto mode = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(home.file(".config/saldomon")), 0700u);
    // .local and .local/state did not exist before, and they are made 0700 as well, not only the
    // program's own folders.
    EXPECT_EQ(mode(home.file(".local")), 0700u);
    EXPECT_EQ(mode(home.file(".local/state")), 0700u);
    EXPECT_EQ(mode(home.file(".local/state/saldomon")), 0700u);
    EXPECT_EQ(mode(home.file(".config")), 0755u) << "an existing folder keeps its mode";
    // A second call, with every folder already present, still succeeds.
    EXPECT_TRUE(files.makeFolders(&error)) << "a second time: all there";

    // A file where a folder must go: the reason names it.
    TempDir blocked;
    // A regular file named .config in the new home blocks the making of .config/saldomon.
    WriteFile(blocked.file(".config"), "not a folder");
    facts.home = U(blocked.path());
    // The same facts with the new home; a fresh ProgramFiles is located for it.
    EXPECT_FALSE(settings::locateProgramFiles(u"/usr/bin/saldomon", facts).makeFolders(&error));
    EXPECT_NE(error.find(".config"), std::string::npos) << error;
}

// The system's own answer: a folder it may write, one that is not there, and one on a
// read-only mount (which root cannot write either); the last makes the program installed.
TEST(ProgramFilesLinuxTest, TheSystemSaysWhichFoldersDenyWriting)
{
    TempDir dir;
    // The real system's facts, with no fakes.
    const platform::SystemFolderFacts facts;
    EXPECT_FALSE(facts.writingDenied(U(dir.path())));
    // A path that does not exist does not count as denied.
    EXPECT_FALSE(facts.writingDenied(U(dir.file("not-there"))));
    // A writable folder outside /usr gives folder mode.
    EXPECT_FALSE(settings::locateProgramFiles(U(dir.file("Saldomon")), facts).installed());
    MAKE_READ_ONLY_OR_SKIP(readOnly, dir.path());
    // Once the folder is read-only, writingDenied must report it, and the same executable path
    // turns installed.
    EXPECT_TRUE(facts.writingDenied(U(dir.path())));
    EXPECT_TRUE(settings::locateProgramFiles(U(dir.file("Saldomon")), facts).installed());
}

} // namespace
