#include "settings/IniFile.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "settings/PathNames.h"
#include "text/Text.h"
#include "text/Windows1251.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace settings {

namespace {

constexpr std::size_t kMaxValueLength = 2047;
// Far beyond any settings file; a larger one is not read (and so not replaced).
constexpr std::uint64_t kMaxFileBytes = 64ull * 1024 * 1024;

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char16_t kByteOrderMark = 0xFEFF;

enum class TextEncoding {
    Utf8,        // the system's 8-bit code page on Linux
    Utf8WithBom, // as above, the byte-order mark kept
    Windows1251, // a file copied from a Cyrillic Windows system; that system's code page
    Utf16Le,     // starts with the UTF-16 LE byte-order mark
};

// The encoding of a new file and of one that holds nothing but ASCII: the system's 8-bit
// code page (UTF-8 on Linux, Windows-1251 on a Cyrillic Windows), so that the system's own
// private-profile routines read what the program writes. A Windows whose code page has no
// Cyrillic gets UTF-16 LE, which those routines read as well.
TextEncoding systemEncoding()
{
    const std::string_view name = platform::ansiCodePageName();
    if (name == "UTF-8")
        return TextEncoding::Utf8;
    if (name == "windows-1251")
        return TextEncoding::Windows1251;
    return TextEncoding::Utf16Le;
}

bool isAscii(std::string_view bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

struct Line {
    std::u16string text;
    std::u16string ending; // "\r\n", "\n", "\r", or empty for a last line without one
};

// The file as lines, with what is needed to write it back the way it came.
struct Document {
    TextEncoding encoding = systemEncoding();
    std::vector<Line> lines;
    std::u16string newline = u"\r\n"; // for lines the program adds
};

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut off by the end of the file.
bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// UTF-16 LE code units as they stand (unpaired surrogates included); an odd last byte
// is left out.
std::u16string decodeUtf16Le(std::string_view bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i])
                                        | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return text;
}

std::string encodeUtf16Le(std::u16string_view text)
{
    std::string bytes(kUtf16LeBom);
    bytes.reserve(2 + 2 * text.size());
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// A second byte-order mark right after the first one is dropped as well.
std::u16string withoutLeadingMark(std::u16string text)
{
    if (!text.empty() && text.front() == kByteOrderMark)
        text.erase(0, 1);
    return text;
}

std::vector<Line> splitLines(const std::u16string& text)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        const std::size_t endingLength = (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        lines.push_back({text.substr(start, i - start), text.substr(i, endingLength)});
        i += endingLength - 1;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back({text.substr(start), std::u16string()});
    return lines;
}

Document parse(std::string_view bytes)
{
    Document doc;
    std::u16string text;
    if (bytes.starts_with(kUtf16LeBom)) {
        doc.encoding = TextEncoding::Utf16Le;
        text = withoutLeadingMark(decodeUtf16Le(bytes.substr(2)));
    } else if (bytes.starts_with(kUtf8Bom) && isValidUtf8(bytes.substr(3))) {
        doc.encoding = TextEncoding::Utf8WithBom;
        text = withoutLeadingMark(text::fromUtf8(bytes.substr(3)));
    } else if (isValidUtf8(bytes)) {
        // Plain ASCII is the same in every code page: such a file takes the system's.
        doc.encoding = isAscii(bytes) ? systemEncoding() : TextEncoding::Utf8;
        text = text::fromUtf8(bytes);
    } else {
        // The whole file, a byte-order mark that turned out not to be one included.
        doc.encoding = TextEncoding::Windows1251;
        text = text::fromWindows1251(bytes);
    }
    doc.lines = splitLines(text);
    for (const Line& line : doc.lines) {
        if (!line.ending.empty()) {
            doc.newline = line.ending;
            break;
        }
    }
    return doc;
}

std::u16string joinLines(const Document& doc)
{
    std::u16string text;
    for (const Line& line : doc.lines)
        text += line.text + line.ending;
    return text;
}

std::string serialize(const Document& doc)
{
    const std::u16string text = joinLines(doc);
    switch (doc.encoding) {
    case TextEncoding::Utf16Le:
        return encodeUtf16Le(text);
    case TextEncoding::Utf8WithBom:
        return std::string(kUtf8Bom) + text::toUtf8(text);
    case TextEncoding::Windows1251:
        // A value with characters the code page lacks would be lost; UTF-16 LE keeps
        // them and is read by the Windows program as well.
        if (auto bytes = text::toWindows1251(text))
            return std::move(*bytes);
        return encodeUtf16Le(text);
    case TextEncoding::Utf8:
        break;
    }
    return text::toUtf8(text);
}

bool startsWith(std::u16string_view text, char16_t c) { return !text.empty() && text.front() == c; }

// The name of a section line "[name]", or nothing for any other line.
std::optional<std::u16string> sectionName(std::u16string_view line)
{
    const std::u16string trimmed = text::trimmed(line);
    if (!startsWith(trimmed, u'['))
        return std::nullopt;
    std::size_t close = trimmed.find(u']');
    if (close == std::u16string::npos)
        close = trimmed.size();
    return text::trimmed(std::u16string_view(trimmed).substr(1, close - 1));
}

bool isComment(std::u16string_view line)
{
    const std::u16string trimmed = text::trimmed(line);
    return startsWith(trimmed, u';') || startsWith(trimmed, u'#');
}

// The key of a "key=value" line, or nothing.
std::optional<std::u16string> keyName(std::u16string_view line)
{
    if (isComment(line) || sectionName(line))
        return std::nullopt;
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos)
        return std::nullopt;
    return text::trimmed(line.substr(0, equals));
}

std::u16string_view rawValue(std::u16string_view line)
{
    return line.substr(line.find(u'=') + 1);
}

bool sameName(std::u16string_view a, std::u16string_view b)
{
    return text::equalsIgnoringCase(a, b);
}

// Where a section's lines are: the header's index and one past its last line.
struct SectionRange {
    std::size_t header = 0;
    std::size_t end = 0;
    bool open = true;
};

std::vector<SectionRange> findSections(const Document& doc, std::u16string_view section)
{
    std::vector<SectionRange> ranges;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const auto name = sectionName(doc.lines[i].text);
        if (!name)
            continue;
        if (!ranges.empty() && ranges.back().open) {
            ranges.back().end = i;
            ranges.back().open = false;
        }
        if (sameName(*name, section))
            ranges.push_back({i, 0, true});
    }
    if (!ranges.empty() && ranges.back().open) {
        ranges.back().end = doc.lines.size();
        ranges.back().open = false;
    }
    return ranges;
}

// The line of the key in the first section of that name, as the system's private-profile
// routines look it up; nothing when there is none.
std::optional<std::size_t> findKey(const Document& doc, std::u16string_view section, std::u16string_view key)
{
    const std::vector<SectionRange> sections = findSections(doc, section);
    if (sections.empty())
        return std::nullopt;
    for (std::size_t i = sections.front().header + 1; i < sections.front().end; ++i) {
        const auto name = keyName(doc.lines[i].text);
        if (name && sameName(*name, key))
            return i;
    }
    return std::nullopt;
}

// A value is one line; line breaks in it would make new lines of the file.
std::u16string oneLine(std::u16string_view value)
{
    std::u16string line = text::replaceAll(value, u"\r\n", u" ");
    for (char16_t& c : line) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return line;
}

// A line ending in a lone CR followed by an empty line ending in LF would be read back as
// one line ending in CR LF: the empty line would be lost. Edits never leave such a pair.
bool wouldMerge(const Line& first, const Line& second)
{
    return first.ending == u"\r" && second.text.empty() && second.ending.starts_with(u'\n');
}

void insertLine(Document& doc, std::size_t at, const std::u16string& text)
{
    if (at > 0 && doc.lines[at - 1].ending.empty())
        doc.lines[at - 1].ending = doc.newline;
    Line added{text, doc.newline};
    // The new line, not its neighbours, takes CR LF where its usual end would merge.
    if ((at < doc.lines.size() && wouldMerge(added, doc.lines[at])) || (at > 0 && wouldMerge(doc.lines[at - 1], added)))
        added.ending = u"\r\n";
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
}

void eraseLine(Document& doc, std::size_t at)
{
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(at));
    // The lines that meet now must stay two.
    if (at > 0 && at < doc.lines.size() && wouldMerge(doc.lines[at - 1], doc.lines[at]))
        doc.lines[at - 1].ending = u"\r\n";
}

void setValue(Document& doc, std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    const std::u16string single = oneLine(value);
    if (const auto existing = findKey(doc, section, key)) {
        Line& line = doc.lines[*existing];
        line.text = text::trimmed(std::u16string_view(line.text).substr(0, line.text.find(u'='))) + u'=' + single;
        return;
    }
    const std::u16string keyLine = std::u16string(key) + u'=' + single;
    const std::vector<SectionRange> sections = findSections(doc, section);
    if (!sections.empty()) {
        // After the section's last key, so that comments and blank lines before the next
        // section stay where they are.
        std::size_t at = sections.front().header + 1;
        for (std::size_t i = at; i < sections.front().end; ++i) {
            if (keyName(doc.lines[i].text))
                at = i + 1;
        }
        insertLine(doc, at, keyLine);
        return;
    }
    if (!doc.lines.empty() && !text::trimmed(doc.lines.back().text).empty())
        insertLine(doc, doc.lines.size(), std::u16string());
    insertLine(doc, doc.lines.size(), u'[' + std::u16string(section) + u']');
    insertLine(doc, doc.lines.size(), keyLine);
}

// Removes the key from every section of that name, so that no copy of its value is left
// in the file. True when a line went.
bool removeKey(Document& doc, std::u16string_view section, std::u16string_view key)
{
    bool removed = false;
    const std::vector<SectionRange> sections = findSections(doc, section);
    for (auto range = sections.crbegin(); range != sections.crend(); ++range) {
        for (std::size_t i = range->end - 1; i > range->header; --i) {
            const auto name = keyName(doc.lines[i].text);
            if (name && sameName(*name, key)) {
                eraseLine(doc, i);
                removed = true;
            }
        }
    }
    return removed;
}

// Removes every section of that name, header and lines. True when a line went.
bool removeSection(Document& doc, std::u16string_view section)
{
    const std::vector<SectionRange> sections = findSections(doc, section);
    for (auto range = sections.crbegin(); range != sections.crend(); ++range) {
        for (std::size_t i = range->end; i > range->header; --i)
            eraseLine(doc, i - 1);
    }
    return !sections.empty();
}

// path is absolute already.
[[noreturn]] void failWrite(const std::u16string& path, const std::string& reason)
{
    const std::string message = "Unable to write to " + text::toUtf8(path);
    platform::LogError("settings file: " + message + ": " + reason);
    throw IniWriteError(message);
}

std::filesystem::path systemPath(const std::u16string& path)
{
    const std::string utf8 = text::toUtf8(path);
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// What stands under the file's name itself (a link is not followed).
enum class NameKind { Missing, File, Link, Other };

NameKind nameKind(const std::u16string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(systemPath(path), error);
    if (error || !std::filesystem::exists(status))
        return NameKind::Missing;
    if (std::filesystem::is_symlink(status))
        return NameKind::Link;
    return std::filesystem::is_regular_file(status) ? NameKind::File : NameKind::Other;
}

// Whether this user may change the file itself, as the system's private-profile routines
// would have to: opened for writing (nothing created, nothing cut, nothing written). Asked
// of a plain file only: a link, a folder, a device or a pipe is never opened here.
bool mayWriteExistingFile(const std::u16string& path)
{
    std::fstream file(systemPath(path), std::ios::in | std::ios::out | std::ios::binary);
    return file.is_open();
}

// The file's contents; nothing when it does not exist or cannot be read (the reason of
// the latter logged).
std::optional<std::string> readBytes(const std::u16string& path)
{
    std::string error;
    auto bytes = platform::ReadFileBytes(path, kMaxFileBytes, &error);
    if (!bytes && platform::FileExists(path))
        platform::LogWarning("settings file: " + error);
    return bytes;
}

Document load(const std::u16string& path)
{
    const auto bytes = readBytes(path);
    return bytes ? parse(*bytes) : Document{};
}

void store(const std::u16string& path, const Document& doc)
{
    platform::WriteOptions options;
    // The new file gets the old one's permissions (and owner, where allowed), so that a
    // run under another account (root) does not take the file away from its user.
    options.keepExistingMode = true;
    options.syncToDisk = true;
    switch (nameKind(path)) {
    case NameKind::Missing:
        break;
    case NameKind::File:
        // The folder must take a new file and the existing file must itself be writable:
        // a read-only settings file is refused, not replaced behind its back.
        if (!mayWriteExistingFile(path))
            failWrite(path, "the file cannot be opened for writing");
        break;
    case NameKind::Link:
        // A symbolic link is replaced by a file of the program's own and its target left as
        // it is. The lines read through it came from elsewhere: the new file is for the
        // user alone.
        platform::LogWarning("settings file: " + text::toUtf8(path)
                             + " is a symbolic link; it is replaced by a file, its target left unchanged");
        options.mode = 0600;
        break;
    case NameKind::Other:
        failWrite(path, "not a regular file");
    }
    std::string error;
    if (!platform::WriteFileWhole(path, serialize(doc), options, &error))
        failWrite(path, error);
}

} // namespace

std::optional<std::int32_t> parseIniInteger(std::u16string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (text.substr(i, 1) == u"$") {
        base = 16;
        i += 1;
    } else if (text.substr(i, 2) == u"0x" || text.substr(i, 2) == u"0X") {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;

    std::uint64_t magnitude = 0;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    // Hexadecimal digits give the 32-bit pattern; the sign then negates it.
    std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
    if (negative)
        pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
}

IniFile::IniFile(std::u16string path)
    : m_path(std::move(path))
{
}

std::u16string IniFile::readString(std::u16string_view section, std::u16string_view key,
                                   std::u16string_view fallback) const
{
    const Document doc = load(m_path);
    const auto line = findKey(doc, section, key);
    if (!line)
        return std::u16string(fallback);
    return text::trimmed(rawValue(doc.lines[*line].text)).substr(0, kMaxValueLength);
}

std::int32_t IniFile::readInteger(std::u16string_view section, std::u16string_view key, std::int32_t fallback) const
{
    return parseIniInteger(readString(section, key)).value_or(fallback);
}

bool IniFile::hasKey(std::u16string_view section, std::u16string_view key) const
{
    return findKey(load(m_path), section, key).has_value();
}

std::vector<std::u16string> IniFile::sectionNames() const
{
    std::vector<std::u16string> names;
    for (const Line& line : load(m_path).lines) {
        const auto name = sectionName(line.text);
        if (!name)
            continue;
        const bool seen = std::any_of(names.begin(), names.end(),
                                      [&](const std::u16string& known) { return sameName(known, *name); });
        if (!seen)
            names.push_back(*name);
    }
    return names;
}

void IniFile::writeString(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    apply({{std::u16string(section), std::u16string(key), std::u16string(value)}});
}

void IniFile::writeInteger(std::u16string_view section, std::u16string_view key, std::int32_t value)
{
    writeString(section, key, text::number(value));
}

void IniFile::deleteKey(std::u16string_view section, std::u16string_view key)
{
    apply({{std::u16string(section), std::u16string(key), std::nullopt}});
}

void IniFile::apply(const std::vector<IniEdit>& edits)
{
    // The file named in full, as the error names it.
    const std::u16string path = absoluteCleanPath(m_path);
    std::string error;
    const auto bytes = platform::ReadFileBytes(path, kMaxFileBytes, &error);
    // A file that is there but cannot be read is not replaced: its other lines would be lost.
    if (!bytes && platform::FileExists(path))
        failWrite(path, error);

    Document doc = bytes ? parse(*bytes) : Document{};
    bool changed = false;
    bool writes = false;
    for (const IniEdit& edit : edits) {
        if (edit.wholeSection) {
            changed = removeSection(doc, edit.section) || changed;
        } else if (edit.value) {
            setValue(doc, edit.section, edit.key, *edit.value);
            writes = true;
        } else {
            changed = removeKey(doc, edit.section, edit.key) || changed;
        }
    }
    // Like the system's routines, a write always goes to the file (and so fails on a
    // read-only one) even when the value is unchanged; deleting what is not there does not.
    if (!writes && !changed)
        return;
    store(path, doc);
}

} // namespace settings
