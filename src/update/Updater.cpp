#include "update/Updater.h"

#include "platform/FileVersion.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "text/Text.h"
#include "update/UrlTools.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

const std::u16string kCheckingText = u"Проверка обновления...";
const std::u16string kNotNeededText = u"Обновление не требуется.";
const std::u16string kFailedText = u"Ошибка обновления :(";
const std::u16string kUpdatedText = u"Программа обновилась.";

const std::u16string kVersionFileName = u"version.txt";
const std::u16string kDownloadName = u"Saldomon.tmp";
const std::u16string kSetAsideName = u"Saldomon.delete_on_reboot";
const std::u16string kServerFolder = u"/files/soft/my/Saldomon/";

// The version file is a few short lines; anything longer is not one.
constexpr std::int64_t kVersionFileLimit = 64 * 1024;

// A failure inside the guarded part of the check; the text goes to the log, the user sees
// the fixed failure status.
class UpdateFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string utf8(const std::u16string& text) { return text::toUtf8(text); }

// Line 1 of the version file. The file is ASCII, read as UTF-8 (the system's 8-bit code
// page on Linux, and the same bytes for ASCII in any other); a byte order mark before it,
// as some editors write, is not text.
std::u16string decodeVersionLine(std::string_view bytes)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix(byteOrderMark.size());
    return text::fromUtf8(bytes);
}

bool defaultSignatureCheck(const std::u16string& path, const std::u16string& certPath)
{
    std::string reason;
    if (platform::verifyPublisherSignature(path, certPath, &reason))
        return true;
    platform::LogWarning("update signature of " + utf8(path) + ": " + reason);
    return false;
}

} // namespace

std::u16string fileVersionOf(const std::u16string& path)
{
    return platform::fileVersionString(path);
}

VersionFileContent parseVersionFile(const std::string& bytes)
{
    VersionFileContent content;

    std::size_t lineEnd = 0;
    while (lineEnd < bytes.size() && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n')
        ++lineEnd;
    content.version = decodeVersionLine(std::string_view(bytes).substr(0, lineEnd));

    std::size_t wordStart = lineEnd;
    while (wordStart < bytes.size() && isSeparator(bytes[wordStart]))
        ++wordStart;
    std::size_t wordEnd = wordStart;
    while (wordEnd < bytes.size() && !isSeparator(bytes[wordEnd]))
        ++wordEnd;
    if (wordStart == wordEnd)
        return content; // no size word: size 0

    // The word's leading digits are the size even when the rest of the word spoils it.
    std::int64_t value = 0;
    std::size_t digitsEnd = wordStart;
    bool overflow = false;
    for (; digitsEnd < wordEnd && isDigit(bytes[digitsEnd]); ++digitsEnd) {
        value = value * 10 + (bytes[digitsEnd] - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            overflow = true;
            break;
        }
    }
    content.size = overflow ? 0 : static_cast<std::int32_t>(value);
    content.sizeValid = !overflow && digitsEnd > wordStart && digitsEnd == wordEnd;
    return content;
}

Updater::Updater(HttpClient& http, RunState& state, StatusLine& status, UpdaterConfig config,
                 VersionReader versionOf, SignatureCheck verify)
    : m_http(http)
    , m_state(state)
    , m_status(status)
    , m_config(std::move(config))
    , m_versionOf(versionOf ? std::move(versionOf) : VersionReader(fileVersionOf))
    , m_verify(verify ? std::move(verify) : SignatureCheck(defaultSignatureCheck))
{
}

std::u16string Updater::versionFileUrl() const
{
    return m_config.updateBase + kServerFolder + kVersionFileName;
}

std::u16string Updater::executableUrl() const
{
    return m_config.updateBase + kServerFolder + platform::executableName();
}

void Updater::checkForUpdate()
{
    try {
        const std::u16string& folder = m_config.programFolder;
        const std::u16string downloaded = folder + kDownloadName;
        const std::u16string setAside = folder + kSetAsideName;
        const std::u16string installed = folder + platform::executableName();

        m_status.report(kCheckingText);

        // What the last install left behind: the previous executable and the download.
        for (const std::u16string* leftover : { &setAside, &downloaded }) {
            if (!platform::RemoveFile(*leftover))
                platform::LogWarning("update clean-up: cannot remove " + utf8(*leftover));
        }

        try {
            if (!downloadFile(versionFileUrl()))
                return; // updateSize stays 0: the next tick asks again

            std::string error;
            const auto bytes = platform::ReadFileBytes(folder + kVersionFileName, kVersionFileLimit, &error);
            if (!bytes)
                throw UpdateFailure("version file cannot be read: " + error);
            const VersionFileContent offered = parseVersionFile(*bytes);
            // Stored before it is judged: a spoilt size still ends the checks of this run.
            m_state.updateSize = offered.size;
            if (!offered.sizeValid)
                throw UpdateFailure("size in the version file is not a whole number");

            const std::u16string running = m_versionOf(m_config.runningExecutable);
            if (offered.version.empty() || offered.version == running) {
                m_status.report(kNotNeededText);
                return;
            }

            m_status.processEvents();
            if (!downloadFile(executableUrl()) || fileSizeOf(downloaded) != m_state.updateSize) {
                m_status.processEvents();
                return;
            }

            // Never install what the publisher did not sign, and never keep it around.
            if (m_config.publisherCertPath.empty() || !m_verify(downloaded, m_config.publisherCertPath)) {
                if (!platform::RemoveFile(downloaded))
                    platform::LogWarning("update: cannot remove the refused download " + utf8(downloaded));
                throw UpdateFailure(m_config.publisherCertPath.empty()
                                        ? "no publisher certificate configured: nothing is installed"
                                        : "downloaded executable is not signed by the publisher");
            }

            install(downloaded, installed, setAside);
            m_status.report(kUpdatedText);
        } catch (const std::exception& failure) {
            platform::LogWarning(std::string("update check: ") + failure.what());
            m_status.report(kFailedText);
        } catch (...) {
            platform::LogWarning("update check: unknown failure");
            m_status.report(kFailedText);
        }
    } catch (const std::exception& failure) {
        // The check never passes a failure on: the balance refresh of the tick must run.
        platform::LogWarning(std::string("update check: ") + failure.what());
    } catch (...) {
        platform::LogWarning("update check: unknown failure");
    }
}

void Updater::install(const std::u16string& downloaded, const std::u16string& installed,
                      const std::u16string& setAside)
{
    // The running program may be renamed while it runs; it goes on from its open file.
    if (!platform::RenameFile(installed, setAside))
        throw UpdateFailure("executable cannot be moved aside: " + utf8(installed));

    // A copy, not a rename: the download stays beside it until the next check.
    std::string error;
    const auto bytes = platform::ReadFileBytes(downloaded, static_cast<std::uint64_t>(std::max(m_state.updateSize, 0)), &error);
    platform::WriteOptions options;
    options.syncToDisk = true;
    if (bytes && platform::WriteFileWhole(installed, *bytes, options, &error)) {
        if (platform::makeExecutable(installed))
            return;
        error = "cannot make " + utf8(installed) + " executable";
    }

    // Put the previous executable back, so that the folder always holds a program that runs.
    platform::RemoveFile(installed);
    if (!platform::RenameFile(setAside, installed))
        platform::LogError("update: the previous executable cannot be put back: " + utf8(setAside));
    throw UpdateFailure("new executable cannot be copied into place: " + error);
}

bool Updater::downloadFile(const std::u16string& url)
{
    std::u16string localName;
    std::int64_t limit = kVersionFileLimit;
    if (url == executableUrl()) {
        localName = kDownloadName;
        // Stop as soon as the answer passes the announced size: it cannot be the update.
        limit = std::max<std::int64_t>(m_state.updateSize, 0);
    } else if (url == versionFileUrl()) {
        localName = kVersionFileName;
    }

    m_status.processEvents();

    std::u16string host, path, name, extension;
    splitUrl(text::trimmed(url), host, path, name, extension);
    if (localName.empty())
        localName = name + extension;
    if (localName.empty())
        return false; // nowhere to put it: not an http URL, or one without a file

    try {
        const std::string body = m_http.get(url, limit);
        // Written only now that the whole answer is here, and replaced in one step.
        std::string error;
        if (platform::WriteFileWhole(m_config.programFolder + localName, body, platform::WriteOptions(), &error))
            return true;
        platform::LogWarning("download of " + utf8(url) + ": " + error);
    } catch (const std::exception& failure) {
        platform::LogWarning("download of " + utf8(url) + ": " + failure.what());
    } catch (...) {
        platform::LogWarning("download of " + utf8(url) + ": unknown failure");
    }
    return false;
}

std::int32_t Updater::fileSizeOf(const std::u16string& path)
{
    const std::int64_t size = platform::FileSize(path);
    if (size > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(size);
}
