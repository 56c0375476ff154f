/*
 * Holds the fixed Russian texts of the caption, about box and help box. Also shapes texts for
 * display: it derives the program title from the executable's name, turns the line separators into
 * breaks a box shows, and completes error messages with a period.
 */
#include "app/ProgramTexts.h"

QString DesignCaption()
{
    return QStringLiteral("Программа слежения за балансом Tivanet");
}

QString VersionCaptionSuffix(const QString& version)
{
    return QStringLiteral(".  Версия ") + version;
}

QString ProgramTitle(const QString& executableFileName)
{
    // The first dot, not the last, ends the stem: "SaldoMon.v2.exe" gives "SaldoMon", then
    // "Saldomon".
    const qsizetype dot = executableFileName.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? executableFileName : executableFileName.left(dot);
    // A name that is empty or starts with a dot yields an empty title.
    if (stem.isEmpty())
        return stem;
    // The first letter is kept as it stands, not upper-cased: "saldomon.exe" stays "saldomon".
    return stem.left(1) + stem.mid(1).toLower();
}

QString DisplayText(const QString& text)
{
    QString shown = text;
    // CR LF must go first; replacing lone CRs first would turn every CR LF into two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString ErrorDisplayText(const QString& message)
{
    // Codes up to '.' (0x2E), such as space, '!', ')' and ',', get no period. A letter, digit or
    // '?' (0x3F) does, so "Ошибка?" becomes "Ошибка?.". An empty message stays empty.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

QString AboutText()
{
    const QChar cr(u'\r');
    // The empty QString between two CRs makes the blank third line.
    return QStringLiteral("Saldomon — программа слежения за балансом Tivanet") + cr
        + QStringLiteral("В программе использован код Qt (The Qt Company и участники проекта Qt), "
                         "libcurl (Daniel Stenberg и участники), OpenSSL (OpenSSL Project) "
                         "и QtKeychain (Frank Osterfeld и участники)")
        + cr + QString() + cr + QStringLiteral("https://saldomon.example.org/") + cr
        + QStringLiteral("Программа предназначена для управления аккаунтом tivanet в обход web версии ЛКСП.");
}

QString HelpText()
{
    return QStringLiteral("Основные параметры в файле settings.ini") + QStringLiteral("\r")
        + QStringLiteral(">> ПорогПредупреждения - Задает порог минимума баланса, ниже которого "
                         "выводится напоминание")
        + QStringLiteral("\r\n")
        + QStringLiteral("      о необходимости пополнить баланс. По умолчанию равен 2 р.") + QStringLiteral("\r")
        + QStringLiteral(">> ПериодПроверкиБаланса - Интервал проверки баланса в секундах. По "
                         "умолчанию 3600 секунд (один час)");
}
