#include "settings/Settings.h"

#include "platform/Log.h"
#include "settings/AccountKeys.h"
#include "settings/IniFile.h"
#include "settings/PasswordCodec.h"
#include "settings/PathNames.h"
#include "text/Text.h"

namespace settings {

namespace {

constexpr std::u16string_view kSection = u"Настройки";
constexpr std::u16string_view kLegacyPasswordKey = u"Пароль";
constexpr std::u16string_view kAutoUpdateKey = u"АвтоОбновление";
constexpr std::u16string_view kPeriodKey = u"ПериодПроверкиБаланса";
constexpr std::u16string_view kDaysThresholdKey = u"ПорогДней";

constexpr std::int32_t kDefaultPeriod = 3600;
constexpr std::int32_t kDefaultDaysThreshold = 3;

IniEdit edit(std::u16string_view key, std::optional<std::u16string> value)
{
    return {std::u16string(kSection), std::u16string(key), std::move(value)};
}

// A store that holds nothing, or cannot be reached, leaves the legacy value of the file.
std::u16string passwordOf(const IniFile& ini, PasswordStore& store)
{
    if (const auto stored = store.read())
        return *stored;
    return decodeLegacyPassword(ini.readString(kSection, kLegacyPasswordKey));
}

} // namespace

std::u16string settingsFilePath(const std::u16string& settingsFolder)
{
    return pathInFolder(settingsFolder, u"settings.ini");
}

std::u16string savedLogin(const std::u16string& settingsFolder)
{
    return IniFile(settingsFilePath(settingsFolder)).readString(kSection, kLoginKey);
}

std::u16string savedPassword(const std::u16string& settingsFolder, PasswordStore& store)
{
    return passwordOf(IniFile(settingsFilePath(settingsFolder)), store);
}

void loadSettings(const std::u16string& settingsFolder, SettingsView& view, MonitorSettings& settings,
                  PasswordStore& store)
{
    const IniFile ini(settingsFilePath(settingsFolder));

    view.setLogin(ini.readString(kSection, kLoginKey));
    // A legacy value fills the field; it moves to the store at the next save.
    view.setPassword(passwordOf(ini, store));
    view.setAutoUpdate(ini.readInteger(kSection, kAutoUpdateKey, 1) != 0);

    settings.warnThreshold = readWarnThreshold(ini, kSection, kDefaultWarnThreshold);
    settings.checkPeriod = ini.readInteger(kSection, kPeriodKey, kDefaultPeriod);
    settings.daysThreshold = ini.readInteger(kSection, kDaysThresholdKey, kDefaultDaysThreshold);
}

void saveSettings(const std::u16string& settingsFolder, const SettingsView& view,
                  const MonitorSettings& settings, PasswordStore& store,
                  const std::function<void()>& passwordNotSaved)
{
    IniFile ini(settingsFilePath(settingsFolder));

    // The legacy key leaves the file only once the store holds the password, so that a
    // store that cannot be reached never costs the user the password. A cleared field
    // asks for no password at all: the legacy key goes in any case, and the user hears
    // of it only when an entry is still in the store after all.
    const std::u16string password = view.password();
    bool legacyKeyGoes;
    if (password.empty()) {
        legacyKeyGoes = true;
        if (!store.remove() && store.read().has_value()) {
            platform::LogWarning("password store: the entry of a cleared password could not be removed");
            if (passwordNotSaved)
                passwordNotSaved();
        }
    } else {
        legacyKeyGoes = store.write(password);
        if (!legacyKeyGoes) {
            platform::LogWarning("password store: the password could not be stored; the file keeps its legacy key");
            if (passwordNotSaved)
                passwordNotSaved();
        }
    }

    std::vector<IniEdit> edits;
    edits.push_back(edit(kLoginKey, view.login()));
    if (legacyKeyGoes)
        edits.push_back(edit(kLegacyPasswordKey, std::nullopt));
    edits.push_back(edit(kAutoUpdateKey, view.autoUpdate() ? u"1" : u"0"));
    edits.push_back(edit(kWarnThresholdKey, text::number(settings.warnThreshold)));
    edits.push_back(edit(kPeriodKey, text::number(settings.checkPeriod)));
    edits.push_back(edit(kDaysThresholdKey, text::number(settings.daysThreshold)));
    // One write for all keys: when the file cannot be written, it stays as it was.
    ini.apply(edits);
}

} // namespace settings
