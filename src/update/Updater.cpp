#include "update/Updater.h"

#include "platform/FileVersion.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "text/Text.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace update {

namespace {

const std::u16string kCheckingText = u"Проверка обновления...";
const std::u16string kNotNeededText = u"Обновление не требуется.";
const std::u16string kFailedText = u"Ошибка обновления :(";
const std::u16string kUpdatedText = u"Программа обновилась.";

const std::u16string kVersionFileName = u"version.txt";
const std::u16string kDownloadName = u"Saldomon.tmp";
const std::u16string kSetAsideName = u"Saldomon.delete_on_reboot";
const std::u16string kServerFolder = u"/files/soft/my/Saldomon/";

// How long the version file and the executable may take: a server that accepts and then
// trickles must not hold the check timer's tick for ever.
constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(15);
constexpr std::chrono::milliseconds kSmallFileDeadline = std::chrono::seconds(30);
constexpr std::chrono::milliseconds kExecutableDeadline = std::chrono::minutes(10);

// The download is readable by the user alone until it is checked and installed.
constexpr unsigned kDownloadMode = 0600;
// An executable whose previous file had no regular mode to pass on.
constexpr unsigned kDefaultExecutableMode = 0755;
constexpr unsigned kOwnerMayRun = 0100;

// A failure inside the guarded part of the check; the text goes to the log, the user sees
// the fixed failure status.
class UpdateFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Blanks and control characters, DEL included.
bool isSeparator(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code <= 0x20 || code == 0x7F;
}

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

Updater::Updater(HttpClient& http, UpdateState& state, StatusLine& status, UpdaterConfig config,
                 VersionReader versionOf, SignatureCheck verify, UpdateFiles* files)
    : m_http(http)
    , m_state(state)
    , m_status(status)
    , m_config(std::move(config))
    , m_versionOf(versionOf ? std::move(versionOf) : VersionReader(fileVersionOf))
    , m_verify(verify ? std::move(verify)
                      : SignatureCheck([](std::string_view bytes, const std::u16string& cert, std::string* reason) {
                            return platform::verifyPublisherSignature(bytes, cert, reason);
                        }))
    , m_files(files ? *files : m_systemFiles)
{
}

std::u16string Updater::versionFileUrl() const
{
    return m_config.updateBase + kServerFolder + platform::updateVersionFileName();
}

std::u16string Updater::executableUrl() const
{
    return m_config.updateBase + kServerFolder + platform::updateExecutableName();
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
            if (!m_files.remove(*leftover))
                platform::LogWarning("update clean-up: cannot remove " + utf8(*leftover));
        }

        try {
            std::string versionBytes;
            if (!download(versionFileUrl(), &versionBytes))
                return; // updateSize stays 0: the next tick asks again

            const VersionFileContent offered = parseVersionFile(versionBytes);
            // Stored before it is judged: a spoilt size still ends the checks of this run.
            m_state.updateSize = offered.size;
            if (!offered.sizeValid)
                throw UpdateFailure("size in the version file is not a whole number");

            const std::u16string running = m_versionOf(m_config.runningExecutable);
            if (offered.version.empty() || offered.version == running) {
                platform::Log(platform::LogLevel::Info, "update check: no update needed (offered \""
                                                            + utf8(offered.version) + "\", running \""
                                                            + utf8(running) + "\")");
                m_status.report(kNotNeededText);
                return;
            }

            m_status.processEvents();
            if (!download(executableUrl(), nullptr)) {
                m_status.processEvents();
                return;
            }

            // Read once: these very bytes are checked and, if signed, installed. Whatever
            // happens to the file meanwhile is not installed.
            std::string error;
            const std::uint64_t announced = static_cast<std::uint64_t>(std::max(m_state.updateSize, 0));
            const std::uint64_t bound = std::min<std::uint64_t>(announced, kMaxExecutableBytes);
            const std::optional<std::string> bytes = m_files.read(downloaded, bound, &error);
            if (!bytes || bytes->size() != announced) {
                platform::LogWarning("update: the download is not the announced " + std::to_string(announced)
                                     + " bytes" + (bytes ? "" : ": " + error));
                m_status.processEvents();
                return;
            }

            // Never install what the publisher did not sign, and never keep it around.
            std::string reason;
            if (m_config.publisherCertPath.empty() || !m_verify(*bytes, m_config.publisherCertPath, &reason)) {
                if (!m_config.publisherCertPath.empty())
                    platform::LogWarning("update signature of " + utf8(downloaded) + ": " + reason);
                if (!m_files.remove(downloaded))
                    platform::LogWarning("update: cannot remove the refused download " + utf8(downloaded));
                throw UpdateFailure(m_config.publisherCertPath.empty()
                                        ? "no publisher certificate configured: nothing is installed"
                                        : "downloaded executable is not signed by the publisher");
            }

            install(*bytes, installed, setAside);
            platform::Log(platform::LogLevel::Info, "update check: version \"" + utf8(offered.version)
                                                        + "\" installed as " + utf8(installed));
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

void Updater::install(std::string_view bytes, const std::u16string& installed, const std::u16string& setAside)
{
    // The new executable runs for whoever could run the previous one, and for its owner.
    platform::WriteOptions options;
    options.mode = m_files.permissionsOf(installed).value_or(kDefaultExecutableMode) | kOwnerMayRun;
    options.syncToDisk = true;

    // The running program may be renamed while it runs; it goes on from its open file.
    if (!m_files.rename(installed, setAside))
        throw UpdateFailure("executable cannot be moved aside: " + utf8(installed));

    // A copy, not a rename: the download stays beside it until the next check.
    std::string error;
    if (m_files.write(installed, bytes, options, &error))
        return;

    // Put the previous executable back, so that the folder always holds a program that runs.
    m_files.remove(installed);
    if (!m_files.rename(setAside, installed))
        platform::LogError("update: the previous executable cannot be put back: " + utf8(setAside));
    throw UpdateFailure("new executable cannot be copied into place: " + error);
}

bool Updater::downloadFile(const std::u16string& url)
{
    return download(url, nullptr);
}

bool Updater::download(const std::u16string& url, std::string* fetched)
{
    std::u16string localName;
    RequestLimits limits;
    limits.maxBytes = kMaxVersionFileBytes;
    limits.connectTimeout = kConnectTimeout;
    limits.deadline = kSmallFileDeadline;
    const bool executable = url == executableUrl();
    if (executable) {
        localName = kDownloadName;
        // Stop as soon as the answer passes the announced size: it cannot be the update.
        // The announcement comes unauthenticated, so an executable's bound caps it.
        limits.maxBytes = std::clamp<std::int64_t>(m_state.updateSize, 0, kMaxExecutableBytes);
        limits.deadline = kExecutableDeadline;
    } else if (url == versionFileUrl()) {
        localName = kVersionFileName;
    } else {
        return false; // not a file of the update's: nothing is asked
    }

    m_status.processEvents();

    // The bound holds here too, whatever the client lets through.
    const auto overLimit = [&](std::uint64_t size) {
        if (size > static_cast<std::uint64_t>(limits.maxBytes))
            throw HttpError("The answer is larger than " + std::to_string(limits.maxBytes) + " bytes");
    };
    const std::u16string localPath = m_config.programFolder + localName;
    try {
        std::string error;
        bool written = false;
        if (executable) {
            // Straight into the file, which takes its name only once the answer is whole.
            platform::WriteOptions options;
            options.mode = kDownloadMode;
            written = m_files.writeStreamed(localPath, [&](const UpdateFiles::Append& append) {
                std::uint64_t received = 0;
                m_http.download(url, limits, [&](std::string_view piece) {
                    received += piece.size();
                    overLimit(received);
                    append(piece);
                });
                return true;
            }, options, &error);
        } else {
            std::string body;
            m_http.download(url, limits, [&](std::string_view piece) {
                overLimit(body.size() + piece.size());
                body.append(piece);
            });
            written = m_files.write(localPath, body, platform::WriteOptions(), &error);
            if (written && fetched)
                *fetched = std::move(body);
        }
        if (written)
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

} // namespace update
