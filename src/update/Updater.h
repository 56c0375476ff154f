#pragma once
// Self-update: the version file, the new executable, its size and signature, the install.

#include "monitor/HttpClient.h"
#include "monitor/RunState.h"
#include "monitor/WindowSeams.h"

#include <QString>
#include <functional>

// What the version file offers: line 1 as it stands, then the size word after it.
struct VersionFileContent {
    QString version;        // line 1, untrimmed, without its line end
    qint32 size = 0;        // value of the size word's leading digits; 0 when it has none
    bool sizeValid = true;  // false when the size word is not a whole number
};

// Reads the version file's bytes (ASCII, decoded in the system's 8-bit code page). Blanks,
// control characters and empty lines before the size word are skipped; the word ends at
// the next blank or control character; no word at all means size 0.
VersionFileContent ParseVersionFile(const QByteArray& bytes);

// The version string an executable carries, "" when none can be read: what the updater
// compares with the offered version, and what the window's caption shows.
QString FileVersionOf(const QString& path);

struct UpdaterConfig {
    QString programFolder;     // with trailing separator
    QString runningExecutable; // full path of the running executable
    QString updateBase;        // e.g. http://update.tivanet.ru
    QString publisherCertPath; // empty: nothing is ever installed
};

// CheckForUpdate runs inside a tick of the check timer, on the window's thread: it reports
// in the status line and lets pending window messages run at fixed points between its
// blocking requests. The version reader and the signature check default to the platform's.
class Updater {
public:
    using VersionReader = std::function<QString(const QString& path)>;
    using SignatureCheck = std::function<bool(const QString& path, const QString& certPath)>;

    Updater(HttpClient& http, RunState& state, StatusLine& status, UpdaterConfig config,
            VersionReader versionOf = {}, SignatureCheck verify = {});

    // The check and install; never raises. Outcome in the status line and UpdateSize.
    void CheckForUpdate();
    // GETs url into a file in the program folder ("version.txt", "Saldomon.tmp", or the
    // URL's file name), written only once the whole answer is here. The version file may
    // be 64 KiB at most, the executable no larger than UpdateSize. False on any failure.
    bool DownloadFile(const QString& url);
    // Size of the file in bytes; -1 when it cannot be opened for reading.
    static qint32 FileSizeOf(const QString& path);

    QString versionFileUrl() const;
    QString executableUrl() const;

private:
    // Moves the installed executable aside and copies the download into its place; puts
    // the previous one back when the copy fails. Raises on failure.
    void install(const QString& downloaded, const QString& installed, const QString& setAside);

    HttpClient& m_http;
    RunState& m_state;
    StatusLine& m_status;
    UpdaterConfig m_config;
    VersionReader m_versionOf;
    SignatureCheck m_verify;
};
