// The autostart lists on Linux, as the XDG autostart convention has them: desktop entries
// in the first folder of $XDG_CONFIG_DIRS + "/autostart" (the machine's), or in the user's
// $XDG_CONFIG_HOME/autostart.

#include "platform/Autostart.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "text/Text.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace platform {
namespace {

const char* const kEntryFileName = "Saldomon.desktop";
const char* const kFailureText = "Failed to set data for 'Saldomon'";

// The first absolute folder of $XDG_CONFIG_DIRS (relative ones are invalid there), or
// /etc/xdg when there is none.
std::string configFolder()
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

std::string autostartFolder(const AutostartList& list)
{
    if (!list.user)
        return configFolder() + "/autostart";
    std::string folder = text::toUtf8(list.userFolder);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string entryPath(const AutostartList& list)
{
    return autostartFolder(list) + "/" + kEntryFileName;
}

// One argument of an Exec line: in double quotes with ", `, $ and \ escaped by a
// backslash, then "%" doubled (field codes) and the string escapes of the file format
// applied, which double every backslash again.
std::string execArgument(const std::string& argument)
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

std::string entryText(const std::string& programPath)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Saldomon\n"
           "Exec=" + execArgument(programPath) + "\n";
}

std::string trim(const std::string& text)
{
    const char* const spaces = " \t\r";
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

} // namespace

bool autostartValueExists(const AutostartList& list)
{
    std::ifstream file(entryPath(list));
    if (!file)
        return false;
    // Only the keys of the main group count; a later group may use the same names.
    bool inMainGroup = false;
    std::string line;
    while (std::getline(file, line)) {
        line = trim(line);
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
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    return !file.bad();
}

void addAutostartValue(const std::u16string& programPath, const AutostartList& list)
{
    std::string error;
    // Through a temporary file beside it, so that a reader never sees half an entry.
    WriteOptions options;
    options.mode = 0644;
    options.syncToDisk = true;
    if (!MakeFolders(text::fromUtf8(autostartFolder(list)), 0755, &error)
        || !WriteFileWhole(text::fromUtf8(entryPath(list)), entryText(text::toUtf8(programPath)), options, &error)) {
        LogWarning("autostart entry: " + error);
        throw AutostartError(kFailureText);
    }
}

void removeAutostartValue(const AutostartList& list)
{
    // Like the run key, the list's folder is created when it is missing; whether that or
    // the removal works is not reported to the user, only logged.
    std::string error;
    if (!MakeFolders(text::fromUtf8(autostartFolder(list)), 0755, &error))
        LogWarning("autostart folder: " + error);
    if (!RemoveFile(text::fromUtf8(entryPath(list))))
        LogWarning("autostart entry: cannot remove " + entryPath(list));
}

} // namespace platform
