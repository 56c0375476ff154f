// The folder facts of Windows: the program keeps its files beside it, wherever it runs,
// as it always has; the rest is not asked.

#include "platform/FolderFacts.h"

#include "platform/Files.h"

namespace platform {

bool SystemFolderFacts::hasUserFolders() const { return false; }

bool SystemFolderFacts::fileExists(const std::u16string& path) const { return FileExists(path); }

bool SystemFolderFacts::writingDenied(const std::u16string&) const { return false; }

std::u16string SystemFolderFacts::environment(std::string_view) const { return {}; }

std::u16string SystemFolderFacts::homeFolder() const { return {}; }

} // namespace platform
