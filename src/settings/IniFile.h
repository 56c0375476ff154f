#pragma once
// Private-profile style access to an INI file: every read opens the file, every write
// rewrites it whole through a temporary file in the same folder, so a failed write
// leaves the old file intact. Sections and keys match case-insensitively; every line
// the program does not touch is kept as it stands, comments included.
//
// Encodings: a file starting with the UTF-16 LE byte-order mark is read and written as
// UTF-16 LE; any other file in the system's 8-bit code page (UTF-8 on Linux), except
// that a file which is not valid UTF-8 is taken to be Windows-1251 and written back so.
// New files are written in the 8-bit code page with CR LF line ends. Existing files keep
// their line ends.

#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// Raised when the file cannot be written; the message is "Unable to write to " + path.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One change of a batch: writes value under section/key, or deletes the key when value
// holds nothing.
struct IniEdit {
    QString section;
    QString key;
    std::optional<QString> value;
};

class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // The value trimmed of surrounding spaces and cut to 2047 characters, or fallback.
    QString readString(const QString& section, const QString& key, const QString& fallback = {}) const;
    // Decimal, or hexadecimal after "$" or "0x"/"0X"; anything else gives fallback.
    qint32 readInteger(const QString& section, const QString& key, qint32 fallback) const;
    bool hasKey(const QString& section, const QString& key) const;

    // Creates file, section and key as needed; replaces the value in place otherwise.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, qint32 value);
    // Removes the key if present; a missing file, section or key changes nothing.
    void deleteKey(const QString& section, const QString& key);

    // Applies the edits in order and stores the result in one atomic write, so the file
    // holds either all of them or none. Nothing is written when the batch only deletes
    // keys that are not there. Raises IniWriteError like the single writes.
    void apply(const QList<IniEdit>& edits);

private:
    QString m_path;
};

// The whole number a private-profile value stands for: optional sign, then decimal
// digits within the signed 32-bit range, or hexadecimal digits after "$" or "0x"/"0X"
// up to FFFFFFFF, taken as the 32-bit pattern (so "$FFFFFFFF" is -1). Nothing else, not
// even a space, is accepted.
std::optional<qint32> ParseIniInteger(const QString& text);
