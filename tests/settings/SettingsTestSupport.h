#pragma once
// Helpers of the settings tests: fixture files, raw file bytes, text encodings and a
// folder made read-only by a read-only bind mount (root ignores file permissions, so
// chmod would not stop it from writing).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

inline QString FixturePath(const QString& name)
{
    return QDir(QStringLiteral(SALDOMON_SOURCE_DIR "/tests/settings/fixtures")).filePath(name);
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ToWindows1251(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

inline QString FromWindows1251(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

inline QByteArray ToUtf16Le(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));
}

inline QString FromUtf16Le(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf16LE);
    return decoder.decode(bytes.mid(2));
}

// Makes an existing folder read-only for the lifetime of the object: it is bind-mounted
// onto itself and the bind remounted read-only. Needs the right to mount (root).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder)
        : m_folder(QFile::encodeName(folder).toStdString())
    {
        if (::mount(m_folder.c_str(), m_folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_error = std::strerror(errno);
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return m_mounted && m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_error;
};

// Skips the test when the folder cannot be made read-only (no right to mount here).
#define MAKE_READ_ONLY_OR_SKIP(guard, folder)                                                \
    ReadOnlyFolder guard(folder);                                                            \
    if (!guard.ok())                                                                         \
        GTEST_SKIP() << "cannot make a read-only bind mount (" << guard.error()              \
                     << "); this case needs root or a mount namespace"
