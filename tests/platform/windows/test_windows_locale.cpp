// The user's regional settings as Windows gives them. The tests run with a Russian user
// locale (scripts/lib/wine-run), as the program's users have.

#include "platform/windows/UserLocale.h"

#include "WindowsTestSupport.h"

using namespace windows_test;

TEST(UserLocaleTest, RussianDecimalSeparatorAndShortDate)
{
    // The expected separator and dates below hold only for a Russian (Russia) user locale with
    // default sorting, so an ASSERT stops the test here instead of reporting every check against
    // another locale.
    ASSERT_EQ(::GetUserDefaultLCID(), static_cast<LCID>(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), SORT_DEFAULT)))
        << "the tests expect a Russian user locale";
    const UserLocale locale;
    EXPECT_EQ(locale.decimalSeparator(), u',');
    // The short date is day, month and year with dots and zero-padded day and month: 5 January
    // 2027 gives "05.01.2027"; 29 February 2028 checks a leap day.
    EXPECT_EQ(locale.shortDate(Date{2026, 12, 20}), u"20.12.2026");
    EXPECT_EQ(locale.shortDate(Date{2027, 1, 5}), u"05.01.2027");
    EXPECT_EQ(locale.shortDate(Date{2028, 2, 29}), u"29.02.2028");
}

TEST(UserLocaleTest, FollowsWhatWindowsSaysForTheUser)
{
    wchar_t separator[8] = {};
    // The returned count includes the terminator, so more than 1 means at least one separator
    // character was written.
    ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8), 1);
    SYSTEMTIME day {};
    day.wYear = 2026;
    day.wMonth = 3;
    day.wDay = 8;
    wchar_t date[64] = {};
    ASSERT_GT(::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, date, 64, nullptr), 1);

    const UserLocale locale;
    // Only the first character of Windows' separator is compared, since decimalSeparator gives a
    // single UTF-16 unit.
    EXPECT_EQ(locale.decimalSeparator(), static_cast<char16_t>(separator[0]));
    EXPECT_EQ(locale.shortDate(Date{2026, 3, 8}), u16(date));
}
