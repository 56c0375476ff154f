#pragma once
// Self-update: the version file, the new executable, its size and signature, the install.

#include "http/HttpClient.h"
#include "monitor/RunState.h"
#include "platform/Ui.h"

#include <cstdint>
#include <functional>
#include <string>

// What the version file offers: line 1 as it stands, then the size word after it.
struct VersionFileContent {
    std::u16string version;  // line 1, untrimmed, without its line end
    std::int32_t size = 0;   // value of the size word's leading digits; 0 when it has none
    bool sizeValid = true;   // false when the size word is not a whole number
};

// Reads the version file's bytes (ASCII, in the system's 8-bit code page). Blanks, control
// characters and empty lines before the size word are skipped; the word ends at the next
// blank or control character; no word at all means size 0.
VersionFileContent parseVersionFile(const std::string& bytes);

// The version string an executable carries, "" when none can be read: what the updater
// compares with the offered version, and what the window's caption shows.
std::u16string fileVersionOf(const std::u16string& path);

struct UpdaterConfig {
    std::u16string programFolder;     // with trailing separator
    std::u16string runningExecutable; // full path of the running executable
    std::u16string updateBase;        // e.g. http://update.tivanet.ru
    std::u16string publisherCertPath; // empty: nothing is ever installed
};

// checkForUpdate runs inside a tick of the check timer, on the window's thread: it reports
// in the status line and lets pending window messages run at fixed points between its
// blocking requests. The version reader and the signature check default to the platform's.
class Updater {
public:
    using VersionReader = std::function<std::u16string(const std::u16string& path)>;
    using SignatureCheck = std::function<bool(const std::u16string& path, const std::u16string& certPath)>;

    Updater(HttpClient& http, RunState& state, StatusLine& status, UpdaterConfig config,
            VersionReader versionOf = {}, SignatureCheck verify = {});

    // The check and install; never raises. Outcome in the status line and updateSize.
    void checkForUpdate();
    // GETs url into a file in the program folder ("version.txt", "Saldomon.tmp", or the
    // URL's file name), written only once the whole answer is here. The version file may
    // be 64 KiB at most, the executable no larger than updateSize. False on any failure.
    bool downloadFile(const std::u16string& url);
    // Size of the file in bytes; -1 when it cannot be opened for reading.
    static std::int32_t fileSizeOf(const std::u16string& path);

    std::u16string versionFileUrl() const;
    std::u16string executableUrl() const;

private:
    // Moves the installed executable aside and copies the download into its place; puts
    // the previous one back when the copy fails. Raises on failure.
    void install(const std::u16string& downloaded, const std::u16string& installed, const std::u16string& setAside);

    HttpClient& m_http;
    RunState& m_state;
    StatusLine& m_status;
    UpdaterConfig m_config;
    VersionReader m_versionOf;
    SignatureCheck m_verify;
};
