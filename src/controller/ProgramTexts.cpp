/*
 * Builds the program's user-facing texts: fixed Russian strings for the caption, the about and
 * help boxes and the notices, plus small rules that assemble texts from a version, a path, a file
 * name or the file-placement mode. Each function returns a fresh string and touches no state, and
 * the callers decide where it is shown.
 */
#include "controller/ProgramTexts.h"

#include "platform/Paths.h"
#include "window/WindowDescription.h"
#include "text/Text.h"

#include <filesystem>

using namespace std::string_literals;

namespace controller {

std::u16string designCaption()
{
    return std::u16string(window::kMainWindow.caption);
}

std::u16string versionCaptionSuffix(std::u16string_view version)
{
    return u".  Версия "s + std::u16string(version);
}

std::u16string fileNameOf(const std::u16string& path)
{
    // std::filesystem splits the path on the separators of the platform it was built for. An empty
    // path, or one ending in a separator, gives an empty name.
    return std::filesystem::path(path).filename().u16string();
}

std::u16string programTitle(std::u16string_view executableFileName)
{
    // find returns npos when there is no dot, and substr then keeps the whole name. A name that
    // starts with a dot gives an empty stem, and so an empty title.
    const std::u16string_view stem = executableFileName.substr(0, executableFileName.find(u'.'));
    if (stem.empty())
        return {};
    // Executable names are Latin letters; the folding is the lower case of every letter
    // of the Latin, Greek and Cyrillic alphabets.
    return std::u16string(stem.substr(0, 1)) + text::foldCase(stem.substr(1));
}

std::u16string errorDisplayText(std::u16string_view message)
{
    std::u16string shown(message);
    // The comparison is by code unit. '!' and ',' are below '.', so "Ошибка!" stays as it is,
    // while "Timeout" becomes "Timeout." and so does a text ending in a digit or '?'. An empty
    // message stays empty.
    if (!shown.empty() && shown.back() > u'.')
        shown += u'.';
    return shown;
}

std::u16string aboutText()
{
    // Every line is joined with a lone CR, never CR LF, unlike the help text and the
    // file-locations note.
    const std::u16string cr = u"\r"s;
    return u"Saldomon — программа слежения за балансом Tivanet"s + cr + platform::bundledCodeCredits()
        + cr + cr + u"https://saldomon.example.org/"s + cr
        + u"Программа предназначена для управления аккаунтом tivanet в обход web версии ЛКСП."s;
}

std::u16string helpText()
{
    // The line breaks mix CR and CR LF, and the second and third lines together describe the one
    // setting ПорогПредупреждения.
    return u"Основные параметры в файле settings.ini\r"
           u">> ПорогПредупреждения - Задает порог минимума баланса, ниже которого выводится напоминание\r\n"
           u"      о необходимости пополнить баланс. По умолчанию равен 2 р.\r"
           u">> ПериодПроверкиБаланса - Интервал проверки баланса в секундах. По умолчанию 3600 секунд (один час)"s;
}

std::u16string fileLocationsNote(std::u16string_view settingsPath, std::u16string_view logPath)
{
    return u"Файл настроек: "s + std::u16string(settingsPath) + u"\r\nЖурнал работы: "s + std::u16string(logPath);
}

std::u16string fileModeLine(const settings::ProgramFiles& files)
{
    using Reason = settings::ProgramFiles::Reason;
    std::u16string why;
    // The switch sets why for each listed Reason; a value outside them leaves it empty and the
    // line ends in "()".
    switch (files.why) {
    case Reason::NoUserFolders: why = u"система хранит файлы программы рядом с ней"; break;
    case Reason::PortableMark: why = u"рядом с программой лежит файл .portable"; break;
    case Reason::FolderWritable: why = u"в папку программы можно писать"; break;
    case Reason::UnderUsr: why = u"программа лежит в /usr"; break;
    case Reason::FolderNotWritable: why = u"в папку программы нельзя писать"; break;
    case Reason::InstallerMark: why = u"рядом с программой лежит installed.txt установщика"; break;
    case Reason::NowhereToInstallTo: why = u"папки пользователя не найдены"; break;
    }
    // installed() alone picks the opening, and the reason text follows it whichever mode that is.
    return (files.installed() ? u"Режим: установленная программа ("s : u"Режим: программа в своей папке ("s) + why
        + u")"s;
}

std::u16string updatesComeWithThePackageHint()
{
    return u"Программа установлена пакетом: её обновления приходят вместе с пакетом через менеджер пакетов системы."s;
}

std::u16string updatesComeWithTheInstallerHint()
{
    return u"Программа установлена для всех пользователей: её обновления приходят с новой версией установщика."s;
}

std::u16string tooManyAccountsText()
{
    return u"Программа следит не больше чем за пятью аккаунтами."s;
}

std::u16string newAccountIncompleteText()
{
    return u"Нужно указать логин и пароль аккаунта."s;
}

std::u16string accountAlreadyWatchedText(std::u16string_view login)
{
    return u"За аккаунтом "s + std::u16string(login) + u" программа уже следит."s;
}

std::u16string removeAccountCaption()
{
    return u"Удаление аккаунта"s;
}

std::u16string removeAccountQuestion(std::u16string_view name)
{
    return u"Перестать следить за аккаунтом «"s + std::u16string(name)
        + u"»? Его логин и пароль будут удалены из программы, история баланса останется."s;
}

std::u16string checkingBalanceHint()
{
    return u"Проверка баланса..."s;
}

std::u16string passwordNotSavedText()
{
    return u"Пароль не сохранён: хранилище паролей недоступно. При следующем запуске его нужно будет ввести снова."s;
}

std::u16string unknownErrorText()
{
    return u"Unknown error"s;
}

} // namespace controller
