// The program's text operations: UTF-8 and UTF-16 conversion, white space as the window
// system counts it, and case-insensitive matching of Cyrillic names.

#include "text/Text.h"

#include <gtest/gtest.h>

TEST(TextTest, Utf8RoundTripKeepsEveryCharacter)
{
    const std::u16string samples[] = { u"", u"abc", u"Баланс: 123,45 р.", u"€", u"\U0001F600 smile",
                                       std::u16string(1, u'\0') + u"x" };
    for (const std::u16string& sample : samples)
        EXPECT_EQ(text::fromUtf8(text::toUtf8(sample)), sample);
    EXPECT_EQ(text::toUtf8(u"Я"), "\xD0\xAF");
    EXPECT_EQ(text::toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(TextTest, MalformedOrUnpairedBecomesReplacementCharacter)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        { "\xFF", u"\uFFFD" },               // never a UTF-8 byte
        { "a\xD0", u"a\uFFFD" },             // cut short at the end
        { "\xD0" "a", u"\uFFFDa" },          // cut short by an ASCII byte
        { "\xC0\xAF", u"\uFFFD\uFFFD" },     // overlong form
        { "\xE2\x82" "a", u"\uFFFD\uFFFDa" },  // one replacement per byte of a cut sequence
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" }, // an encoded surrogate
        { "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD" }, // beyond U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::fromUtf8(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(text::toUtf8(std::u16string(1, char16_t(0xD800))), "?");
    EXPECT_EQ(text::toUtf8(std::u16string(1, char16_t(0xDC00)) + u"a"), "?a");
}

TEST(TextTest, TrimmedRemovesWhiteSpaceOfEveryKind)
{
    EXPECT_EQ(text::trimmed(u" \t\r\n\v\f x y \u00A0\u3000\u2028"), u"x y");
    EXPECT_EQ(text::trimmed(u"\u200Bx"), u"\u200Bx"); // a zero-width space is not white space
    EXPECT_EQ(text::trimmed(u"   "), u"");
    EXPECT_EQ(text::trimmedAscii(" \r\nab c\t"), "ab c");
}

TEST(TextTest, CaseInsensitiveMatchCoversLatinAndCyrillic)
{
    EXPECT_TRUE(text::equalsIgnoringCase(u"Настройки", u"НАСТРОЙКИ"));
    EXPECT_TRUE(text::equalsIgnoringCase(u"ЁЖ", u"ёж"));
    EXPECT_TRUE(text::equalsIgnoringCase(u"Login", u"lOGIN"));
    EXPECT_TRUE(text::equalsIgnoringCase(u"ÀÉ", u"àé"));
    EXPECT_FALSE(text::equalsIgnoringCase(u"Настройки", u"Настройка"));
    EXPECT_FALSE(text::equalsIgnoringCase(u"×", u"÷")); // signs, not letters
    EXPECT_EQ(text::toLowerAscii(u"ABC Я"), u"abc Я");
}

TEST(TextTest, SplitReplaceAndNumbers)
{
    EXPECT_EQ(text::split(u"a,,b,", u','), (std::vector<std::u16string>{ u"a", u"", u"b", u"" }));
    EXPECT_EQ(text::replaceAll(u"a\rb\r", u"\r", u"\r\n"), u"a\r\nb\r\n");
    EXPECT_EQ(text::number(-9223372036854775807LL - 1), u"-9223372036854775808");
    EXPECT_EQ(text::fromLatin1("\xE9"), u"é");
    EXPECT_EQ(text::toLatin1(u"éЯ"), "\xE9?");
}
