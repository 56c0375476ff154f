#pragma once
// Path texts of the settings: a name in a folder, a path in full. Only the texts are
// worked on; nothing is looked up on the disk but the current folder of a relative path.

#include <string>

namespace settings {

// name inside folder: "/opt/saldomon/" or "/opt/saldomon" with "settings.ini" gives
// "/opt/saldomon/settings.ini"; an empty folder gives name itself.
std::u16string pathInFolder(const std::u16string& folder, const std::u16string& name);

// The path made absolute against the current folder, without "." and ".." parts or doubled
// separators, in the system's separators. The path as it is when the current folder is
// unknown.
std::u16string absoluteCleanPath(const std::u16string& path);

// The folder of a file's path with its trailing separator, as the program's folder is
// kept ("/opt/saldomon/Saldomon" -> "/opt/saldomon/").
std::u16string folderOf(const std::u16string& path);

// The absolute folder that holds path.
std::u16string absoluteFolderOf(const std::u16string& path);

// The system's spelling of a path ("\" for "/" on Windows).
std::u16string nativePath(const std::u16string& path);

} // namespace settings
