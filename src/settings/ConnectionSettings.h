#pragma once
// Where the program connects to. Built-in defaults come from the build; an installation
// may override them in settings.ini, section "Подключение". The program only reads this
// section.

#include <string>

namespace settings {

struct ConnectionSettings {
    std::u16string portalBase;        // "АдресПортала", e.g. https://stat.tivanet.ru (no trailing slash)
    std::u16string updateBase;        // "АдресОбновлений"
    std::u16string publisherCertPath; // "СертификатИздателя": PEM file; empty means not configured
    std::u16string accountDomain;     // "ДоменАккаунта"
    std::u16string trustedCertsPath;  // "ДоверенныеСертификаты": PEM bundle; empty means the system's roots

    static ConnectionSettings builtIn();
    // Built-in values overridden by whatever the file's "Подключение" section holds.
    // Relative certificate paths are taken relative to the folder of the file.
    static ConnectionSettings load(const std::u16string& iniPath);
};

} // namespace settings
