#pragma once
// Decoding of the legacy password form: the character codes in upper-case hexadecimal,
// two digits per character. Only read, to move such a password to the secret store.

#include <QString>
#include <array>
#include <utility>

// The 16 upper-case hexadecimal digits with their four-bit texts, most significant first.
using HexDigitTableType = std::array<std::pair<QChar, QString>, 16>;
extern HexDigitTableType HexDigitTable;
void FillHexDigitTable();

QString ReverseText(const QString& text);
qint64 IntPower(qint64 base, int exponent);
// Up to two digits; characters that are not upper-case digits add nothing.
int HexPairToCode(const QString& pair);
// A code 0 ends the password.
QString PasswordHexCodec(const QString& legacyValue);
