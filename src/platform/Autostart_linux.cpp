// The machine-wide autostart list on Linux: desktop entries in the first folder of
// $XDG_CONFIG_DIRS + "/autostart", as the XDG autostart convention has it.

#include "platform/Autostart.h"

#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const char* const EntryFileName = "Saldomon.desktop";
const char* const FailureText = "Failed to set data for 'Saldomon'";

// The first absolute folder of $XDG_CONFIG_DIRS (relative ones are invalid there), or
// /etc/xdg when there is none.
std::string ConfigFolder()
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs ? dirs : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry.front() == '/') {
            while (entry.size() > 1 && entry.back() == '/')
                entry.pop_back();
            return entry;
        }
        start = end + 1;
    }
    return "/etc/xdg";
}

std::string AutostartFolder()
{
    return ConfigFolder() + "/autostart";
}

std::string EntryPath()
{
    return AutostartFolder() + "/" + EntryFileName;
}

// Creates the folder and any missing parents; true when it is there afterwards.
bool MakeFolders(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// One argument of an Exec line: in double quotes with ", `, $ and \ escaped by a
// backslash, then "%" doubled (field codes) and the string escapes of the file format
// applied, which double every backslash again.
std::string ExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';

    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '%': value += "%%"; break;
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c; break;
        }
    }
    return value;
}

std::string EntryText(const std::string& programPath)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Saldomon\n"
           "Exec=" + ExecArgument(programPath) + "\n";
}

std::string Trim(const std::string& text)
{
    const char* const spaces = " \t\r";
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

} // namespace

bool AutostartValueExists()
{
    std::ifstream file(EntryPath());
    if (!file)
        return false;
    // Only the keys of the main group count; a later group may use the same names.
    bool inMainGroup = false;
    std::string line;
    while (std::getline(file, line)) {
        line = Trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    return !file.bad();
}

void AddAutostartValue(const std::string& programPath)
{
    const std::string folder = AutostartFolder();
    // Through a temporary file beside it, so that a reader never sees half an entry.
    if (!MakeFolders(folder) || ReplaceFile(EntryPath(), EntryText(programPath), 0644, /*syncToDisk=*/true) != 0)
        throw AutostartError(FailureText);
}

void RemoveAutostartValue()
{
    // Like the run key, the list's folder is created when it is missing; whether that or
    // the removal works is not reported.
    MakeFolders(AutostartFolder());
    ::unlink(EntryPath().c_str());
}

} // namespace platform
