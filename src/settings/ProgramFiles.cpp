#include "settings/ProgramFiles.h"

#include "platform/Files.h"
#include "platform/FolderFacts.h"
#include "platform/Paths.h"
#include "settings/PathNames.h"
#include "text/Text.h"

namespace settings {

namespace {

const std::u16string kXdgFolderName = u"saldomon";
const std::u16string kWindowsFolderName = u"Saldomon";
const std::u16string kPortableMark = u".portable";
// Folders a package installs programs into: the program must not write beside itself there,
// even as root.
const std::u16string kSystemPrefix = u"/usr/";
// The longest marker the installer writes, with room to spare.
constexpr std::size_t kLongestMarker = 256;

char16_t separator()
{
    return nativePath(u"/").front();
}

std::u16string withSeparator(std::u16string folder, char16_t mark = u'/')
{
    if (folder.empty() || folder.back() != mark)
        folder += mark;
    return folder;
}

// An XDG base directory: the variable when it holds an absolute path (a relative one is
// invalid and ignored), else home + the default; empty when neither is known.
std::u16string baseFolder(const platform::FolderFacts& facts, std::string_view variable,
                          std::u16string_view homeDefault)
{
    const std::u16string value = facts.environment(variable);
    if (!value.empty() && value.front() == u'/')
        return withSeparator(value);
    const std::u16string home = facts.homeFolder();
    if (home.empty() || home.front() != u'/')
        return {};
    return withSeparator(withSeparator(home) + std::u16string(homeDefault));
}

// The marker's one line: the install's scope, trimmed; "user" when the line says nothing.
std::string installScopeOf(const std::optional<std::string>& marker)
{
    std::string line = marker.value_or(std::string());
    line = line.substr(0, line.find_first_of("\r\n"));
    const std::size_t first = line.find_first_not_of(" \t\xEF\xBB\xBF");
    if (first == std::string::npos)
        return "user";
    line = line.substr(first, std::min<std::size_t>(line.find_last_not_of(" \t") + 1 - first, 32));
    return line;
}

const char* reasonWords(ProgramFiles::Reason why, platform::UserFolderConvention convention)
{
    switch (why) {
    case ProgramFiles::Reason::NoUserFolders: return "the system keeps a program's files beside it";
    case ProgramFiles::Reason::PortableMark: return "a .portable file beside the program";
    case ProgramFiles::Reason::FolderWritable: return "the program's folder is writable";
    case ProgramFiles::Reason::UnderUsr: return "the program lies under /usr";
    case ProgramFiles::Reason::FolderNotWritable: return "the program's folder is not writable";
    case ProgramFiles::Reason::InstallerMark: return "the installer's installed.txt beside the program";
    case ProgramFiles::Reason::NowhereToInstallTo:
        return convention == platform::UserFolderConvention::Xdg
            ? "no home folder and no XDG folders to install the user's files into"
            : "no application data folders to install the user's files into";
    }
    return "";
}

void decide(ProgramFiles& files, ProgramFiles::Reason why)
{
    files.why = why;
    files.reason = reasonWords(why, files.convention);
}

// Linux: a package's program (under /usr) or one in a folder the user cannot write keeps
// the user's files in the XDG folders, and the package manager updates it.
void locateLinux(ProgramFiles& files, const platform::FolderFacts& facts)
{
    const std::u16string& folder = files.programFolder;
    const bool underSystemPrefix = folder.starts_with(kSystemPrefix);
    if (!underSystemPrefix && !facts.writingDenied(folder))
        return decide(files, ProgramFiles::Reason::FolderWritable);

    const std::u16string config = baseFolder(facts, "XDG_CONFIG_HOME", u".config");
    const std::u16string state = baseFolder(facts, "XDG_STATE_HOME", u".local/state");
    if (config.empty() || state.empty()) {
        // Nowhere else to go: beside the program, where writing may well fail, and say so.
        return decide(files, ProgramFiles::Reason::NowhereToInstallTo);
    }
    files.mode = ProgramFiles::Mode::Installed;
    files.updatesItself = false;
    files.userConfigFolder = config;
    files.settingsFolder = config + kXdgFolderName + u"/";
    files.stateFolder = state + kXdgFolderName + u"/";
    decide(files, underSystemPrefix ? ProgramFiles::Reason::UnderUsr : ProgramFiles::Reason::FolderNotWritable);
}

// Windows: the installer's program (its marker beside it) or one in a folder the user
// cannot write (Program Files) keeps the user's files in the profile's application data.
// Only a program in a folder of the user's own (a per-user install) replaces itself.
void locateWindows(ProgramFiles& files, const platform::FolderFacts& facts)
{
    const std::u16string& folder = files.programFolder;
    const std::u16string marker = folder + kInstallerMarkName;
    const bool marked = facts.fileExists(marker);
    const bool denied = facts.writingDenied(folder);
    if (!marked && !denied)
        return decide(files, ProgramFiles::Reason::FolderWritable);

    const std::u16string roaming = facts.knownFolder(platform::KnownFolder::RoamingAppData);
    const std::u16string local = facts.knownFolder(platform::KnownFolder::LocalAppData);
    if (roaming.empty() || local.empty())
        return decide(files, ProgramFiles::Reason::NowhereToInstallTo);
    const char16_t mark = separator();
    files.mode = ProgramFiles::Mode::Installed;
    files.userAutostartFallback = false;
    files.installScope = marked ? installScopeOf(facts.smallFileText(marker)) : std::string();
    // Replacing the executable needs its folder; a machine-wide install gets its updates
    // from the next installer.
    files.updatesItself = !denied && files.installScope != "machine";
    files.settingsFolder = withSeparator(withSeparator(roaming, mark) + kWindowsFolderName, mark);
    files.stateFolder = withSeparator(withSeparator(local, mark) + kWindowsFolderName, mark);
    decide(files, marked ? ProgramFiles::Reason::InstallerMark : ProgramFiles::Reason::FolderNotWritable);
    if (marked)
        files.reason += ", scope " + files.installScope;
}

} // namespace

ProgramFiles ProgramFiles::beside(const std::u16string& executablePath)
{
    ProgramFiles files;
    files.executablePath = executablePath;
    files.programFolder = folderOf(executablePath);
    files.settingsFolder = files.programFolder;
    files.stateFolder = files.programFolder;
    return files;
}

std::u16string ProgramFiles::settingsPath() const { return settingsFolder + u"settings.ini"; }
std::u16string ProgramFiles::logPath() const { return stateFolder + u"Saldomon.log"; }
std::u16string ProgramFiles::previousLogPath() const { return stateFolder + u"Saldomon.old.log"; }
std::u16string ProgramFiles::historyPath() const { return stateFolder + u"history.db"; }

AutostartTarget ProgramFiles::autostartTarget() const
{
    platform::AutostartList usersList;
    usersList.user = true;
    AutostartTarget target;
    if (!installed()) {
        target.programPath = nativePath(programFolder + platform::executableName());
        if (userAutostartFallback)
            target.fallback = usersList;
        return target;
    }
    if (!userConfigFolder.empty())
        usersList.userFolder = userConfigFolder + u"autostart";
    target.list = usersList;
    target.programPath = executablePath;
    return target;
}

bool ProgramFiles::makeFolders(std::string* error) const
{
    if (!installed())
        return true;
    for (const std::u16string* folder : {&settingsFolder, &stateFolder}) {
        if (!platform::MakeFolders(*folder, 0700, error))
            return false;
    }
    return true;
}

ProgramFiles locateProgramFiles(const std::u16string& executablePath, const platform::FolderFacts& facts)
{
    ProgramFiles files = ProgramFiles::beside(executablePath);
    const platform::UserFolderConvention convention = facts.convention();
    files.convention = convention;
    // Windows' folder mode: see ProgramFiles::autostartTarget.
    files.userAutostartFallback = convention == platform::UserFolderConvention::KnownFolders;
    if (convention == platform::UserFolderConvention::BesideTheProgram) {
        decide(files, ProgramFiles::Reason::NoUserFolders);
        return files;
    }
    if (facts.fileExists(files.programFolder + kPortableMark)) {
        decide(files, ProgramFiles::Reason::PortableMark);
        return files;
    }
    if (convention == platform::UserFolderConvention::Xdg)
        locateLinux(files, facts);
    else
        locateWindows(files, facts);
    return files;
}

} // namespace settings
