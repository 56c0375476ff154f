/*
 * Decodes bytes into UTF-16 text and encodes UTF-16 text into bytes for a character set given by
 * name. The name's nameKey form is looked up in a map built once from kFamilies. UTF-8, the UTF-16
 * kinds and Latin-1 go to the charset_rules functions; every other set goes through iconv, with
 * UTF-16LE bytes as the form in between. A Conversion owns each iconv handle. When iconv refuses a
 * byte or a character, the code substitutes for it, skips it and lets iconv go on, applying each
 * set's Quirk on the way. Every call opens its own handles, so calls share no conversion state.
 */
#include "platform/linux/IconvCharsets.h"

#include "platform/CharsetRules.h"
#include "text/Text.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <string>
#include <unordered_map>

namespace {

using namespace charset_rules;
using text::isHighSurrogate;
using text::isLowSurrogate;

// Chooses the path a set takes: the first five are handled without iconv, and Iconv uses the
// family's iconvName.
enum class Kind {
    Utf8,
    Utf16,   // byte order from a byte order mark, else the machine's
    Utf16Le,
    Utf16Be,
    Latin1,
    Iconv,
};

// Where iconv's tables differ from the ones the program has always decoded with.
enum class Quirk {
    None,
    // The IBM PC code pages (437, 850, 855, 866) as IBM defines them: bytes 0x1A, 0x1C
    // and 0x7F stand for U+001C, U+007F and U+001A, and 0x7F is the substitution byte.
    IbmPcControls,
    // The Windows code pages give the bytes 0x80-0x9F they leave free the C1 control
    // character of the same number instead of refusing them.
    WindowsC1,
    // The Macintosh sets put '?' where a character has no form.
    MacQuestionMark,
};

// What lookUp returns. iconvName is empty for every kind but Iconv.
struct Charset {
    Kind kind = Kind::Iconv;
    std::string iconvName;
    Quirk quirk = Quirk::None;
};

// One row of kFamilies. iconvName is null exactly where kind is not Iconv in the table.
struct Family {
    Kind kind;
    const char* iconvName;
    Quirk quirk;
    // Names of the set, written as nameKey() leaves them, separated by spaces.
    const char* names;
};

// The character sets the program knows, with every name the usual converters know them
// by; any other name is unknown.
const Family kFamilies[] = {
    {Kind::Utf8, nullptr, Quirk::None,
     "utf8 unicode11utf8 unicode20utf8 xutf8 xutf8j cp1208 ibm1208 ibm1209 ibm13496 ibm13497 "
     "ibm17592 ibm17593 ibm5304 ibm5305 windows65001 locale"},
    {Kind::Utf16, nullptr, Quirk::None, "utf16 csunicode ibm1204 ibm1205 iso10646ucs2 ucs2 unicode"},
    {Kind::Utf16Le, nullptr, Quirk::None,
     "utf16le ibm1202 ibm1203 ibm13490 ibm13491 ibm17586 ibm17587 ibm21682 ibm21683 ibm25778 "
     "ibm25779 ibm29874 ibm29875 unicodelittleunmarked utf16littleendian windows1200 xutf16le"},
    {Kind::Utf16Be, nullptr, Quirk::None,
     "utf16be cp1200 cp1201 ibm1200 ibm1201 ibm13488 ibm13489 ibm17584 ibm17585 ibm21680 "
     "ibm21681 ibm25776 ibm25777 ibm29872 ibm29873 ibm61955 ibm61956 unicodebigunmarked "
     "utf16bigendian windows1201 xutf16be"},
    {Kind::Latin1, nullptr, Quirk::None,
     "iso88591 latin1 819 88591 cp819 csisolatin1 ibm819 iso885911987 isoir100 l1"},
    {Kind::Iconv, "UTF-32", Quirk::None, "utf32 csucs4 ibm1236 ibm1237 iso10646ucs4 ucs4"},
    {Kind::Iconv, "UTF-32LE", Quirk::None, "utf32le ibm1234 ibm1235 utf32littleendian"},
    {Kind::Iconv, "UTF-32BE", Quirk::None, "utf32be ibm1232 ibm1233 ibm9424 utf32bigendian"},
    {Kind::Iconv, "UTF-7", Quirk::None, "utf7 unicode11utf7 unicode20utf7 windows65000"},
    {Kind::Iconv, "US-ASCII", Quirk::None,
     "usascii 646 ansix341968 ansix341986 ascii ascii7 cp367 csascii ibm367 iso646irv1983 "
     "iso646irv1991 iso646us isoir6 us windows20127"},
    {Kind::Iconv, "ISO-8859-2", Quirk::None,
     "iso88592 88592 912 cp912 csisolatin2 ibm912 ibm912p1001995 iso885921987 isoir101 l2 "
     "latin2 windows28592"},
    {Kind::Iconv, "ISO-8859-3", Quirk::None,
     "iso88593 88593 913 cp913 csisolatin3 ibm913 ibm913p1002000 iso885931988 isoir109 l3 "
     "latin3 windows28593"},
    {Kind::Iconv, "ISO-8859-4", Quirk::None,
     "iso88594 88594 914 cp914 csisolatin4 ibm914 ibm914p1001995 iso885941988 isoir110 l4 "
     "latin4 windows28594"},
    {Kind::Iconv, "ISO-8859-5", Quirk::None,
     "iso88595 88595 915 cp915 csisolatincyrillic cyrillic ibm915 ibm915p1001995 "
     "iso885951988 isoir144 windows28595"},
    {Kind::Iconv, "ISO-8859-6", Quirk::None,
     "iso88596 1089 88596 arabic asmo708 cp1089 csisolatinarabic ecma114 ibm1089 "
     "ibm1089p1001995 iso885961987 iso88596e iso88596i isoir127 windows28596 xiso88596s"},
    {Kind::Iconv, "ISO-8859-7", Quirk::None,
     "iso88597 88597 csisolatingreek ecma118 elot928 greek greek8 ibm9005 ibm9005x1102007 "
     "iso885971987 isoir126 suneugreek windows28597"},
    {Kind::Iconv, "ISO-8859-8", Quirk::None,
     "iso88598 88598 csisolatinhebrew hebrew hebrew8 ibm5012 ibm5012p1001999 iso885981988 "
     "iso88598e iso88598i isoir138 windows28598"},
    {Kind::Iconv, "ISO-8859-9", Quirk::None,
     "iso88599 88599 920 cp920 csisolatin5 ecma128 ibm920 ibm920p1001995 iso885991989 "
     "isoir148 l5 latin5 turkish turkish8 windows28599"},
    {Kind::Iconv, "ISO-8859-10", Quirk::None,
     "iso885910 csisolatin6 iso8859101992 iso8859101998 isoir157 l6 latin6"},
    {Kind::Iconv, "ISO-8859-13", Quirk::None,
     "iso885913 885913 921 cp921 ibm921 ibm921p1001995 windows28603 xibm921"},
    {Kind::Iconv, "ISO-8859-14", Quirk::None,
     "iso885914 iso8859141998 isoceltic isoir199 l8 latin8"},
    {Kind::Iconv, "ISO-8859-15", Quirk::None,
     "iso885915 885915 923 cp923 csisolatin0 csisolatin9 ibm923 ibm923p1001998 "
     "iso885915fdis l9 latin0 latin9 windows28605"},
    {Kind::Iconv, "CP1250", Quirk::WindowsC1, "windows1250 cp1250 ibm5346 ibm5346p1001998"},
    {Kind::Iconv, "CP1251", Quirk::WindowsC1,
     "windows1251 cp1251 ansi1251 ibm5347 ibm5347p1001998 xcp1251"},
    {Kind::Iconv, "CP1252", Quirk::WindowsC1, "windows1252 cp1252 ibm5348 ibm5348p1001997"},
    {Kind::Iconv, "CP1253", Quirk::WindowsC1, "windows1253 cp1253 ibm5349 ibm5349p1001998"},
    {Kind::Iconv, "CP1254", Quirk::WindowsC1, "windows1254 cp1254 ibm5350 ibm5350p1001998"},
    {Kind::Iconv, "CP1255", Quirk::WindowsC1, "windows1255 cp1255 ibm9447 ibm9447p1002002"},
    {Kind::Iconv, "CP1256", Quirk::WindowsC1,
     "windows1256 cp1256 ibm9448 ibm9448x1002005 xwindows1256s"},
    {Kind::Iconv, "CP1257", Quirk::WindowsC1, "windows1257 cp1257 ibm9449 ibm9449p1002002"},
    {Kind::Iconv, "CP1258", Quirk::WindowsC1, "windows1258 cp1258 ibm5354 ibm5354p1001998"},
    {Kind::Iconv, "CP874", Quirk::WindowsC1,
     "windows874 ms874 tis620 windows8742000 xwindows874"},
    {Kind::Iconv, "KOI8-R", Quirk::None,
     "koi8r cp878 cskoi8r ibm878 ibm878p1001996 koi8 windows20866"},
    {Kind::Iconv, "KOI8-U", Quirk::None, "koi8u ibm1168 ibm1168p1002002 windows21866"},
    {Kind::Iconv, "IBM866", Quirk::IbmPcControls,
     "ibm866 866 cp866 csibm866 ibm866p1001995 windows866"},
    {Kind::Iconv, "IBM437", Quirk::IbmPcControls,
     "ibm437 437 cp437 cspc8codepage437 ibm437p1001995 windows437"},
    {Kind::Iconv, "IBM850", Quirk::IbmPcControls,
     "ibm850 850 cp850 cspc850multilingual ibm850p1001995 windows850"},
    {Kind::Iconv, "IBM855", Quirk::IbmPcControls,
     "ibm855 855 cp855 csibm855 cspcp855 ibm855p1001995 windows855"},
    {Kind::Iconv, "MACINTOSH", Quirk::MacQuestionMark,
     "macintosh csmacintosh mac macos02102 macroman windows10000 xmacroman"},
    {Kind::Iconv, "MAC-CYRILLIC", Quirk::MacQuestionMark,
     "xmaccyrillic maccy maccyrillic macos73102 windows10007 xmacukraine"},
    {Kind::Iconv, "CP932", Quirk::None,
     "shiftjis cp932 cp943c csshiftjis cswindows31j ibm943 ibm943c ibm943p15a2003 "
     "ibm943vsubvpua ms932 mskanji pck sjis windows31j windows932 xjisautodetect xms932213 "
     "xmscp932 xsjis"},
    {Kind::Iconv, "EUC-JP", Quirk::None,
     "eucjp cseucpkdfmtjapanese eucjis eucjp2007 extendedunixcodepackedformatforjapanese "
     "ujis xeucjp"},
    {Kind::Iconv, "ISO-2022-JP", Quirk::None,
     "iso2022jp csiso2022jp iso2022 xwindows50220 xwindowsiso2022jp"},
    {Kind::Iconv, "GBK", Quirk::None, "gbk cp936 ms936 windows936 windows9362000"},
    {Kind::Iconv, "GB2312", Quirk::None,
     "gb2312 1383 cp1383 csgb2312 euccn hp15cn ibm1383 ibm1383p1101999 ibm1383vpua ibmeuccn"},
    {Kind::Iconv, "GB18030", Quirk::None, "gb18030 ibm1392 windows54936"},
    {Kind::Iconv, "BIG5", Quirk::None,
     "big5 csbig5 ms950 windows950 windows9502000 xbig5 xwindows950"},
    {Kind::Iconv, "EUC-KR", Quirk::None,
     "euckr 5601 970 cp970 cseuckr ibm970 ibm970p110p1102006u2 ibm970vpua ibmeuckr ksc5601 "
     "ksc56011987 windows51949 xibm970"},
};

// Built on first use, and a function-local static is initialised once even with several threads.
// It is allocated and never destroyed, so lookups made during program exit still find it.
const std::unordered_map<std::string, const Family*>& familiesByKey()
{
    static const auto* map = new std::unordered_map<std::string, const Family*>(familiesByName(kFamilies));
    return *map;
}

// Opens a conversion; (iconv_t)-1 when iconv does not know a name.
iconv_t openIconv(const std::string& to, const std::string& from)
{
    // iconv_open takes the target set first and the source second, the order kept here.
    return iconv_open(to.c_str(), from.c_str());
}

// The key nameKey makes of the name is compared with the table's names, which are written in that
// same form. A hit is copied into a Charset, with a null iconvName becoming an empty string.
std::optional<Charset> lookUp(std::string_view name)
{
    const auto& families = familiesByKey();
    const auto found = families.find(nameKey(name));
    if (found != families.end()) {
        const Family& family = *found->second;
        return Charset{family.kind, family.iconvName ? family.iconvName : "", family.quirk};
    }
    return std::nullopt;
}

bool machineIsBigEndian()
{
    return std::endian::native == std::endian::big;
}

// UTF-16 without a byte order mark is in the machine's order.
Utf16Order utf16Order(Kind kind)
{
    // Plain UTF-16 honours a byte order mark and otherwise uses the machine's order; e.g. on a
    // little-endian machine it gives MarkElseLittle.
    switch (kind) {
    case Kind::Utf16Le: return Utf16Order::Little;
    case Kind::Utf16Be: return Utf16Order::Big;
    default: return machineIsBigEndian() ? Utf16Order::MarkElseBig : Utf16Order::MarkElseLittle;
    }
}

// Holds one iconv handle. Copying is deleted so the handle is closed exactly once, and only when
// it opened.
class Conversion {
public:
    Conversion(const std::string& to, const std::string& from) : m_handle(openIconv(to, from)) {}
    ~Conversion()
    {
        if (ok())
            iconv_close(m_handle);
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    bool ok() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of in as it can into out (appending); returns 0 when all of it is
    // done, else errno (EILSEQ: in stops at a sequence with no form; EINVAL: in ends in
    // the middle of a sequence).
    int run(std::string_view& in, std::string& out)
    {
        // Output goes through an 8 KiB buffer. E2BIG only means the buffer filled: what is there
        // is appended and the loop continues. in is shortened by what iconv consumed, so on EILSEQ
        // or EINVAL in.front() is the byte where conversion stopped. A result other than -1 counts
        // as success.
        char buffer[8192];
        while (true) {
            char* source = const_cast<char*>(in.data());
            std::size_t sourceLeft = in.size();
            char* target = buffer;
            std::size_t targetLeft = sizeof buffer;
            // With in empty, iconv gets a null source, which by POSIX only writes what returns the
            // output to the initial shift state.
            const std::size_t result = iconv(m_handle, in.empty() ? nullptr : &source, &sourceLeft,
                                             &target, &targetLeft);
            // errno is captured before out.append, whose allocation could change it.
            const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<std::size_t>(target - buffer));
            in.remove_prefix(in.size() - sourceLeft);
            if (error == E2BIG)
                continue;
            if (error != 0 || in.empty())
                return error;
        }
    }

    // Ends the output in the set's initial shift state (for sets such as ISO-2022-JP).
    void finish(std::string& out)
    {
        // A null source and null length ask iconv for the closing shift sequence, which fits in 64
        // bytes. If iconv fails, nothing is added.
        char buffer[64];
        char* target = buffer;
        std::size_t targetLeft = sizeof buffer;
        if (iconv(m_handle, nullptr, nullptr, &target, &targetLeft) != static_cast<std::size_t>(-1))
            out.append(buffer, static_cast<std::size_t>(target - buffer));
    }

private:
    iconv_t m_handle;
};

// Returns nothing only when iconv cannot open the set. EINVAL drops an incomplete sequence at the
// end. Any other stop replaces one byte and resumes after it: with WindowsC1, a refused byte in
// 0x80-0x9F such as 0x9D becomes U+009D; any other refused byte becomes kReplacement.
std::optional<std::u16string> decodeIconv(std::string_view bytes, const Charset& charset)
{
    Conversion conversion("UTF-16LE", charset.iconvName);
    if (!conversion.ok())
        return std::nullopt;
    std::string units;
    // Allows two output bytes per input byte; multibyte sets need fewer.
    units.reserve(bytes.size() * 2);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const int error = conversion.run(rest, units);
        if (error == 0 || error == EINVAL)
            break; // all read, or cut off at the end: that part is left out
        const auto byte = static_cast<unsigned char>(rest.front());
        char16_t replacement = kReplacement;
        if (error == EILSEQ && charset.quirk == Quirk::WindowsC1 && byte >= 0x80 && byte <= 0x9F)
            replacement = byte;
        // The replacement goes in as a little-endian pair, the same form iconv writes, so the
        // units built below stay aligned.
        units += static_cast<char>(replacement & 0xFF);
        units += static_cast<char>(replacement >> 8);
        rest.remove_prefix(1);
    }
    conversion.finish(units); // sets that wait for a combining mark give back what they hold
    std::u16string out;
    out.reserve(units.size() / 2);
    // Joins each little-endian byte pair into a unit, independent of the machine's byte order.
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(units[i])
                                           | (static_cast<unsigned char>(units[i + 1]) << 8));
        // The IBM PC mapping is applied to every decoded unit after iconv, since iconv's own table
        // places those control characters differently.
        if (charset.quirk == Quirk::IbmPcControls)
            c = ibmControlFromTable(c);
        out += c;
    }
    return out;
}

// The UTF-16 unit at offset of little-endian bytes.
char32_t unitAt(std::string_view units, std::size_t offset)
{
    return static_cast<unsigned char>(units[offset])
           | (static_cast<char32_t>(static_cast<unsigned char>(units[offset + 1])) << 8);
}

// Whether the set leaves byte free (iconv knows no character for it).
bool byteIsFree(const Charset& charset, char byte)
{
    Conversion conversion("UTF-16LE", charset.iconvName);
    std::string_view in(&byte, 1);
    std::string out;
    return conversion.ok() && conversion.run(in, out) == EILSEQ;
}

// The text is first laid out as UTF-16LE bytes, with the IBM mapping applied before conversion,
// the reverse of decodeIconv. Each character iconv stops at is dropped, written as the set's free
// byte, or written as substitute, and it marks result incomplete unless it went out as a free
// byte.
std::optional<Charsets::Encoded> encodeIconv(std::u16string_view text, const Charset& charset)
{
    Conversion conversion(charset.iconvName, "UTF-16LE");
    if (!conversion.ok())
        return std::nullopt;
    std::string units;
    units.reserve(text.size() * 2);
    for (char16_t c : text) {
        if (charset.quirk == Quirk::IbmPcControls)
            c = ibmControlToTable(c);
        units += static_cast<char>(c & 0xFF);
        units += static_cast<char>(c >> 8);
    }
    // The substitute byte depends on the quirk: 0x7F for the IBM PC pages, '?' for the Macintosh
    // sets, 0x1A for all others.
    const char substitute = charset.quirk == Quirk::IbmPcControls     ? '\x7F'
                            : charset.quirk == Quirk::MacQuestionMark ? '?'
                                                                      : '\x1A';
    Charsets::Encoded result;
    result.bytes.reserve(text.size());
    std::string_view rest = units;
    while (!rest.empty()) {
        const int error = conversion.run(rest, result.bytes);
        if (error == 0 || error == EINVAL)
            break; // a high surrogate at the very end is left out
        // The character at the front has no form here (or is a lone surrogate).
        char32_t code = unitAt(rest, 0);
        std::size_t length = 2;
        // A valid pair is handled as one code point, so a character above U+FFFF gives one
        // substitute, not two; e.g. D83D followed by DE00 gives 0x1F600 with length 4.
        if (isHighSurrogate(code) && rest.size() >= 4 && isLowSurrogate(unitAt(rest, 2))) {
            code = text::combineSurrogates(code, unitAt(rest, 2));
            length = 4;
        }
        rest.remove_prefix(length);
        // Mirrors decodeIconv's WindowsC1 rule, so that U+0080-U+009F comes back out as its own
        // byte exactly when the set leaves that byte free, and a decoded text encodes back to the
        // same bytes.
        if (charset.quirk == Quirk::WindowsC1 && code >= 0x80 && code <= 0x9F
            && byteIsFree(charset, static_cast<char>(code))) {
            result.bytes += static_cast<char>(code);
            continue;
        }
        result.complete = false;
        if (isDefaultIgnorable(code))
            continue; // dropped rather than replaced
        result.bytes += substitute;
    }
    // Ends stateful sets such as ISO-2022-JP in their initial state, after all the text and any
    // substitutes.
    conversion.finish(result.bytes);
    return result;
}

} // namespace

// An unknown name gives nothing, which is different from an empty result. Only the Iconv kind
// reaches decodeIconv, which can still give nothing when iconv does not know iconvName.
std::optional<std::u16string> IconvCharsets::decode(std::string_view bytes, std::string_view charset) const
{
    const std::optional<Charset> set = lookUp(charset);
    if (!set)
        return std::nullopt;
    switch (set->kind) {
    case Kind::Utf8:
        return decodeUtf8(bytes);
    case Kind::Utf16:
    case Kind::Utf16Le:
    case Kind::Utf16Be:
        return decodeUtf16(bytes, utf16Order(set->kind));
    case Kind::Latin1:
        return decodeLatin1(bytes);
    case Kind::Iconv:
        break;
    }
    return decodeIconv(bytes, *set);
}

std::optional<Charsets::Encoded> IconvCharsets::encode(std::u16string_view text, std::string_view charset) const
{
    const std::optional<Charset> set = lookUp(charset);
    if (!set)
        return std::nullopt;
    switch (set->kind) {
    case Kind::Utf8:
        return encodeUtf8(text);
    case Kind::Utf16:
    case Kind::Utf16Le:
    case Kind::Utf16Be:
        // UTF-16 can carry any text, so the result is marked complete.
        return Encoded{encodeUtf16(text, utf16Order(set->kind)), true};
    case Kind::Latin1:
        return encodeLatin1(text);
    case Kind::Iconv:
        break;
    }
    return encodeIconv(text, *set);
}
