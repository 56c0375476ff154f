#pragma once
// Self-update: the version file, the new executable, its size and signature, the install.

#include "http/HttpClient.h"
#include "platform/Ui.h"
#include "update/UpdateFiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace update {

// What the version file offers: line 1 as it stands, then the size word after it.
struct VersionFileContent {
    std::u16string version;  // line 1, untrimmed, without its line end
    std::int32_t size = 0;   // value of the size word's leading digits; 0 when it has none
    bool sizeValid = true;   // false when the size word is not a whole number
};

// Reads the version file's bytes (ASCII, in the system's 8-bit code page). Blanks, control
// characters (DEL included) and empty lines before the size word are skipped; the word ends
// at the next blank or control character; no word at all means size 0.
VersionFileContent parseVersionFile(const std::string& bytes);

// The version string an executable carries, "" when none can be read: what the updater
// compares with the offered version, and what the window's caption shows.
std::u16string fileVersionOf(const std::u16string& path);

// The update's run-time state, back to its start value at every load of the settings.
struct UpdateState {
    std::int32_t updateSize = 0; // size announced by the version file; 0 = not read yet
};

struct UpdaterConfig {
    std::u16string programFolder;     // with trailing separator
    std::u16string runningExecutable; // full path of the running executable
    std::u16string updateBase;        // e.g. http://update.tivanet.ru
    std::u16string publisherCertPath; // empty: nothing is ever installed
};

// checkForUpdate runs inside a tick of the check timer, on the window's thread: it reports
// in the status line and lets pending window messages run at fixed points between its
// blocking requests. The version reader, the signature check and the files default to the
// system's.
//
// The version file comes over plain HTTP, so nothing in it is trusted: the executable is
// downloaded straight into a file (never whole into memory), bounded by the announced size
// and by kMaxExecutableBytes whatever the announcement; its bytes are then read once, and
// exactly the bytes whose signature was checked are installed.
class Updater {
public:
    using VersionReader = std::function<std::u16string(const std::u16string& path)>;
    // platform::verifyPublisherSignature: the bytes, the publisher certificate, the reason
    // of a refusal.
    using SignatureCheck =
        std::function<bool(std::string_view fileBytes, const std::u16string& certPath, std::string* reason)>;

    // No executable the program ships comes near this; an announcement above it cannot be one.
    static constexpr std::int64_t kMaxExecutableBytes = 64 * 1024 * 1024;
    // The version file is a few short lines; anything longer is not one.
    static constexpr std::int64_t kMaxVersionFileBytes = 64 * 1024;

    // files (optional) must outlive the updater.
    Updater(HttpClient& http, UpdateState& state, StatusLine& status, UpdaterConfig config,
            VersionReader versionOf = {}, SignatureCheck verify = {}, UpdateFiles* files = nullptr);

    // The check and install; never raises. Outcome in the status line and updateSize.
    void checkForUpdate();
    // Whether this run still has to read the version file: none was read yet (a spoilt
    // size counts as read; a failed download does not).
    bool versionFileDue() const { return m_state.updateSize == 0; }
    // GETs url, the version file's or the executable's, into its file in the program folder
    // ("version.txt", "Saldomon.tmp"), which takes its name only once the whole answer is
    // there. The executable goes straight to the disk, bounded by updateSize and
    // kMaxExecutableBytes; the version file is 64 KiB at most. False on any failure, and
    // for any other URL, which is not asked.
    bool downloadFile(const std::u16string& url);
    // Size of the file in bytes; -1 when it cannot be opened for reading.
    static std::int32_t fileSizeOf(const std::u16string& path);

    std::u16string versionFileUrl() const;
    std::u16string executableUrl() const;

private:
    // downloadFile; the bytes of a file that was fetched into memory (all but the
    // executable) also go to *fetched when given.
    bool download(const std::u16string& url, std::string* fetched);
    // Moves the installed executable aside and writes bytes into its place with its
    // permissions; puts the previous one back when that fails. Raises on failure.
    void install(std::string_view bytes, const std::u16string& installed, const std::u16string& setAside);

    HttpClient& m_http;
    UpdateState& m_state;
    StatusLine& m_status;
    UpdaterConfig m_config;
    VersionReader m_versionOf;
    SignatureCheck m_verify;
    SystemUpdateFiles m_systemFiles;
    UpdateFiles& m_files;
};

} // namespace update
