#pragma once
// Self-update: the version file, the new executable, its size and signature, the install.

#include "monitor/HttpClient.h"
#include "monitor/RunState.h"
#include "monitor/WindowSeams.h"

#include <QString>
#include <functional>

struct UpdaterConfig {
    QString programFolder;     // with trailing separator
    QString runningExecutable; // full path of the running executable
    QString updateBase;        // e.g. http://update.tivanet.ru
    QString publisherCertPath; // empty: nothing is ever installed
};

class Updater {
public:
    using VersionReader = std::function<QString(const QString& path)>;
    using SignatureCheck = std::function<bool(const QString& path, const QString& certPath)>;

    Updater(HttpClient& http, RunState& state, StatusLine& status, UpdaterConfig config,
            VersionReader versionOf = {}, SignatureCheck verify = {});

    void CheckForUpdate();
    bool DownloadFile(const QString& url);
    static qint32 FileSizeOf(const QString& path);

    QString versionFileUrl() const;
    QString executableUrl() const;

private:
    HttpClient& m_http;
    RunState& m_state;
    StatusLine& m_status;
    UpdaterConfig m_config;
    VersionReader m_versionOf;
    SignatureCheck m_verify;
};
