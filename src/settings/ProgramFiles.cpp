#include "settings/ProgramFiles.h"

#include "platform/Files.h"
#include "platform/FolderFacts.h"
#include "platform/Paths.h"
#include "settings/PathNames.h"
#include "text/Text.h"

namespace {

const std::u16string kFolderName = u"saldomon";
const std::u16string kPortableMark = u".portable";
// Folders a package installs programs into: the program must not write beside itself there,
// even as root.
const std::u16string kSystemPrefix = u"/usr/";

std::u16string withSeparator(std::u16string folder)
{
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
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
    if (!installed())
        return {platform::AutostartList{}, nativePath(programFolder + platform::executableName())};
    return {platform::AutostartList{.user = true, .userFolder = userConfigFolder + u"autostart"}, executablePath};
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
    const std::u16string& folder = files.programFolder;
    if (!facts.hasUserFolders()) {
        files.reason = "the system keeps a program's files beside it";
        return files;
    }
    if (facts.fileExists(folder + kPortableMark)) {
        files.reason = "a .portable file beside the program";
        return files;
    }
    const bool underSystemPrefix = folder.starts_with(kSystemPrefix);
    if (!underSystemPrefix && !facts.writingDenied(folder)) {
        files.reason = "the program's folder is writable";
        return files;
    }

    const std::u16string config = baseFolder(facts, "XDG_CONFIG_HOME", u".config");
    const std::u16string state = baseFolder(facts, "XDG_STATE_HOME", u".local/state");
    if (config.empty() || state.empty()) {
        // Nowhere else to go: beside the program, where writing may well fail, and say so.
        files.reason = "no home folder and no XDG folders to install the user's files into";
        return files;
    }
    files.mode = ProgramFiles::Mode::Installed;
    files.userConfigFolder = config;
    files.settingsFolder = config + kFolderName + u"/";
    files.stateFolder = state + kFolderName + u"/";
    files.reason = underSystemPrefix ? "the program lies under /usr" : "the program's folder is not writable";
    return files;
}
