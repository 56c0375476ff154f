// The user's regional settings on Windows: GetLocaleInfoEx and GetDateFormatEx of the
// user's default locale, read at every call so that a change in the Control Panel counts
// from the next text the program shows.

#include "platform/windows/UserLocale.h"

#include "platform/Log.h"
#include "platform/windows/Wide.h"

#include <windows.h>

#include <string>

char16_t UserLocale::decimalSeparator() const
{
    wchar_t separator[8] = {}; // at most 3 characters and the terminator
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) > 1)
        return static_cast<char16_t>(separator[0]);
    platform::LogWarning("regional settings: no decimal separator: " + platform::windows::errorText(::GetLastError()));
    return u',';
}

std::u16string UserLocale::shortDate(const Date& date) const
{
    SYSTEMTIME time {};
    time.wYear = static_cast<WORD>(date.year);
    time.wMonth = static_cast<WORD>(date.month);
    time.wDay = static_cast<WORD>(date.day);
    wchar_t buffer[128] = {};
    const int length = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer, 128, nullptr);
    if (length > 1)
        return platform::windows::fromWide(std::wstring_view(buffer, static_cast<std::size_t>(length - 1)));
    platform::LogWarning("regional settings: the short date form failed: "
                         + platform::windows::errorText(::GetLastError()));
    const auto twoDigits = [](int value) {
        return std::u16string{static_cast<char16_t>(u'0' + value / 10 % 10), static_cast<char16_t>(u'0' + value % 10)};
    };
    std::u16string year;
    for (const char c : std::to_string(date.year))
        year += static_cast<char16_t>(c);
    return twoDigits(date.day) + u"." + twoDigits(date.month) + u"." + year;
}
