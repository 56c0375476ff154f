/*
 * Both answers come from QLocale::system() on each call; the date passes to QDate as its year,
 * month and day fields.
 */
#include "platform/linux/QtLocale.h"

#include <QDate>
#include <QLocale>
#include <QString>

char16_t QtLocale::decimalSeparator() const
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? u',' : point.front().unicode();
}

std::u16string QtLocale::shortDate(const Date& date) const
{
    return QLocale::system().toString(QDate(date.year, date.month, date.day), QLocale::ShortFormat).toStdU16String();
}
