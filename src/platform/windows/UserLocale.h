#pragma once
// The user's regional settings as Windows keeps them (Control Panel, Region): the decimal
// separator and the short date form of the user's default locale.

#include "platform/Clock.h"

class UserLocale final : public Locale {
public:
    // The first character of the locale's decimal separator (LOCALE_SDECIMAL); "," when
    // Windows gives none.
    char16_t decimalSeparator() const override;
    // The date in the locale's short date form (DATE_SHORTDATE: "20.12.2026" in Russia);
    // dd.MM.yyyy when Windows cannot format it.
    std::u16string shortDate(const Date& date) const override;
};
