/*
 * Builds the program's connection settings: builtIn takes every field from values compiled into
 * the build, and load starts from those and replaces each field that the file's "Подключение"
 * section gives a non-empty value. Base addresses are stripped of trailing slashes from either
 * source, and certificate paths from the file are made absolute.
 */
#include "settings/ConnectionSettings.h"

#include "settings/IniFile.h"
#include "settings/PathNames.h"
#include "text/Text.h"

namespace settings {

namespace {

constexpr std::u16string_view kSection = u"Подключение";

std::u16string withoutTrailingSlash(std::u16string base)
{
    while (!base.empty() && base.back() == u'/')
        base.pop_back();
    return base;
}

// The file's value, or the current one when the key is missing or empty.
std::u16string overrideValue(const IniFile& ini, std::u16string_view key, const std::u16string& current)
{
    const std::u16string value = ini.readString(kSection, key);
    return value.empty() ? current : value;
}

std::u16string overridePath(const IniFile& ini, std::u16string_view key, const std::u16string& current)
{
    const std::u16string value = ini.readString(kSection, key);
    if (value.empty())
        return current;
    // Relative to the file, so that an installation can keep its certificates beside it.
    return absoluteCleanPath(pathInFolder(absoluteFolderOf(ini.path()), value));
}

} // namespace

ConnectionSettings ConnectionSettings::builtIn()
{
    ConnectionSettings settings;
    settings.portalBase = withoutTrailingSlash(text::fromUtf8(SALDOMON_PORTAL_BASE));
    settings.updateBase = withoutTrailingSlash(text::fromUtf8(SALDOMON_UPDATE_BASE));
    settings.publisherCertPath = text::fromUtf8(SALDOMON_PUBLISHER_CERT);
    settings.accountDomain = text::fromUtf8(SALDOMON_ACCOUNT_DOMAIN);
    settings.trustedCertsPath = text::fromUtf8(SALDOMON_TRUSTED_CERTS);
    return settings;
}

ConnectionSettings ConnectionSettings::load(const std::u16string& iniPath)
{
    const IniFile ini(iniPath);
    ConnectionSettings settings = builtIn();
    // Trimming runs after the override, so a file value of "/" is non-empty, wins over the
    // default, and ends up empty.
    settings.portalBase = withoutTrailingSlash(overrideValue(ini, u"АдресПортала", settings.portalBase));
    settings.updateBase = withoutTrailingSlash(overrideValue(ini, u"АдресОбновлений", settings.updateBase));
    // Only paths from the file are resolved against its folder; a built-in path stays as compiled.
    settings.publisherCertPath = overridePath(ini, u"СертификатИздателя", settings.publisherCertPath);
    settings.accountDomain = overrideValue(ini, u"ДоменАккаунта", settings.accountDomain);
    settings.trustedCertsPath = overridePath(ini, u"ДоверенныеСертификаты", settings.trustedCertsPath);
    return settings;
}

} // namespace settings
