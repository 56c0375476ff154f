#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr qsizetype MaxValueLength = 2047;

enum class TextEncoding {
    Utf8,        // the system's 8-bit code page on Linux
    Utf8WithBom, // as above, the byte-order mark kept
    Windows1251, // a file copied from a Cyrillic Windows system
    Utf16Le,     // starts with the UTF-16 LE byte-order mark
};

struct Line {
    QString text;
    QString ending; // "\r\n", "\n", "\r", or empty for a last line without one
};

// The file as lines, with what is needed to write it back the way it came.
struct Document {
    TextEncoding encoding = TextEncoding::Utf8;
    QList<Line> lines;
    QString newline = QStringLiteral("\r\n"); // for lines the program adds
};

const QByteArray Utf16LeBom("\xFF\xFE", 2);
const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);

QString DecodeStrict(QStringConverter::Encoding encoding, const QByteArray& bytes, bool* ok)
{
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return text;
}

QString DecodeWindows1251(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

QList<Line> SplitLines(const QString& text)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        const qsizetype endingLength = (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1;
        lines.append({text.mid(start, i - start), text.mid(i, endingLength)});
        i += endingLength - 1;
        start = i + 1;
    }
    if (start < text.size())
        lines.append({text.mid(start), QString()});
    return lines;
}

Document Parse(const QByteArray& bytes)
{
    Document doc;
    QString text;
    bool ok = true;
    if (bytes.startsWith(Utf16LeBom)) {
        doc.encoding = TextEncoding::Utf16Le;
        text = DecodeStrict(QStringConverter::Utf16LE, bytes.mid(2), &ok);
    } else if (bytes.startsWith(Utf8Bom)) {
        text = DecodeStrict(QStringConverter::Utf8, bytes.mid(3), &ok);
        doc.encoding = TextEncoding::Utf8WithBom;
        if (!ok) {
            doc.encoding = TextEncoding::Windows1251;
            text = DecodeWindows1251(bytes);
        }
    } else {
        text = DecodeStrict(QStringConverter::Utf8, bytes, &ok);
        if (!ok) {
            doc.encoding = TextEncoding::Windows1251;
            text = DecodeWindows1251(bytes);
        }
    }
    doc.lines = SplitLines(text);
    for (const Line& line : doc.lines) {
        if (!line.ending.isEmpty()) {
            doc.newline = line.ending;
            break;
        }
    }
    return doc;
}

QString JoinLines(const Document& doc)
{
    QString text;
    for (const Line& line : doc.lines)
        text += line.text + line.ending;
    return text;
}

QByteArray EncodeUtf16Le(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return Utf16LeBom + QByteArray(encoder.encode(text));
}

QByteArray Serialize(const Document& doc)
{
    const QString text = JoinLines(doc);
    switch (doc.encoding) {
    case TextEncoding::Utf16Le:
        return EncodeUtf16Le(text);
    case TextEncoding::Utf8WithBom:
        return Utf8Bom + text.toUtf8();
    case TextEncoding::Windows1251: {
        QStringEncoder encoder("windows-1251");
        QByteArray bytes = encoder.encode(text);
        // A value with characters the code page lacks would be lost; UTF-16 LE keeps
        // them and is read by the Windows program as well.
        if (encoder.hasError())
            return EncodeUtf16Le(text);
        return bytes;
    }
    case TextEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}

// The name of a section line "[name]", or nothing for any other line.
std::optional<QString> SectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    qsizetype close = trimmed.indexOf(u']');
    if (close < 0)
        close = trimmed.size();
    return trimmed.mid(1, close - 1).trimmed();
}

bool IsComment(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// The key of a "key=value" line, or nothing.
std::optional<QString> KeyName(const QString& line)
{
    if (IsComment(line) || SectionName(line))
        return std::nullopt;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    return line.left(equals).trimmed();
}

QString RawValue(const QString& line)
{
    return line.mid(line.indexOf(u'=') + 1);
}

bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Where a section's lines are: the header's index and one past its last line.
struct SectionRange {
    qsizetype header = -1;
    qsizetype end = -1;
};

QList<SectionRange> FindSections(const Document& doc, const QString& section)
{
    QList<SectionRange> ranges;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const auto name = SectionName(doc.lines[i].text);
        if (!name)
            continue;
        if (!ranges.isEmpty() && ranges.last().end < 0)
            ranges.last().end = i;
        if (SameName(*name, section))
            ranges.append({i, -1});
    }
    if (!ranges.isEmpty() && ranges.last().end < 0)
        ranges.last().end = doc.lines.size();
    return ranges;
}

// The line of the key in the first section of that name, as the system's private-profile
// routines look it up; -1 when there is none.
qsizetype FindKey(const Document& doc, const QString& section, const QString& key)
{
    const QList<SectionRange> sections = FindSections(doc, section);
    if (sections.isEmpty())
        return -1;
    for (qsizetype i = sections.first().header + 1; i < sections.first().end; ++i) {
        const auto name = KeyName(doc.lines[i].text);
        if (name && SameName(*name, key))
            return i;
    }
    return -1;
}

// A value is one line; line breaks in it would make new lines of the file.
QString OneLine(QString value)
{
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

void InsertLine(Document& doc, qsizetype at, const QString& text)
{
    if (at > 0 && doc.lines[at - 1].ending.isEmpty())
        doc.lines[at - 1].ending = doc.newline;
    doc.lines.insert(at, {text, doc.newline});
}

void SetValue(Document& doc, const QString& section, const QString& key, const QString& value)
{
    const QString oneLine = OneLine(value);
    const qsizetype existing = FindKey(doc, section, key);
    if (existing >= 0) {
        Line& line = doc.lines[existing];
        line.text = line.text.left(line.text.indexOf(u'=')).trimmed() + u'=' + oneLine;
        return;
    }
    const QString keyLine = key + u'=' + oneLine;
    const QList<SectionRange> sections = FindSections(doc, section);
    if (!sections.isEmpty()) {
        // After the section's last key, so that comments and blank lines before the next
        // section stay where they are.
        qsizetype at = sections.first().header + 1;
        for (qsizetype i = at; i < sections.first().end; ++i) {
            if (KeyName(doc.lines[i].text))
                at = i + 1;
        }
        InsertLine(doc, at, keyLine);
        return;
    }
    if (!doc.lines.isEmpty() && !doc.lines.last().text.trimmed().isEmpty())
        InsertLine(doc, doc.lines.size(), QString());
    InsertLine(doc, doc.lines.size(), u'[' + section + u']');
    InsertLine(doc, doc.lines.size(), keyLine);
}

// Removes the key from every section of that name, so that no copy of its value is left
// in the file. True when a line went.
bool RemoveKey(Document& doc, const QString& section, const QString& key)
{
    bool removed = false;
    const QList<SectionRange> sections = FindSections(doc, section);
    for (auto range = sections.crbegin(); range != sections.crend(); ++range) {
        for (qsizetype i = range->end - 1; i > range->header; --i) {
            const auto name = KeyName(doc.lines[i].text);
            if (name && SameName(*name, key)) {
                doc.lines.removeAt(i);
                removed = true;
            }
        }
    }
    return removed;
}

QString FullPath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

[[noreturn]] void FailWrite(const QString& path)
{
    throw IniWriteError(("Unable to write to " + FullPath(path)).toStdString());
}

// The file's contents; nothing when it does not exist or cannot be read.
std::optional<QByteArray> ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

Document Load(const QString& path)
{
    const auto bytes = ReadBytes(path);
    return bytes ? Parse(*bytes) : Document{};
}

void Store(const QString& path, const Document& doc)
{
    // The folder must take a new file and an existing file must itself be writable: a
    // read-only settings file is refused, not replaced behind its back.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable())
        FailWrite(path);
    // QSaveFile writes a temporary file beside it, gives it the old file's permissions
    // and renames it over the old one on commit.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        FailWrite(path);
#ifdef Q_OS_UNIX
    // Keep the owner too, so that a run under another account (root) does not take the
    // file away from its user. Only root may do this; for anyone else the owner is the same.
    if (existing.exists() && file.handle() >= 0)
        (void)!::fchown(file.handle(), existing.ownerId(), existing.groupId());
#endif
    const QByteArray bytes = Serialize(doc);
    if (file.write(bytes) != bytes.size() || !file.commit())
        FailWrite(path);
}

} // namespace

std::optional<qint32> ParseIniInteger(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (text.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        i += 1;
    } else if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;

    quint64 magnitude = 0;
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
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
    quint32 pattern = static_cast<quint32>(magnitude);
    if (negative)
        pattern = 0u - pattern;
    return static_cast<qint32>(pattern);
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const Document doc = Load(m_path);
    const qsizetype line = FindKey(doc, section, key);
    if (line < 0)
        return fallback;
    return RawValue(doc.lines[line].text).trimmed().left(MaxValueLength);
}

qint32 IniFile::readInteger(const QString& section, const QString& key, qint32 fallback) const
{
    const QString text = readString(section, key);
    return ParseIniInteger(text).value_or(fallback);
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    return FindKey(Load(m_path), section, key) >= 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    apply({{section, key, value}});
}

void IniFile::writeInteger(const QString& section, const QString& key, qint32 value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    apply({{section, key, std::nullopt}});
}

void IniFile::apply(const QList<IniEdit>& edits)
{
    const QFileInfo info(m_path);
    const auto bytes = ReadBytes(m_path);
    // A file that is there but cannot be read is not replaced: its other lines would be lost.
    if (!bytes && info.exists())
        FailWrite(m_path);

    Document doc = bytes ? Parse(*bytes) : Document{};
    bool changed = false;
    bool writes = false;
    for (const IniEdit& edit : edits) {
        if (edit.value) {
            SetValue(doc, edit.section, edit.key, *edit.value);
            writes = true;
        } else {
            changed = RemoveKey(doc, edit.section, edit.key) || changed;
        }
    }
    // Like the system's routines, a write always goes to the file (and so fails on a
    // read-only one) even when the value is unchanged; deleting what is not there does not.
    if (!writes && !changed)
        return;
    Store(m_path, doc);
}
