/*
 * Each helper turns the path texts into std::filesystem paths through UTF-8, does its work there
 * (joining, making absolute and normal, taking the parent, switching separators), and turns the
 * result back into text. Only absoluteCleanPath, and absoluteFolderOf through it, reads the
 * current folder.
 */
#include "settings/PathNames.h"

#include "text/Text.h"

#include <filesystem>
#include <system_error>

namespace settings {

namespace {

// UTF-8 in both directions, so that the conversion is the same on every system.
std::filesystem::path toPath(const std::u16string& text)
{
    const std::string utf8 = text::toUtf8(text);
    // Building the path from a u8string makes the bytes count as UTF-8 rather than the system's
    // narrow encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::u16string fromPath(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return text::fromUtf8(std::string(utf8.begin(), utf8.end()));
}

} // namespace

std::u16string pathInFolder(const std::u16string& folder, const std::u16string& name)
{
    if (folder.empty())
        return name;
    // The "/" operator adds a separator only when the folder has none, so "/opt/saldomon" and
    // "/opt/saldomon/" both give "/opt/saldomon/settings.ini".
    return fromPath(toPath(folder) / toPath(name));
}

std::u16string absoluteCleanPath(const std::u16string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(toPath(path), error);
    if (error)
        return path;
    // lexical_normal drops "." and ".." parts on the text alone: "/a/./b/../c" becomes "/a/c".
    return fromPath(absolute.lexically_normal().make_preferred());
}

std::u16string folderOf(const std::u16string& path)
{
    std::u16string folder = fromPath(toPath(path).parent_path());
    const std::u16string separator = nativePath(u"/");
    // A bare file name has an empty parent, so "Saldomon" gives just the separator.
    if (folder.empty() || folder.back() != separator.front())
        folder += separator;
    return folder;
}

std::u16string absoluteFolderOf(const std::u16string& path)
{
    // Unlike folderOf, the result has no trailing separator.
    return fromPath(toPath(absoluteCleanPath(path)).parent_path());
}

std::u16string nativePath(const std::u16string& path)
{
    return fromPath(toPath(path).make_preferred());
}

} // namespace settings
