// The INI layer on Linux: other users, permissions and owners, planted links and POSIX
// path spellings. Part of test_ini_file with test_ini_file.cpp.

#include "SettingsTestSupport.h"
#include "platform/Log.h"
#include "settings/ConnectionSettings.h"
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder under /tmp that the user nobody can pass through, with a copy of the write
// probe in it: the build folder may lie where nobody cannot enter (root's home, a private
// temporary folder), and so may $TMPDIR.
struct FolderForNobody {
    std::string root;
    std::string probe;
    uid_t uid = 0;
    gid_t gid = 0;

    FolderForNobody()
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            ADD_FAILURE() << "there is no user nobody";
            return;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        std::string pattern = "/tmp/saldomon-nobody-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot create a folder in /tmp: " << std::strerror(errno);
            return;
        }
        root = pattern;
        // Others may pass through, not look inside.
        ::chmod(root.c_str(), 0711);
        probe = root + "/ini_write_probe";
        std::error_code error;
        fs::copy_file(INI_WRITE_PROBE, probe, error);
        if (error)
            ADD_FAILURE() << "cannot copy the probe: " << error.message();
        ::chmod(probe.c_str(), 0755);
    }
    ~FolderForNobody()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    FolderForNobody(const FolderForNobody&) = delete;
    FolderForNobody& operator=(const FolderForNobody&) = delete;
};

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Run as the unprivileged user "nobody" through runuser, for whom permissions count:
// a read-only file in a writable folder, a writable file in a folder it cannot write,
// and a file it cannot read.
TEST(IniFile, UserWithoutWriteRightIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the write as the user nobody";
    struct Case {
        const char* name;
        fs::perms folderMode;
        fs::perms fileMode;
    };
    using P = fs::perms;
    const P rwx = P::owner_all;
    const P rw = P::owner_read | P::owner_write;
    for (const Case& c : {Case{"read-only file", rwx, P::owner_read},
                          Case{"read-only folder", P::owner_read | P::owner_exec, rw},
                          Case{"unreadable file", rwx, P::owner_write}}) {
        SCOPED_TRACE(c.name);
        FolderForNobody shared;
        ASSERT_FALSE(shared.root.empty());
        ASSERT_EQ(RunCommand("runuser -u nobody -- test -x " + Quoted(shared.probe)), 0)
            << "the user nobody cannot run " << shared.probe;

        const std::string folder = shared.root + "/program";
        const std::string path = folder + "/settings.ini";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string before = ToWindows1251(u"[Настройки]\r\nЛогин=Иван\r\n");
        WriteBytes(path, before);
        ASSERT_EQ(::chown(folder.c_str(), shared.uid, shared.gid), 0);
        ASSERT_EQ(::chown(path.c_str(), shared.uid, shared.gid), 0);
        SetPermissions(path, c.fileMode);
        SetPermissions(folder, c.folderMode);

        const std::string output = shared.root + "/output";
        const int status = RunCommand("cd " + Quoted(shared.root) + " && runuser -u nobody -- " + Quoted(shared.probe)
                                      + " " + Quoted(path) + " Настройки Логин Мария >" + Quoted(output)
                                      + " 2>" + Quoted(output + ".err"));
        EXPECT_EQ(status, 3) << ReadBytes(output + ".err");
        EXPECT_EQ(ReadBytes(output), "Unable to write to " + path + "\n");
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(Permissions(path) & rw, c.fileMode & rw) << "the file keeps its permissions";
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.ini"});
        SetPermissions(folder, rwx);
    }
}

TEST(IniFile, ReplacingKeepsPermissionsAndOwner)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nK=1\r\n");
    using P = fs::perms;
    const P permissions = P::owner_read | P::owner_write | P::group_read;
    SetPermissions(path, permissions);
    const passwd* nobody = ::getpwnam("nobody");
    const bool changeOwner = ::geteuid() == 0 && nobody;
    if (changeOwner) {
        ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    settings::IniFile(U(path)).writeString(u"S", u"K", u"2");

    EXPECT_EQ(Permissions(path), permissions);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nK=2\r\n");
    if (changeOwner) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, nobody->pw_uid) << "a run as root does not take the file from its user";
        EXPECT_EQ(info.st_gid, nobody->pw_gid);
    }
}

// settings.ini as a symbolic link to a file elsewhere: the write replaces the link with a
// file of the program's own, for the user alone (its lines came from the link's target),
// and the target keeps its bytes, even where the target could not be written at all.
TEST(IniFile, PlantedLinkIsReplacedAndItsTargetKept)
{
    TempDir outside;
    const std::string target = outside.file("target.ini");
    const std::string targetBytes = "[S]\r\nA=1\r\n; theirs\r\n";
    WriteBytes(target, targetBytes);
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const std::string missingTarget = outside.file("missing.ini");

    for (const std::string& linkTo : {target, missingTarget}) {
        SCOPED_TRACE(linkTo);
        TempDir temp;
        const std::string path = temp.file("settings.ini");
        ASSERT_EQ(::symlink(linkTo.c_str(), path.c_str()), 0);
        LogCapture log;

        settings::IniFile(U(path)).writeString(u"S", u"A", u"2");

        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by a file";
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadBytes(path), linkTo == target ? "[S]\r\nA=2\r\n; theirs\r\n" : "[S]\r\nA=2\r\n");
        EXPECT_TRUE(log.contains("is a symbolic link")) << "the replacement is logged";
        EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"settings.ini"});
    }
    EXPECT_EQ(ReadBytes(target), targetBytes);
    EXPECT_EQ(Permissions(target), fs::perms(0644));
    EXPECT_FALSE(fs::exists(fs::symlink_status(missingTarget))) << "a missing target is not created";

    // The target on a read-only mount: it is never opened for writing, so nothing refuses
    // the write of the program's own file.
    MAKE_READ_ONLY_OR_SKIP(readOnly, outside.path());
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    settings::IniFile(U(path)).writeString(u"S", u"A", u"3");
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=3\r\n; theirs\r\n");
    EXPECT_EQ(ReadBytes(target), targetBytes);
}

TEST(IniFile, RelativePathIsNamedInFull)
{
    TempDir temp;
    const fs::path previous = fs::current_path();
    ASSERT_EQ(::chdir(temp.path().c_str()), 0);
    {
        MAKE_READ_ONLY_OR_SKIP(readOnly, temp.path());
        try {
            settings::IniFile(u"settings.ini").writeString(u"S", u"K", u"v");
            ADD_FAILURE() << "the write did not fail";
        } catch (const settings::IniWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + temp.file("settings.ini"));
        }
    }
    fs::current_path(previous);
}

TEST(IniFile, PathThatIsNotAFileIsRefused)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_THROW(settings::IniFile(U(path)).writeString(u"S", u"K", u"v"), settings::IniWriteError);
}

TEST(ConnectionSettings, FileOverridesWhatItNames)
{
    TempDir temp;
    const std::string path = temp.file("settings.ini");
    WriteBytes(path, ToWindows1251(
        u"[Настройки]\r\nЛогин=Иван\r\n"
        u"[Подключение]\r\n"
        u"АдресПортала = https://127.0.0.1:8443// \r\n"
        u"АдресОбновлений=\r\n"
        u"СертификатИздателя=certs/../certs/publisher.pem\r\n"
        u"ДоменАккаунта=example.test\r\n"
        u"ДоверенныеСертификаты=/etc/ssl/demo-ca.pem\r\n"));
    const settings::ConnectionSettings loaded = settings::ConnectionSettings::load(U(path));
    const settings::ConnectionSettings builtIn = settings::ConnectionSettings::builtIn();
    EXPECT_EQ(loaded.portalBase, u"https://127.0.0.1:8443");
    EXPECT_EQ(loaded.updateBase, builtIn.updateBase); // empty keeps the built-in
    EXPECT_EQ(loaded.publisherCertPath, U(temp.file("certs/publisher.pem")));
    EXPECT_EQ(loaded.accountDomain, u"example.test");
    EXPECT_EQ(loaded.trustedCertsPath, u"/etc/ssl/demo-ca.pem");
}

TEST(ConnectionSettings, RelativeFilePathIsTakenFromTheCurrentFolder)
{
    TempDir temp;
    WriteBytes(temp.file("settings.ini"), Utf8(u"[Подключение]\r\nСертификатИздателя=./publisher.pem\r\n"));
    const fs::path previous = fs::current_path();
    ASSERT_EQ(::chdir(temp.path().c_str()), 0);
    const settings::ConnectionSettings loaded = settings::ConnectionSettings::load(u"settings.ini");
    fs::current_path(previous);
    EXPECT_EQ(loaded.publisherCertPath, U(temp.file("publisher.pem")));
}

} // namespace
