#include "settings/ConnectionSettings.h"

#include "settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Подключение");

QString WithoutTrailingSlash(QString base)
{
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// The file's value, or the current one when the key is missing or empty.
QString Override(const IniFile& ini, const QString& key, const QString& current)
{
    const QString value = ini.readString(Section, key);
    return value.isEmpty() ? current : value;
}

QString OverridePath(const IniFile& ini, const QString& key, const QString& current)
{
    const QString value = ini.readString(Section, key);
    if (value.isEmpty())
        return current;
    // Relative to the file, so that an installation can keep its certificates beside it.
    const QDir folder = QFileInfo(ini.path()).absoluteDir();
    return QDir::cleanPath(folder.absoluteFilePath(value));
}

} // namespace

ConnectionSettings ConnectionSettings::builtIn()
{
    ConnectionSettings settings;
    settings.portalBase = WithoutTrailingSlash(QString::fromUtf8(SALDOMON_PORTAL_BASE));
    settings.updateBase = WithoutTrailingSlash(QString::fromUtf8(SALDOMON_UPDATE_BASE));
    settings.publisherCertPath = QString::fromUtf8(SALDOMON_PUBLISHER_CERT);
    settings.accountDomain = QString::fromUtf8(SALDOMON_ACCOUNT_DOMAIN);
    settings.trustedCertsPath = QString::fromUtf8(SALDOMON_TRUSTED_CERTS);
    return settings;
}

ConnectionSettings ConnectionSettings::load(const QString& iniPath)
{
    const IniFile ini(iniPath);
    ConnectionSettings settings = builtIn();
    settings.portalBase = WithoutTrailingSlash(Override(ini, QStringLiteral("АдресПортала"), settings.portalBase));
    settings.updateBase = WithoutTrailingSlash(Override(ini, QStringLiteral("АдресОбновлений"), settings.updateBase));
    settings.publisherCertPath = OverridePath(ini, QStringLiteral("СертификатИздателя"), settings.publisherCertPath);
    settings.accountDomain = Override(ini, QStringLiteral("ДоменАккаунта"), settings.accountDomain);
    settings.trustedCertsPath = OverridePath(ini, QStringLiteral("ДоверенныеСертификаты"), settings.trustedCertsPath);
    return settings;
}
