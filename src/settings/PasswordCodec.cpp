#include "settings/PasswordCodec.h"

HexDigitTableType HexDigitTable;

void FillHexDigitTable()
{
    static const char* const bits[16] = {
        "0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
        "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111",
    };
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i)
        HexDigitTable[i] = {QChar(QLatin1Char(digits[i])), QString::fromLatin1(bits[i])};
}

QString ReverseText(const QString& text)
{
    QString reversed;
    reversed.reserve(text.size());
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        reversed.append(text.at(i));
    return reversed;
}

qint64 IntPower(qint64 base, int exponent)
{
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

int HexPairToCode(const QString& pair)
{
    // Only exact upper-case digits are found; anything else adds no bits at all, so "6a"
    // reads as "6".
    if (HexDigitTable[15].second.isEmpty()) // the window fills it; a caller before that too
        FillHexDigitTable();
    QString bitText;
    for (const QChar c : pair) {
        for (const auto& [digit, digitBits] : HexDigitTable) {
            if (digit == c) {
                bitText += digitBits;
                break;
            }
        }
    }
    const QString reversed = ReverseText(bitText);
    qint64 code = 0;
    for (qsizetype i = 0; i < reversed.size(); ++i) {
        if (reversed.at(i) == u'1')
            code += IntPower(2, static_cast<int>(i));
    }
    return static_cast<int>(code);
}

QString PasswordHexCodec(const QString& legacyValue)
{
    if (legacyValue.isEmpty())
        return {};
    QString password;
    if (legacyValue.size() == 1) {
        password.append(QChar(HexPairToCode(legacyValue)));
    } else {
        // A pair is taken while its first digit lies before the last position, so an odd
        // last digit is left out.
        for (qsizetype first = 0; first + 1 < legacyValue.size(); first += 2)
            password.append(QChar(HexPairToCode(legacyValue.mid(first, 2))));
    }
    const qsizetype end = password.indexOf(QChar(0));
    return end < 0 ? password : password.left(end);
}
