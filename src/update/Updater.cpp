#include "update/Updater.h"

#include "platform/FileVersion.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "update/UrlTools.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

const QString kCheckingText = QStringLiteral("Проверка обновления...");
const QString kNotNeededText = QStringLiteral("Обновление не требуется.");
const QString kFailedText = QStringLiteral("Ошибка обновления :(");
const QString kUpdatedText = QStringLiteral("Программа обновилась.");

const QString kVersionFileName = QStringLiteral("version.txt");
const QString kDownloadName = QStringLiteral("Saldomon.tmp");
const QString kSetAsideName = QStringLiteral("Saldomon.delete_on_reboot");
const QString kServerFolder = QStringLiteral("/files/soft/my/Saldomon/");

// The version file is a few short lines; anything longer is not one.
constexpr qint64 kVersionFileLimit = 64 * 1024;

// A failure inside the guarded part of the check; the text is for debugging only, the
// user sees the fixed failure status.
class UpdateFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

QString executableName() { return QString::fromUtf8(platform::ExecutableName()); }

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool defaultSignatureCheck(const QString& path, const QString& certPath)
{
    return platform::VerifyPublisherSignature(nativePath(path), nativePath(certPath));
}

} // namespace

QString FileVersionOf(const QString& path)
{
    return QString::fromUtf8(platform::GetFileVersionString(nativePath(path)));
}

VersionFileContent ParseVersionFile(const QByteArray& bytes)
{
    VersionFileContent content;

    qsizetype lineEnd = 0;
    while (lineEnd < bytes.size() && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n')
        ++lineEnd;
    QStringDecoder decode(platform::AnsiCodePageName());
    content.version = decode(bytes.left(lineEnd));

    qsizetype wordStart = lineEnd;
    while (wordStart < bytes.size() && isSeparator(bytes[wordStart]))
        ++wordStart;
    qsizetype wordEnd = wordStart;
    while (wordEnd < bytes.size() && !isSeparator(bytes[wordEnd]))
        ++wordEnd;
    if (wordStart == wordEnd)
        return content; // no size word: size 0

    // The word's leading digits are the size even when the rest of the word spoils it.
    qint64 value = 0;
    qsizetype digitsEnd = wordStart;
    bool overflow = false;
    for (; digitsEnd < wordEnd && isDigit(bytes[digitsEnd]); ++digitsEnd) {
        value = value * 10 + (bytes[digitsEnd] - '0');
        if (value > std::numeric_limits<qint32>::max()) {
            overflow = true;
            break;
        }
    }
    content.size = overflow ? 0 : static_cast<qint32>(value);
    content.sizeValid = !overflow && digitsEnd > wordStart && digitsEnd == wordEnd;
    return content;
}

Updater::Updater(HttpClient& http, RunState& state, StatusLine& status, UpdaterConfig config,
                 VersionReader versionOf, SignatureCheck verify)
    : m_http(http)
    , m_state(state)
    , m_status(status)
    , m_config(std::move(config))
    , m_versionOf(versionOf ? std::move(versionOf) : VersionReader(FileVersionOf))
    , m_verify(verify ? std::move(verify) : SignatureCheck(defaultSignatureCheck))
{
}

QString Updater::versionFileUrl() const
{
    return m_config.updateBase + kServerFolder + kVersionFileName;
}

QString Updater::executableUrl() const
{
    return m_config.updateBase + kServerFolder + executableName();
}

void Updater::CheckForUpdate()
{
    const QString folder = m_config.programFolder;
    const QString downloaded = folder + kDownloadName;
    const QString setAside = folder + kSetAsideName;
    const QString installed = folder + executableName();

    try {
        m_status.report(kCheckingText);

        // What the last install left behind: the previous executable and the download.
        QFile::remove(setAside);
        QFile::remove(downloaded);

        try {
            if (!DownloadFile(versionFileUrl()))
                return; // UpdateSize stays 0: the next tick asks again

            QFile versionFile(folder + kVersionFileName);
            if (!versionFile.open(QIODevice::ReadOnly))
                throw UpdateFailure("version file cannot be read");
            const VersionFileContent offered = ParseVersionFile(versionFile.readAll());
            versionFile.close();
            // Stored before it is judged: a spoilt size still ends the checks of this run.
            m_state.UpdateSize = offered.size;
            if (!offered.sizeValid)
                throw UpdateFailure("size in the version file is not a whole number");

            const QString running = m_versionOf(m_config.runningExecutable);
            if (offered.version.isEmpty() || offered.version == running) {
                m_status.report(kNotNeededText);
                return;
            }

            m_status.processEvents();
            if (!DownloadFile(executableUrl()) || FileSizeOf(downloaded) != m_state.UpdateSize) {
                m_status.processEvents();
                return;
            }

            // Never install what the publisher did not sign, and never keep it around.
            if (m_config.publisherCertPath.isEmpty() || !m_verify(downloaded, m_config.publisherCertPath)) {
                QFile::remove(downloaded);
                throw UpdateFailure("downloaded executable is not signed by the publisher");
            }

            install(downloaded, installed, setAside);
            m_status.report(kUpdatedText);
        } catch (...) {
            m_status.report(kFailedText);
        }
    } catch (...) {
        // The check never passes a failure on: the balance refresh of the tick must run.
    }
}

void Updater::install(const QString& downloaded, const QString& installed, const QString& setAside)
{
    // The running program may be renamed while it runs; it goes on from its open file.
    if (!QFile::rename(installed, setAside))
        throw UpdateFailure("executable cannot be moved aside");

    if (QFile::copy(downloaded, installed) && platform::MakeExecutable(nativePath(installed)))
        return;

    // Put the previous executable back, so that the folder always holds a program that runs.
    QFile::remove(installed);
    QFile::rename(setAside, installed);
    throw UpdateFailure("new executable cannot be copied into place");
}

bool Updater::DownloadFile(const QString& url)
{
    QString localName;
    qint64 limit = kVersionFileLimit;
    if (url == executableUrl()) {
        localName = kDownloadName;
        // Stop as soon as the answer passes the announced size: it cannot be the update.
        limit = std::max<qint64>(m_state.UpdateSize, 0);
    } else if (url == versionFileUrl()) {
        localName = kVersionFileName;
    }

    m_status.processEvents();

    QString host, path, name, extension;
    SplitUrl(url.trimmed(), host, path, name, extension);
    if (localName.isEmpty())
        localName = name + extension;
    if (localName.isEmpty())
        return false; // nowhere to put it: not an http URL, or one without a file

    try {
        const QByteArray body = m_http.get(url, limit);
        // Written only now that the whole answer is here, and replaced in one step.
        QSaveFile file(m_config.programFolder + localName);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        if (file.write(body) != body.size())
            return false;
        return file.commit();
    } catch (...) {
        return false;
    }
}

qint32 Updater::FileSizeOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 size = file.size();
    file.close();
    if (size > std::numeric_limits<qint32>::max())
        return -1;
    return static_cast<qint32>(size);
}
