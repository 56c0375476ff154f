#pragma once
// Private-profile style access to an INI file: every read opens the file, every write
// rewrites it whole through a temporary file in the same folder, so a failed write
// leaves the old file intact. Sections and keys match case-insensitively (Cyrillic
// included); every line the program does not touch is kept as it stands, comments
// included.
//
// Encodings: a file starting with the UTF-16 LE byte-order mark is read and written as
// UTF-16 LE; any other file in the system's 8-bit code page (UTF-8 on Linux, the ANSI
// code page on Windows), except that a file which is valid UTF-8 and not plain ASCII is
// taken to be UTF-8, and one which is not valid UTF-8 to be Windows-1251, and written
// back so. New files are written in the 8-bit code page (UTF-16 LE on a Windows whose
// code page has no Cyrillic) with CR LF line ends. Existing files keep their line ends.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Raised when the file cannot be written; the message is "Unable to write to " + the
// file's absolute path (UTF-8).
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One change of a batch: writes value under section/key, or deletes the key when value
// holds nothing; with wholeSection, deletes every section of that name, its header, keys
// and comments (key and value are not looked at).
struct IniEdit {
    std::u16string section;
    std::u16string key;
    std::optional<std::u16string> value;
    bool wholeSection = false;
};

class IniFile {
public:
    explicit IniFile(std::u16string path);

    const std::u16string& path() const { return m_path; }

    // The value trimmed of surrounding spaces and cut to 2047 characters, or fallback.
    std::u16string readString(std::u16string_view section, std::u16string_view key,
                              std::u16string_view fallback = {}) const;
    // Decimal, or hexadecimal after "$" or "0x"/"0X"; anything else gives fallback.
    std::int32_t readInteger(std::u16string_view section, std::u16string_view key, std::int32_t fallback) const;
    bool hasKey(std::u16string_view section, std::u16string_view key) const;
    // The names of the file's sections in their order, each once (as first spelled).
    std::vector<std::u16string> sectionNames() const;

    // Creates file, section and key as needed; replaces the value in place otherwise.
    void writeString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    void writeInteger(std::u16string_view section, std::u16string_view key, std::int32_t value);
    // Removes the key if present; a missing file, section or key changes nothing.
    void deleteKey(std::u16string_view section, std::u16string_view key);

    // Applies the edits in order and stores the result in one atomic write, so the file
    // holds either all of them or none. Nothing is written when the batch only deletes
    // keys that are not there. Raises IniWriteError like the single writes.
    void apply(const std::vector<IniEdit>& edits);

private:
    std::u16string m_path;
};

// The whole number a private-profile value stands for: optional sign, then decimal
// digits within the signed 32-bit range, or hexadecimal digits after "$" or "0x"/"0X"
// up to FFFFFFFF, taken as the 32-bit pattern (so "$FFFFFFFF" is -1). Nothing else, not
// even a space, is accepted.
std::optional<std::int32_t> parseIniInteger(std::u16string_view text);

} // namespace settings
