// Character sets through the Windows code pages: the same texts and bytes as the program
// gets on Linux for the sets pages use, the same names, the same replacements.

#include "platform/windows/CodePageCharsets.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

const CodePageCharsets charsets;

struct DecodeCase {
    const char* charset;
    std::string bytes;
    std::u16string text;
};

} // namespace

TEST(WindowsCharsetsTest, DecodesThePortalsSets)
{
    const DecodeCase cases[] = {
        {"windows-1251", "\xC1\xE0\xEB\xE0\xED\xF1: 12,50 \xF0.", u"Баланс: 12,50 р."},
        {"CP1251", "\xA8\xB8\xB9", u"Ёё№"},
        {"Windows1251", "\x98", u"\u0098"}, // a byte the set leaves free: its C1 control
        {"koi8-r", "\xE2\xC1\xCC\xC1\xCE\xD3", u"Баланс"},
        {"KOI8-U", "\xA4\xA6\xA7\xAD", u"єіїґ"},
        {"ibm866", "\x81\xA0\xAB\xA0\xAD\xE1", u"Баланс"},
        {"cp866", "\x1A\x1C\x7F", u"\u001C\u007F\u001A"}, // IBM's controls, as on Linux
        {"iso-8859-5", "\xB1\xD0\xDB", u"Бал"},
        {"x-mac-cyrillic", "\x81\xE0\xEB", u"Бал"},
        {"ISO-8859-1", "\xE9\x80\xFF", u"é\u0080ÿ"},
        {"us-ascii", "plain", u"plain"},
        {"UTF-8", "\xEF\xBB\xBF\xD0\x91\xE2\x82\xAC", u"Б€"}, // byte order mark dropped
        {"utf8", "a\xFF" "b\xD0", u"a\uFFFDb"},            // bad byte replaced, cut end left out
        {"UTF-16", "\xFF\xFE\x11\x04", u"Б"},
        {"UTF-16", "\xFE\xFF\x04\x11", u"Б"},
        {"utf-16le", "\x11\x04" "a", u"Б"},                // odd last byte left out
        {"UTF-16BE", "\x04\x11", u"Б"},
        {"UTF-32", "\x00\x00\x04\x11"s, u"Б"},
        {"utf-32le", "\x00\xF6\x01\x00\x11\x04\x00"s, u"\U0001F600"}, // cut end left out
        {"Shift_JIS", "\x93\xFA\x96\x7B", u"日本"},
        {"shift_jis", "a\x93", u"a"},                        // a double-byte character cut off
        {"GBK", "\xD6\xD0\xCE\xC4", u"中文"},
        {"Big5", "\xA4\xA4\xA4\xE5", u"中文"},
        {"EUC-KR", "\xC7\xD1", u"한"},
    };
    for (const DecodeCase& c : cases) {
        const auto text = charsets.decode(c.bytes, c.charset);
        ASSERT_TRUE(text) << c.charset;
        EXPECT_EQ(*text, c.text) << c.charset;
    }
}

TEST(WindowsCharsetsTest, EncodesWithTheSetsSubstitutionWhereACharacterHasNoForm)
{
    struct Case {
        const char* charset;
        std::u16string text;
        std::string bytes;
        bool complete;
    };
    const Case cases[] = {
        {"windows-1251", u"Привет, мир", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", true},
        {"windows-1251", u"ä€", "\x1A\x88", false},        // no best-fit "a" for "ä"
        {"windows-1251", u"a\u200Bb", "ab", false},        // an invisible character is dropped
        {"koi8-r", u"Ёж", "\xB3\xD6", true},
        {"ibm866", u"Б\u001C", "\x81\x1A", true},
        {"ibm866", u"€", "\x7F", false},
        {"macintosh", u"Ж", "?", false},
        {"iso-8859-1", u"éЖ", "\xE9?", false},
        {"UTF-8", u"Б\U0001F600", "\xD0\x91\xF0\x9F\x98\x80", true},
        {"UTF-8", u"a\xD800" "b", "a\xEF\xBF\xBD" "b", false}, // lone surrogate
        {"UTF-8", u"a\xD800", "a", true},                      // cut-off pair at the very end
        {"utf-16le", u"Б", "\x11\x04", true},
        {"UTF-16BE", u"Б", "\x04\x11", true},
        {"UTF-32BE", u"Б", "\x00\x00\x04\x11"s, true},
        {"Shift_JIS", u"日本", "\x93\xFA\x96\x7B", true},
    };
    for (const Case& c : cases) {
        const auto encoded = charsets.encode(c.text, c.charset);
        ASSERT_TRUE(encoded) << c.charset;
        EXPECT_EQ(encoded->bytes, c.bytes) << c.charset;
        EXPECT_EQ(encoded->complete, c.complete) << c.charset;
    }
}

TEST(WindowsCharsetsTest, NamesAreMatchedLooselyAndUnknownOnesRefused)
{
    for (const char* name : {"windows-1251", "Windows-1251", "WINDOWS_1251", "cp1251", "x-cp1251", "CP-1251"})
        EXPECT_EQ(charsets.decode("\xC0", name), u"А") << name;
    EXPECT_EQ(charsets.decode("\xE9", "ISO-8859-01"), u"é");
    EXPECT_EQ(charsets.decode("\xE9", "latin1,option"), u"é");
    // Any code page Windows has, by number.
    EXPECT_EQ(charsets.decode("\x80", "CP1252"), u"€");
    for (const char* name : {"", "x-unknown", "iso-8859-16", "cp99999", "windows-0"}) {
        EXPECT_EQ(charsets.decode("abc", name), std::nullopt) << name;
        EXPECT_EQ(charsets.encode(u"abc", name), std::nullopt) << name;
    }
}

TEST(WindowsCharsetsTest, RoundTripsEveryByteOfTheCyrillicCodePages)
{
    for (const char* name : {"windows-1251", "koi8-r", "ibm866"}) {
        std::string all;
        for (int b = 0; b < 256; ++b)
            all += static_cast<char>(b);
        const auto text = charsets.decode(all, name);
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(text->size(), 256u) << name;
        const auto back = charsets.encode(*text, name);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->bytes, all) << name;
        EXPECT_TRUE(back->complete) << name;
    }
}
