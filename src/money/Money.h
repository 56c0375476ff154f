#pragma once
// Money texts: the balance figure read from the portal page becomes an Amount, and
// Amounts become the texts shown in the label, status line, tray hint and notices.
// Every routine takes the decimal separator explicitly; callers pass the user's
// (UserDecimalSeparator()). None of them keeps state.

#include <QChar>
#include <QString>
#include <cstdint>
#include <stdexcept>

// A money value in 1/10000 rouble.
using Amount = std::int64_t;
constexpr Amount kUnitsPerRouble = 10000;

// Raised by ParseAmount for a malformed number ("5-", "1,2,3").
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by ValueToAmount when the product does not fit an Amount.
class InvalidOperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decimal separator of the user's regional settings.
QChar UserDecimalSeparator();

QString NormalizeNumber(const QString& text, QChar ds);
double ParseAmount(const QString& text, QChar ds);
Amount ValueToAmount(double value);
QString AmountToText(Amount amount, QChar ds);
QString NormalizeAmount(const QString& text, QChar ds);
QString FormatRublesKopecks(const QString& text, QChar ds);
QString GroupThousands(const QString& text, QChar ds);
