// The autostart entry as a desktop entry file in $XDG_CONFIG_DIRS/autostart, pointed at a
// test folder, and the check box's work around it.

#include "SettingsTestSupport.h"
#include "platform/Autostart.h"
#include "settings/AutostartChoice.h"
#include "settings/ProgramFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using std::filesystem::perms;

// The overwrite flag is 1, so a call inside a test replaces the list SetUp set, for the whole
// process until TearDown unsets it.
void SetConfigDirs(const std::string& value)
{
    ::setenv("XDG_CONFIG_DIRS", value.c_str(), 1);
}

class AutostartTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path the list would start with an empty entry, which is skipped (see
        // FirstAbsoluteFolderOfTheListIsUsed), and /etc/xdg would take the entry.
        ASSERT_FALSE(config.path().empty());
        // Only the first folder of the list is the machine-wide one the program uses.
        SetConfigDirs(config.path() + ":/etc/xdg");
    }
    // Unset, not restored, so no later test sees a list pointing at a deleted folder.
    void TearDown() override { ::unsetenv("XDG_CONFIG_DIRS"); }

    std::string folder() const { return config.file("autostart"); }
    std::string entry() const { return config.file("autostart/Saldomon.desktop"); }

    TempDir config;
};

// The keys of the [Desktop Entry] group, with the string escapes of the format undone.
std::map<std::string, std::string> ReadEntry(const std::string& path)
{
    std::map<std::string, std::string> keys;
    bool mainGroup = false;
    const std::string content = ReadBytes(path);
    std::size_t start = 0;
    // Lines split on \n only; the \r of a CRLF file stays at the end of the line and so of its
    // value.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string line = content.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Only keys under [Desktop Entry] count; a header of any other group, such as [Desktop
            // Action off], ends them until the next [Desktop Entry].
            mainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!mainGroup || equals == std::string::npos)
            continue;
        std::string value;
        const std::string raw = line.substr(equals + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                const char next = raw[++i];
                value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
            } else {
                value += raw[i];
            }
        }
        keys[line.substr(0, equals)] = value;
    }
    return keys;
}

// The arguments of an Exec value as a launcher splits them: double-quoted arguments with
// backslash escapes of ", `, $ and \, and "%%" for a percent sign. Anything the format
// does not allow (an unescaped ` or $ in quotes, a lone backslash, a field code) fails.
std::vector<std::string> ExecArguments(const std::string& exec)
{
    std::vector<std::string> arguments;
    std::string current;
    // started marks that an argument has begun even while it is empty, so a lone "" yields one
    // empty argument and a run of spaces yields none.
    bool inQuotes = false, started = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        const char next = i + 1 < exec.size() ? exec[i + 1] : '\0';
        // Percent is checked before quoting, so %% gives % inside or outside quotes; any other %
        // fails as a field code and still swallows the next character.
        if (c == '%') {
            if (next != '%')
                ADD_FAILURE() << "a field code in: " << exec;
            current += '%';
            ++i;
            started = true;
        } else if (inQuotes) {
            if (c == '`' || c == '$') {
                ADD_FAILURE() << "unescaped " << c << " inside quotes: " << exec;
                current += c;
            } else if (c == '\\') {
                if (std::string("\"`$\\").find(next) == std::string::npos || next == '\0')
                    ADD_FAILURE() << "a lone backslash inside quotes: " << exec;
                current += next;
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            // Quotes may join unquoted text into one argument: a"b c" gives ab c.
            inQuotes = started = true;
        } else if (c == ' ') {
            // A space outside quotes ends the current argument; inside quotes it was added above.
            if (started)
                arguments.push_back(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (inQuotes)
        ADD_FAILURE() << "unterminated quotes: " << exec;
    if (started)
        arguments.push_back(current);
    return arguments;
}

TEST_F(AutostartTest, AddWritesTheEntryAndRemoveDeletesIt)
{
    EXPECT_FALSE(platform::autostartValueExists());
    platform::addAutostartValue(u"/opt/saldomon/Saldomon");
    EXPECT_TRUE(platform::autostartValueExists());
    // The whole file is compared: three keys, with the path double-quoted in Exec.
    EXPECT_EQ(ReadBytes(entry()),
              "[Desktop Entry]\nType=Application\nName=Saldomon\nExec=\"/opt/saldomon/Saldomon\"\n");
    EXPECT_EQ(Permissions(entry()) & (perms::group_write | perms::others_write), perms::none);
    EXPECT_NE(Permissions(entry()) & perms::others_read, perms::none) << "the list is read by every user";

    platform::addAutostartValue(u"/other/Saldomon"); // overwrites
    EXPECT_EQ(ReadEntry(entry())["Exec"], "\"/other/Saldomon\"");

    platform::removeAutostartValue();
    EXPECT_FALSE(Exists(entry()));
    EXPECT_FALSE(platform::autostartValueExists());
    // Removing leaves no other file behind in the autostart folder.
    EXPECT_EQ(FolderEntries(folder()), std::vector<std::string>{});
}

TEST_F(AutostartTest, RemoveWhenMissingCreatesTheFolderOnly)
{
    // With no entry, removing does not throw and leaves the autostart folder created; a second
    // call does the same.
    EXPECT_NO_THROW(platform::removeAutostartValue());
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
    EXPECT_NO_THROW(platform::removeAutostartValue());
    EXPECT_FALSE(platform::autostartValueExists());
}

TEST_F(AutostartTest, EntrySwitchedOffDoesNotCount)
{
    ASSERT_TRUE(std::filesystem::create_directories(folder()));
    // Hidden=true or X-GNOME-Autostart-enabled=false switch the entry off, also with spaces around
    // = and a CRLF ending; a commented line or the same key in another group does not, and an
    // entry without Exec still counts.
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nType=Application\nHidden=true\nExec=x\n", false},
        {"[Desktop Entry]\nHidden = true\r\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"# Hidden=true\n[Desktop Entry]\nExec=x\n[Desktop Action off]\nHidden=true\n", true},
    };
    for (const auto& [text, exists] : cases) {
        WriteBytes(entry(), text);
        EXPECT_EQ(platform::autostartValueExists(), exists) << text;
        EXPECT_EQ(ReadBytes(entry()), text) << "the look never rewrites the entry";
    }
}

TEST_F(AutostartTest, ProgramFolderWithSpacesAndShellCharactersIsQuoted)
{
    const std::vector<std::string> paths = {
        "/home/Иван Петров/Мои программы/Saldomon",
        "/opt/a b\"c`d$HOME\\e%f 100%/Saldomon",
    };
    for (const std::string& path : paths) {
        platform::addAutostartValue(U(path));
        const auto keys = ReadEntry(entry());
        EXPECT_EQ(keys.at("Type"), "Application");
        EXPECT_EQ(keys.at("Name"), "Saldomon");
        // After ReadEntry undoes the string escapes, splitting Exec as a launcher does must give
        // back the path as a single argument.
        EXPECT_EQ(ExecArguments(keys.at("Exec")), std::vector<std::string>{path}) << keys.at("Exec");
    }
}

TEST_F(AutostartTest, FirstAbsoluteFolderOfTheListIsUsed)
{
    TempDir other;
    // The list is a relative folder, an empty entry, the test folder with a trailing slash, then
    // another: the first two are skipped, the slash changes nothing, and the later folder is never
    // touched.
    SetConfigDirs("relative/dir::" + config.path() + "/:" + other.path());
    platform::addAutostartValue(u"/opt/Saldomon");
    EXPECT_TRUE(Exists(entry()));
    EXPECT_FALSE(Exists(other.file("autostart")));
}

TEST_F(AutostartTest, FolderThatCannotBeWrittenFailsAndWritesNothing)
{
    // Read-only bind mount of the configuration folder: root ignores file permissions.
    struct Case {
        const char* name;
        bool autostartFolderExists;
    };
    for (const Case& c : {Case{"autostart folder read-only", true}, Case{"autostart folder missing", false}}) {
        SCOPED_TRACE(c.name);
        TempDir fresh;
        // Only the fresh folder is listed, replacing the fixture's list for this case.
        SetConfigDirs(fresh.path());
        if (c.autostartFolderExists) {
            ASSERT_TRUE(std::filesystem::create_directories(fresh.file("autostart")));
        }
        // GTEST_SKIP returns from the whole test, so a skip in the first case skips the second
        // too.
        MAKE_READ_ONLY_OR_SKIP(readOnly, fresh.path());

        try {
            platform::addAutostartValue(u"/opt/Saldomon");
            ADD_FAILURE() << "the add did not fail";
        } catch (const platform::AutostartError& error) {
            EXPECT_STREQ(error.what(), "Failed to set data for 'Saldomon'");
        }
        EXPECT_FALSE(platform::autostartValueExists());
        EXPECT_FALSE(Exists(fresh.file("autostart/Saldomon.desktop")));
        // A refused write leaves no file at all in an autostart folder that already existed.
        if (c.autostartFolderExists) {
            EXPECT_EQ(FolderEntries(fresh.file("autostart")), std::vector<std::string>{});
        }
        EXPECT_NO_THROW(platform::removeAutostartValue()) << "removing reports nothing";
    }
}

// ---------------------------------------------------------------- the check box's work

TEST_F(AutostartTest, CheckingAndUncheckingTheBox)
{
    // The machine's list is the fresh configuration folder, so the box starts unchecked.
    EXPECT_FALSE(settings::autostartEnabled());
    bool cleared = false;
    // The folder has a space and non-ASCII letters, and the file name given is not the one the
    // entry will start.
    const settings::AutostartTarget target = settings::ProgramFiles::beside(u"/opt/Мой Saldomon/SALDOMON.bin").autostartTarget();
    // The callback clears the box's mark; a successful add must not call it.
    settings::applyAutostartChoice(true, target, [&] { cleared = true; });
    EXPECT_FALSE(cleared);
    EXPECT_TRUE(settings::autostartEnabled());
    EXPECT_EQ(ExecArguments(ReadEntry(entry()).at("Exec")),
              std::vector<std::string>{"/opt/Мой Saldomon/Saldomon"})
        << "the fixed file name in the program's folder";

    settings::applyAutostartChoice(false, target, [&] { cleared = true; });
    EXPECT_FALSE(cleared);
    EXPECT_FALSE(settings::autostartEnabled());
    // An empty callback would throw if called, so passing shows that no call is made when there is
    // nothing to remove.
    EXPECT_NO_THROW(settings::applyAutostartChoice(false, target, {})) << "unchecking again reports nothing";

    settings::applyAutostartChoice(true, settings::ProgramFiles::beside(u"/opt/saldomon/Saldomon").autostartTarget(), {});
    EXPECT_EQ(ExecArguments(ReadEntry(entry()).at("Exec")), std::vector<std::string>{"/opt/saldomon/Saldomon"})
        << "overwritten by the next add";
}

// The installed program's box: the user's own list, starting the running executable;
// the machine's list is not touched.
TEST_F(AutostartTest, TheInstalledProgramUsesTheUsersList)
{
    TempDir userConfig;
    // The user's list in a folder of its own, with no fallback list.
    const settings::AutostartTarget target{platform::AutostartList{.user = true, .userFolder = U(userConfig.file("autostart"))},
                                 u"/usr/bin/saldomon", {}};
    settings::applyAutostartChoice(true, target, {});
    EXPECT_TRUE(settings::autostartEnabled(target.list));
    EXPECT_FALSE(settings::autostartEnabled()) << "the machine's list";
    // The machine's autostart folder is not even created.
    EXPECT_FALSE(std::filesystem::exists(folder()));
    EXPECT_EQ(ExecArguments(ReadEntry(userConfig.file("autostart/Saldomon.desktop")).at("Exec")),
              std::vector<std::string>{"/usr/bin/saldomon"});
    settings::applyAutostartChoice(false, target, {});
    EXPECT_FALSE(settings::autostartEnabled(target.list));
    EXPECT_FALSE(std::filesystem::exists(userConfig.file("autostart/Saldomon.desktop")));
}

TEST_F(AutostartTest, FailedAddClearsTheMarkAndRaises)
{
    // Read-only bind mount of the configuration folder: root ignores file permissions.
    MAKE_READ_ONLY_OR_SKIP(readOnly, config.path());
    bool cleared = false;
    try {
        settings::applyAutostartChoice(true, settings::ProgramFiles::beside(u"/opt/saldomon/Saldomon").autostartTarget(),
                             [&] { cleared = true; });
        ADD_FAILURE() << "the add did not fail";
    } catch (const platform::AutostartError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Saldomon'");
    }
    EXPECT_TRUE(cleared) << "the box must not claim an entry that does not exist";
    EXPECT_FALSE(settings::autostartEnabled());
}

} // namespace
