/*
 * Turns the history's numbers into display text: a kopeck amount becomes a grouped Russian-style
 * money string or a plain dotted decimal, a date or local time becomes "dd.mm.yyyy hh:mm" or ISO
 * 8601 with its offset, and a day count becomes one of three Russian days-left phrases. The money
 * functions share partsOf for the sign split and twoDigits for the kopecks.
 */
#include "history/HistoryText.h"

#include "text/Text.h"

#include <cstdio>
#include <cstdlib>

namespace history {

namespace {

// Zero-padded to at least two digits: 5 gives "05", 123 stays "123".
std::string twoDigits(int value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string fourDigits(int value)
{
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%04d", value);
    return buffer;
}

// Sign, roubles and kopecks of an amount, the magnitude unsigned so that every value has one.
struct Parts {
    bool negative;
    std::uint64_t roubles;
    unsigned kopecks;
};

Parts partsOf(std::int64_t kopecks)
{
    // The magnitude is negated in unsigned arithmetic, so even the most negative int64 gets one
    // without overflow; -505 gives negative, 5 roubles, 5 kopecks.
    const std::uint64_t magnitude =
        kopecks < 0 ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
    return {kopecks < 0, magnitude / 100, static_cast<unsigned>(magnitude % 100)};
}

} // namespace

std::u16string moneyText(std::int64_t kopecks, char16_t ds)
{
    const Parts parts = partsOf(kopecks);
    const std::string digits = std::to_string(parts.roubles);
    std::u16string text = parts.negative ? u"-" : u"";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes before a digit when the digits left, counting it, are a multiple of three:
        // "1234567" becomes "1 234 567", and with ds ',' and 50 kopecks "1 234 567,50".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += u' ';
        text += static_cast<char16_t>(digits[i]);
    }
    text += ds;
    text += text::fromUtf8(twoDigits(static_cast<int>(parts.kopecks)));
    return text;
}

std::string moneyPlain(std::int64_t kopecks)
{
    const Parts parts = partsOf(kopecks);
    // -123456 gives "-1234.56"; no grouping and always a dot.
    return (parts.negative ? "-" : "") + std::to_string(parts.roubles) + "." + twoDigits(static_cast<int>(parts.kopecks));
}

std::u16string dateText(const Date& date)
{
    return text::fromUtf8(twoDigits(date.day) + "." + twoDigits(date.month) + "." + fourDigits(date.year));
}

std::u16string dateTimeText(const LocalTime& time)
{
    return dateText(time.date) + text::fromUtf8(" " + twoDigits(time.hour) + ":" + twoDigits(time.minute));
}

std::string isoText(const LocalTime& time)
{
    // utcOffset is in seconds east of UTC; the sign is written apart from the magnitude, so 10800
    // gives "+03:00" and -16200 gives "-04:30" (16200 / 60 % 60 = 30).
    const std::int32_t offset = std::abs(time.utcOffset);
    return fourDigits(time.date.year) + "-" + twoDigits(time.date.month) + "-" + twoDigits(time.date.day) + "T"
           + twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second)
           + (time.utcOffset < 0 ? "-" : "+") + twoDigits(offset / 3600) + ":" + twoDigits(offset / 60 % 60);
}

std::u16string daysLeftHint(std::int64_t days)
{
    return u"Хватит примерно на " + text::number(days) + u" дн.";
}

std::u16string daysLeftLabel(std::int64_t days)
{
    return u"Хватит на " + text::number(days) + u" дн.";
}

std::u16string daysLeftNotice(std::int64_t days)
{
    // The two lines of the notice are joined by a carriage return.
    return u"Денег хватит примерно на " + text::number(days) + u" дн.\rРекомендуется ПОПОЛНИТЬ БАЛАНС.";
}

} // namespace history
