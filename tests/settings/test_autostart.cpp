// The autostart entry as a desktop entry file in $XDG_CONFIG_DIRS/autostart, pointed at a
// test folder, and the check box's work around it.

#include "SettingsTestSupport.h"
#include "platform/Autostart.h"
#include "settings/AutostartChoice.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AutostartTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        // Only the first folder of the list is the machine-wide one the program uses.
        qputenv("XDG_CONFIG_DIRS", (config.path() + ":/etc/xdg").toUtf8());
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_DIRS"); }

    QString folder() const { return config.filePath("autostart"); }
    QString entry() const { return config.filePath("autostart/Saldomon.desktop"); }

    QTemporaryDir config;
};

// The keys of the [Desktop Entry] group, with the string escapes of the format undone.
std::map<std::string, std::string> ReadEntry(const QString& path)
{
    std::map<std::string, std::string> keys;
    bool mainGroup = false;
    for (const QByteArray& rawLine : ReadBytes(path).split('\n')) {
        const std::string line = rawLine.toStdString();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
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
    bool inQuotes = false, started = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        const char next = i + 1 < exec.size() ? exec[i + 1] : '\0';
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
            inQuotes = started = true;
        } else if (c == ' ') {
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
    EXPECT_FALSE(platform::AutostartValueExists());
    platform::AddAutostartValue("/opt/saldomon/Saldomon");
    EXPECT_TRUE(platform::AutostartValueExists());
    EXPECT_EQ(ReadBytes(entry()),
              "[Desktop Entry]\nType=Application\nName=Saldomon\nExec=\"/opt/saldomon/Saldomon\"\n");
    EXPECT_EQ(QFile::permissions(entry()) & (QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_TRUE(QFile::permissions(entry()) & QFile::ReadOther) << "the list is read by every user";

    platform::AddAutostartValue("/other/Saldomon"); // overwrites
    EXPECT_EQ(ReadEntry(entry())["Exec"], "\"/other/Saldomon\"");

    platform::RemoveAutostartValue();
    EXPECT_FALSE(QFileInfo::exists(entry()));
    EXPECT_FALSE(platform::AutostartValueExists());
    EXPECT_EQ(QDir(folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{});
}

TEST_F(AutostartTest, RemoveWhenMissingCreatesTheFolderOnly)
{
    EXPECT_NO_THROW(platform::RemoveAutostartValue());
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_NO_THROW(platform::RemoveAutostartValue());
    EXPECT_FALSE(platform::AutostartValueExists());
}

TEST_F(AutostartTest, EntrySwitchedOffDoesNotCount)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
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
        EXPECT_EQ(platform::AutostartValueExists(), exists) << text;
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
        platform::AddAutostartValue(path);
        const auto keys = ReadEntry(entry());
        EXPECT_EQ(keys.at("Type"), "Application");
        EXPECT_EQ(keys.at("Name"), "Saldomon");
        EXPECT_EQ(ExecArguments(keys.at("Exec")), std::vector<std::string>{path}) << keys.at("Exec");
    }
}

TEST_F(AutostartTest, FirstAbsoluteFolderOfTheListIsUsed)
{
    QTemporaryDir other;
    qputenv("XDG_CONFIG_DIRS", ("relative/dir::" + config.path() + "/:" + other.path()).toUtf8());
    platform::AddAutostartValue("/opt/Saldomon");
    EXPECT_TRUE(QFileInfo::exists(entry()));
    EXPECT_FALSE(QFileInfo::exists(other.filePath("autostart")));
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
        QTemporaryDir fresh;
        qputenv("XDG_CONFIG_DIRS", fresh.path().toUtf8());
        if (c.autostartFolderExists) {
            ASSERT_TRUE(QDir().mkpath(fresh.filePath("autostart")));
        }
        MAKE_READ_ONLY_OR_SKIP(readOnly, fresh.path());

        try {
            platform::AddAutostartValue("/opt/Saldomon");
            ADD_FAILURE() << "the add did not fail";
        } catch (const platform::AutostartError& error) {
            EXPECT_STREQ(error.what(), "Failed to set data for 'Saldomon'");
        }
        EXPECT_FALSE(platform::AutostartValueExists());
        EXPECT_FALSE(QFileInfo::exists(fresh.filePath("autostart/Saldomon.desktop")));
        if (c.autostartFolderExists) {
            EXPECT_EQ(QDir(fresh.filePath("autostart")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                      QStringList{});
        }
        EXPECT_NO_THROW(platform::RemoveAutostartValue()) << "removing reports nothing";
    }
}

// ---------------------------------------------------------------- the check box's work

TEST_F(AutostartTest, CheckingAndUncheckingTheBox)
{
    EXPECT_FALSE(AutostartEnabled());
    bool cleared = false;
    ApplyAutostartChoice(true, "/opt/Мой Saldomon/", [&] { cleared = true; });
    EXPECT_FALSE(cleared);
    EXPECT_TRUE(AutostartEnabled());
    EXPECT_EQ(ExecArguments(ReadEntry(entry()).at("Exec")),
              std::vector<std::string>{"/opt/Мой Saldomon/Saldomon"})
        << "the fixed file name in the program's folder";

    ApplyAutostartChoice(false, "/opt/Мой Saldomon/", [&] { cleared = true; });
    EXPECT_FALSE(cleared);
    EXPECT_FALSE(AutostartEnabled());
    EXPECT_NO_THROW(ApplyAutostartChoice(false, "/opt/Мой Saldomon/", {})) << "unchecking again reports nothing";
}

TEST_F(AutostartTest, FailedAddClearsTheMarkAndRaises)
{
    // Read-only bind mount of the configuration folder: root ignores file permissions.
    MAKE_READ_ONLY_OR_SKIP(readOnly, config.path());
    bool cleared = false;
    try {
        ApplyAutostartChoice(true, "/opt/saldomon/", [&] { cleared = true; });
        ADD_FAILURE() << "the add did not fail";
    } catch (const platform::AutostartError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Saldomon'");
    }
    EXPECT_TRUE(cleared) << "the box must not claim an entry that does not exist";
    EXPECT_FALSE(AutostartEnabled());
}

} // namespace
