#pragma once
// A made-up machine for the choice of the program's folders: its convention, which files
// exist (with what text), which folders this user may not write, the environment, the home
// folder and the known folders of the profile.

#include "platform/FolderFacts.h"

#include <map>
#include <set>
#include <string>

class FakeFolderFacts : public platform::FolderFacts {
public:
    platform::UserFolderConvention folderConvention = platform::UserFolderConvention::Xdg;
    std::set<std::u16string> files;
    std::map<std::u16string, std::string> fileTexts; // files with a text of their own
    std::set<std::u16string> deniedFolders;
    std::map<std::string, std::u16string> variables;
    std::u16string home;
    std::map<platform::KnownFolder, std::u16string> knownFolders;

    platform::UserFolderConvention convention() const override { return folderConvention; }
    bool fileExists(const std::u16string& path) const override
    {
        return files.count(path) != 0 || fileTexts.count(path) != 0;
    }
    std::optional<std::string> smallFileText(const std::u16string& path) const override
    {
        if (const auto found = fileTexts.find(path); found != fileTexts.end())
            return found->second;
        return files.count(path) ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    bool writingDenied(const std::u16string& folder) const override { return deniedFolders.count(folder) != 0; }
    std::u16string environment(std::string_view name) const override
    {
        const auto found = variables.find(std::string(name));
        return found == variables.end() ? std::u16string() : found->second;
    }
    std::u16string homeFolder() const override { return home; }
    std::u16string knownFolder(platform::KnownFolder which) const override
    {
        const auto found = knownFolders.find(which);
        return found == knownFolders.end() ? std::u16string() : found->second;
    }
};
