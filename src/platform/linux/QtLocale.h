#pragma once
// The user's regional settings as Qt reads them from the system (LC_NUMERIC, LC_TIME, LANG).

#include "platform/Clock.h"

class QtLocale : public Locale {
public:
    // The first character of QLocale::system()'s decimal point; "," when it has none.
    char16_t decimalSeparator() const override;
    // QLocale::system()'s short date form ("20.12.2026" in Russia).
    std::u16string shortDate(const Date& date) const override;
};
