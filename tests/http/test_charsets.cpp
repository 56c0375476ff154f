// The character sets of pages and files through iconv: the same text for the same bytes
// as the program has always read (every byte of the Cyrillic code pages, UTF-8 with its
// broken sequences, byte order marks), the same bytes written back, the same names known.

#include "platform/linux/IconvCharsets.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The characters of bytes 0x80-0xFF.
const char16_t kWindows1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// The characters of bytes 0x80-0xFF.
const char16_t kKoi8R[128] = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,
    0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,
    0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,
    0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};
// The characters of bytes 0x80-0xFF.
const char16_t kIbm866[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Builds a byte string from integers, each cut to a char, so 0x80-0xFF become the matching raw
// bytes; cases can list bytes one by one instead of using literal escapes, where a hex escape can
// swallow a following letter or digit.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

// Spells each byte as two lowercase hex digits with no separator (0xC1 gives "c1"), so a failed
// comparison of binary data prints readable text.
std::string hex(std::string_view data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : data) {
        // The cast to unsigned char is needed because char may be signed: byte 0xC1 would be -63,
        // and shifting that would index outside digits.
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

std::string units(std::u16string_view text)
{
    std::string out;
    for (const char16_t c : text) {
        // Eight chars hold a space, four digits and the terminator, since a char16_t never needs
        // more than four hex digits.
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%s%04x", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

// One converter, built once at namespace scope, serves every test in this file.
const IconvCharsets charsets;

// Records a failure that names the charset when decode gives no value, then returns empty text so
// the test can go on comparing.
std::u16string decoded(std::string_view data, std::string_view charset)
{
    const std::optional<std::u16string> text = charsets.decode(data, charset);
    EXPECT_TRUE(text.has_value()) << charset;
    return text.value_or(u"");
}

} // namespace

TEST(Charsets, EveryByteOfTheCyrillicCodePages)
{
    struct Case {
        const char* name;
        const char16_t* upperHalf;
        bool ibmControls;
    };
    // Only ibm866 also rotates control characters in the lower half.
    const Case cases[] = {
        {"windows-1251", kWindows1251, false},
        {"koi8-r", kKoi8R, false},
        {"ibm866", kIbm866, true},
    };
    // Every byte 0x00-0xFF in order, so the position in the string equals the byte value.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string expected;
        // In the lower half each byte reads as the code point of the same value.
        for (int b = 0; b < 128; ++b)
            expected += static_cast<char16_t>(b);
        if (c.ibmControls) {
            // IBM's PC code pages swap three control characters around.
            expected[0x1A] = 0x1C;
            // The three writes touch three different slots, so their order does not matter: byte
            // 0x1A reads as U+001C, 0x1C as U+007F and 0x7F as U+001A.
            expected[0x1C] = 0x7F;
            expected[0x7F] = 0x1A;
        }
        // Adds the 128 table entries, so expected holds exactly 256 units, one per byte of all.
        expected.append(c.upperHalf, 128);
        // Comparing through units() makes a mismatch show which code unit differs, in hex.
        EXPECT_EQ(units(decoded(all, c.name)), units(expected));

        // Back again, byte for byte.
        const std::optional<Charsets::Encoded> encoded = charsets.encode(expected, c.name);
        // ASSERT ends the whole test, not only this case, because encoded is dereferenced on the
        // next lines.
        ASSERT_TRUE(encoded);
        EXPECT_EQ(hex(encoded->bytes), hex(all));
        // Every character of every code page has a form in it, so nothing was replaced.
        EXPECT_TRUE(encoded->complete);
    }
    // ISO-8859-1 maps each byte to the code point of the same value, so no table is needed.
    std::u16string latin1;
    for (int b = 0; b < 256; ++b)
        latin1 += static_cast<char16_t>(b);
    EXPECT_EQ(decoded(all, "iso-8859-1"), latin1);
}

TEST(Charsets, BrokenUtf8BecomesReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // The first four cases are valid: two-byte, three-byte, the last three-byte value before the
    // surrogate range, and a four-byte sequence that becomes a surrogate pair in UTF-16.
    const Case cases[] = {
        {bytes({0xD0, 0x91, 0xD0, 0xB0}), u"\u0411\u0430"},
        {bytes({0xEF, 0xBF, 0xBF}), u"\uFFFF"},
        {bytes({0xED, 0x9F, 0xBF}), u"\uD7FF"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
        // Each byte that cannot start or continue a sequence is one U+FFFD, and reading
        // goes on with the byte after the one that started a broken sequence.
        {bytes({0x80}), u"\uFFFD"},
        {bytes({0xFF}), u"\uFFFD"},
        {bytes({0xC1, 0xE0, 0xEB, 0xE0, 0xED, 0xF1}), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {bytes({0xC0, 0xAF}), u"\uFFFD\uFFFD"},               // overlong
        {bytes({0xE0, 0x80, 0x8F}), u"\uFFFD\uFFFD\uFFFD"},   // overlong
        {bytes({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD\uFFFD"},   // a surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {bytes({0xF8, 0x88, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {bytes({0xE2, 0x82, 0x41}), u"\uFFFD\uFFFDA"},
        {bytes({0xF0, 0x9F, 0x98, 0x41}), u"\uFFFD\uFFFD\uFFFDA"},
        // A sequence cut off by the end is left out.
        {bytes({0x41, 0xC3}), u"A"},
        {bytes({0xE2, 0x82}), u""},
        {bytes({0xF0, 0x9F, 0x98}), u""},
        // A byte order mark is dropped at the start only.
        {bytes({0xEF, 0xBB, 0xBF, 0x41}), u"A"},
        {bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0x41}), u"\uFEFFA"},
        {bytes({0x41, 0xEF, 0xBB, 0xBF, 0x42}), u"A\uFEFFB"},
    };
    for (const Case& c : cases) {
        // The input bytes in hex name the failing case in the test output.
        SCOPED_TRACE(hex(c.bytes));
        EXPECT_EQ(units(decoded(c.bytes, "utf-8")), units(c.text));
    }
}

TEST(Charsets, ByteOrderMarks)
{
    // The UTF-8 mark followed by 'A', then 'A' after a little-endian and after a big-endian UTF-16
    // mark.
    const std::string utf8Bom = bytes({0xEF, 0xBB, 0xBF, 0x41});
    const std::string littleBom = bytes({0xFF, 0xFE, 0x41, 0x00});
    const std::string bigBom = bytes({0xFE, 0xFF, 0x00, 0x41});
    // Only UTF-8 and UTF-16 read a mark; an 8-bit code page sees its characters.
    EXPECT_EQ(units(decoded(utf8Bom, "windows-1251")), "043f 00bb 0457 0041");
    EXPECT_EQ(units(decoded(utf8Bom, "koi8-r")), "041e 2569 00a9 0041");
    EXPECT_EQ(units(decoded(utf8Bom, "iso-8859-1")), "00ef 00bb 00bf 0041");
    // Plain utf-16 takes the byte order from the mark, whichever it is, and drops the mark.
    EXPECT_EQ(units(decoded(littleBom, "utf-16")), "0041");
    EXPECT_EQ(units(decoded(bigBom, "utf-16")), "0041");
    EXPECT_EQ(units(decoded(littleBom, "utf-16le")), "0041");
    // A mark of the other order is not read as one under utf-16le: FE FF read little-endian give
    // U+FFFE, then 00 41 give U+4100.
    EXPECT_EQ(units(decoded(bigBom, "utf-16le")), "fffe 4100");
    EXPECT_EQ(units(decoded(bigBom, "utf-16be")), "0041");
    // The odd last byte is left out, as a UTF-8 sequence cut off by the end is.
    EXPECT_EQ(units(decoded(bytes({0x41, 0x00, 0x42}), "utf-16le")), "0041"); // odd last byte
}

TEST(Charsets, WhatHasNoFormIsReplaced)
{
    // complete is true only when every character was written in its own form, with nothing
    // replaced or dropped.
    struct Case {
        const char* charset;
        std::u16string text;
        std::string bytes;
        bool complete;
    };
    // Cyrillic letters, the euro and currency signs, a CJK character, a valid surrogate pair, a
    // lone high surrogate before x and a lone low one before y. In windows-1251 the CJK character,
    // the pair and each lone surrogate each become one 0x1A, so the pair costs one byte, not two.
    const std::u16string mixed = u"\u0411\u0430\u043b\u0430\u043d\u0441 \u20ac \u00a4 \u0451\u20ac\u4e2d"
                                 u"\U0001F600\xD83Dx\xDE00y";
    // ISO-8859-1 substitutes '?' instead, and there the emoji gives two '?', one per code unit;
    // utf-8 writes a lone surrogate in the middle as the three bytes of U+FFFD.
    const Case cases[] = {
        {"windows-1251", u"\u0411\u0430\u043b\u0430\u043d\u0441", bytes({0xC1, 0xE0, 0xEB, 0xE0, 0xED, 0xF1}), true},
        {"windows-1251", mixed,
         bytes({0xC1, 0xE0, 0xEB, 0xE0, 0xED, 0xF1, 0x20, 0x88, 0x20, 0xA4, 0x20, 0xB8, 0x88, 0x1A,
                0x1A, 0x1A, 0x78, 0x1A, 0x79}),
         false},
        {"koi8-r", mixed,
         bytes({0xE2, 0xC1, 0xCC, 0xC1, 0xCE, 0xD3, 0x20, 0x1A, 0x20, 0x1A, 0x20, 0xA3, 0x1A, 0x1A,
                0x1A, 0x1A, 0x78, 0x1A, 0x79}),
         false},
        // IBM866 substitutes 0x7F, its SUB.
        {"ibm866", u"\u0411\u20ac", bytes({0x81, 0x7F}), false},
        {"iso-8859-1", u"\u0411\u00e9\U0001F600", bytes({'?', 0xE9, '?', '?'}), false},
        {"utf-8", u"\u0411\xDE00x", bytes({0xD0, 0x91, 0xEF, 0xBF, 0xBD, 'x'}), false},
        // Windows-1251 leaves 0x98 free: U+0098 goes there.
        {"windows-1251", u"\u0098a", bytes({0x98, 'a'}), true},
        // Invisible characters without a form are dropped rather than replaced.
        {"windows-1251", u"\uFEFFa\u200Bb\u00ADc", bytes({'a', 'b', 0xAD, 'c'}), false},
        {"koi8-r", u"\u00ADc", bytes({'c'}), false},
        // A surrogate at the very end waits for a partner that never comes.
        {"utf-8", u"x\xD83D", bytes({'x'}), true},
        {"utf-8", u"x\xDE00", bytes({'x'}), true},
        {"windows-1251", u"a\xD83D", bytes({'a'}), true},
        {"windows-1251", u"\xDE00", bytes({0x1A}), false},
        {"utf-16le", u"\u0410b\xDE00", bytes({0x10, 0x04, 'b', 0x00, 0x00, 0xDE}), true},
        {"utf-16be", u"\u0410b", bytes({0x04, 0x10, 0x00, 'b'}), true},
    };
    // A lone surrogate at the end is dropped with complete still true, except in the windows-1251
    // case where a lone low surrogate is the whole text; utf-16le keeps it as its own two bytes.
    for (const Case& c : cases) {
        // Charset and text in hex units name the failing case.
        SCOPED_TRACE(std::string(c.charset) + " " + units(c.text));
        const std::optional<Charsets::Encoded> encoded = charsets.encode(c.text, c.charset);
        // Stops the test at the first charset that encode rejects, since encoded is dereferenced
        // below.
        ASSERT_TRUE(encoded);
        EXPECT_EQ(hex(encoded->bytes), hex(c.bytes));
        EXPECT_EQ(encoded->complete, c.complete);
    }
}

TEST(Charsets, NamesAreMatchedLoosely)
{
    // The bytes that the expectation below reads as the same word in any spelling of the name.
    const std::string balance = bytes({0xC1, 0xE0, 0xEB, 0xE0, 0xED, 0xF1});
    // Spellings differ in case, separators, an x- prefix, a trailing parameter after a comma and
    // other aliases of the same code page.
    for (const char* name : {"windows-1251", "Windows-1251", "WINDOWS_1251", "windows1251", "Windows 1251",
                             "cp1251", "CP-1251", "x-cp1251", "cp1251,version=1", "ansi1251"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decoded(balance, name), U("Баланс"));
    }
    // Every name here must work in both directions; decoding and encoding the single letter a is
    // enough to show the name is known.
    for (const char* name : {"koi8-r", "KOI8R", "koi8", "csKOI8R", "ibm866", "cp866", "866",
                             "utf-8", "UTF8", "utf_8", "unicode-1-1-utf-8", "iso-8859-1", "latin1",
                             "l1", "ISO_8859-1", "iso-8859-01", "us-ascii", "ascii", "utf-16",
                             "utf-16le", "utf-32", "iso-8859-5", "cyrillic", "koi8-u", "macintosh",
                             "x-mac-cyrillic", "windows-1252", "shift_jis", "euc-jp", "gbk",
                             "gb2312", "gb18030", "big5", "euc-kr", "iso-2022-jp", "utf-7"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(charsets.decode("a", name).has_value());
        EXPECT_TRUE(charsets.encode(u"a", name).has_value());
    }
    // Unknown, and so read byte for byte by the caller as before. iconv knows some of
    // these, but the program never did.
    for (const char* name : {"", "x-no-such-charset", "win-1251", "windows-1251//TRANSLIT",
                             "UTF-8//IGNORE", "x-user-defined", "ms-cyrl", "koi8-ru", "iso-ir-111",
                             "iso-8859-16"}) {
        // An unknown name gives no value at all, not an empty text; the empty name and iconv's
        // //TRANSLIT and //IGNORE suffixes are among those refused.
        SCOPED_TRACE(name);
        EXPECT_FALSE(charsets.decode("a", name).has_value());
        EXPECT_FALSE(charsets.encode(u"a", name).has_value());
    }
}

TEST(Charsets, MultiByteSetsAndLongTexts)
{
    // Shift_JIS "日本" and a text longer than iconv's buffer.
    EXPECT_EQ(decoded(bytes({0x93, 0xFA, 0x96, 0x7B}), "shift_jis"), u"\u65E5\u672C");
    // 5000 copies of seven bytes make a 35000-byte page, with its text built alongside from the
    // same word.
    std::string page;
    std::u16string text;
    for (int i = 0; i < 5000; ++i) {
        page += bytes({0xC1, 0xE0, 0xEB, 0xE0, 0xED, 0xF1, ' '});
        text += U("Баланс ");
    }
    EXPECT_EQ(decoded(page, "windows-1251"), text);
    // Encodes through a different alias of the same code page to get the very bytes of the page
    // back.
    const std::optional<Charsets::Encoded> back = charsets.encode(text, "cp1251");
    ASSERT_TRUE(back);
    // Raw bytes are compared here because hex() of 35000 bytes would make a failure message twice
    // as long.
    EXPECT_EQ(back->bytes, page);
    // A stateful set ends its output in the initial state.
    const std::optional<Charsets::Encoded> jis = charsets.encode(u"a\u65E5", "iso-2022-jp");
    ASSERT_TRUE(jis);
    // Decoding the output gives the input back, so the state switches were written correctly.
    EXPECT_EQ(decoded(jis->bytes, "iso-2022-jp"), u"a\u65E5");
    // The last three bytes must be the escape sequence that brings the output back to its initial
    // state.
    EXPECT_EQ(hex(jis->bytes.substr(jis->bytes.size() - 3)), hex("\x1b(B"));
}
