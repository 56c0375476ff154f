#include "settings/Settings.h"

#include "settings/IniFile.h"
#include "settings/PasswordCodec.h"

#include <QDir>

namespace {

const QString Section = QStringLiteral("Настройки");
const QString LoginKey = QStringLiteral("Логин");
const QString LegacyPasswordKey = QStringLiteral("Пароль");
const QString AutoUpdateKey = QStringLiteral("АвтоОбновление");
const QString ThresholdKey = QStringLiteral("ПорогПредупреждения");
const QString PeriodKey = QStringLiteral("ПериодПроверкиБаланса");

constexpr qint32 DefaultThreshold = 2;
constexpr qint32 HighestThreshold = 999;
constexpr qint32 DefaultPeriod = 3600;

} // namespace

QString SettingsFilePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("settings.ini"));
}

void LoadSettings(const QString& programFolder, SettingsView& view, RunState& state,
                  PasswordStore& store)
{
    const IniFile ini(SettingsFilePath(programFolder));

    view.setLogin(ini.readString(Section, LoginKey));
    // A store that holds nothing, or cannot be reached, leaves the legacy value of the
    // file to fill the field; it moves to the store at the next save.
    if (const auto stored = store.read())
        view.setPassword(*stored);
    else
        view.setPassword(PasswordHexCodec(ini.readString(Section, LegacyPasswordKey)));
    view.setAutoUpdate(ini.readInteger(Section, AutoUpdateKey, 1) != 0);

    state.WarnThreshold = ini.readInteger(Section, ThresholdKey, DefaultThreshold);
    if (state.WarnThreshold > HighestThreshold)
        state.WarnThreshold = DefaultThreshold;
    state.CheckPeriod = ini.readInteger(Section, PeriodKey, DefaultPeriod);
    state.resetRunValues();
}

void SaveSettings(const QString& programFolder, const SettingsView& view, const RunState& state,
                  PasswordStore& store, const std::function<void()>& passwordNotSaved)
{
    IniFile ini(SettingsFilePath(programFolder));

    // The legacy key leaves the file only once the store holds the password, so that a
    // store that cannot be reached never costs the user the password. A cleared field
    // asks for no password at all: the legacy key goes in any case, and the user hears
    // of it only when an entry is still in the store after all.
    const QString password = view.password();
    bool legacyKeyGoes;
    if (password.isEmpty()) {
        legacyKeyGoes = true;
        if (!store.remove() && store.read().has_value() && passwordNotSaved)
            passwordNotSaved();
    } else {
        legacyKeyGoes = store.write(password);
        if (!legacyKeyGoes && passwordNotSaved)
            passwordNotSaved();
    }

    QList<IniEdit> edits;
    edits.append({Section, LoginKey, view.login()});
    if (legacyKeyGoes)
        edits.append({Section, LegacyPasswordKey, std::nullopt});
    edits.append({Section, AutoUpdateKey, view.autoUpdate() ? QStringLiteral("1") : QStringLiteral("0")});
    edits.append({Section, ThresholdKey, QString::number(state.WarnThreshold)});
    edits.append({Section, PeriodKey, QString::number(state.CheckPeriod)});
    // One write for all keys: when the file cannot be written, it stays as it was.
    ini.apply(edits);
}
