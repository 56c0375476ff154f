#pragma once
// A made-up machine for the choice of the program's folders: which files exist, which
// folders this user may not write, the environment and the home folder.

#include "platform/FolderFacts.h"

#include <map>
#include <set>
#include <string>

class FakeFolderFacts : public platform::FolderFacts {
public:
    bool userFolders = true;
    std::set<std::u16string> files;
    std::set<std::u16string> deniedFolders;
    std::map<std::string, std::u16string> variables;
    std::u16string home;

    bool hasUserFolders() const override { return userFolders; }
    bool fileExists(const std::u16string& path) const override { return files.count(path) != 0; }
    bool writingDenied(const std::u16string& folder) const override { return deniedFolders.count(folder) != 0; }
    std::u16string environment(std::string_view name) const override
    {
        const auto found = variables.find(std::string(name));
        return found == variables.end() ? std::u16string() : found->second;
    }
    std::u16string homeFolder() const override { return home; }
};
