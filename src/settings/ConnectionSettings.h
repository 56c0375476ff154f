#pragma once
// Where the program connects to. Built-in defaults come from the build; an installation
// may override them in settings.ini, section "Подключение". The program only reads this
// section.

#include <QString>

struct ConnectionSettings {
    QString portalBase;        // "АдресПортала", e.g. https://stat.tivanet.ru (no trailing slash)
    QString updateBase;        // "АдресОбновлений"
    QString publisherCertPath; // "СертификатИздателя": PEM file; empty means not configured
    QString accountDomain;     // "ДоменАккаунта"
    QString trustedCertsPath;  // "ДоверенныеСертификаты": PEM bundle; empty means the system's roots

    static ConnectionSettings builtIn();
    // Built-in values overridden by whatever the file's "Подключение" section holds.
    // Relative certificate paths are taken relative to the folder of the file.
    static ConnectionSettings load(const QString& iniPath);
};
