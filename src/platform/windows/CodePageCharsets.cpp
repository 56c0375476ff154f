#include "platform/windows/CodePageCharsets.h"

#include "platform/CharsetRules.h"
#include "text/Text.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <windows.h>

namespace {

using namespace charset_rules;
using text::appendUtf16;
using text::isHighSurrogate;
using text::isLowSurrogate;
using text::isSurrogate;

enum class Kind {
    Utf8,
    Utf16,   // byte order from a byte order mark, else little-endian
    Utf16Le,
    Utf16Be,
    Utf32,   // byte order from a byte order mark, else big-endian
    Utf32Le,
    Utf32Be,
    Latin1,
    CodePage,
    Unknown, // a set Windows has no code page for
};

// Where the Windows tables differ from the ones the program decodes with everywhere.
enum class Quirk {
    None,
    // The IBM PC code pages (437, 850, 855, 866) as IBM defines them: bytes 0x1A, 0x1C
    // and 0x7F stand for U+001C, U+007F and U+001A, and 0x7F is the substitution byte.
    IbmPcControls,
    // The Macintosh sets put '?' where a character has no form.
    MacQuestionMark,
};

struct Family {
    Kind kind;
    UINT codePage;
    Quirk quirk;
    // Names of the set, written as nameKey() leaves them, separated by spaces.
    const char* names;
};

// The character sets a page is likely to name, with every name the usual converters know
// them by (the same names as on Linux).
const Family kFamilies[] = {
    {Kind::Utf8, CP_UTF8, Quirk::None,
     "utf8 unicode11utf8 unicode20utf8 xutf8 xutf8j cp1208 ibm1208 ibm1209 ibm13496 ibm13497 "
     "ibm17592 ibm17593 ibm5304 ibm5305 windows65001 locale"},
    {Kind::Utf16, 0, Quirk::None, "utf16 csunicode ibm1204 ibm1205 iso10646ucs2 ucs2 unicode"},
    {Kind::Utf16Le, 0, Quirk::None,
     "utf16le ibm1202 ibm1203 ibm13490 ibm13491 ibm17586 ibm17587 ibm21682 ibm21683 ibm25778 "
     "ibm25779 ibm29874 ibm29875 unicodelittleunmarked utf16littleendian windows1200 xutf16le"},
    {Kind::Utf16Be, 0, Quirk::None,
     "utf16be cp1200 cp1201 ibm1200 ibm1201 ibm13488 ibm13489 ibm17584 ibm17585 ibm21680 "
     "ibm21681 ibm25776 ibm25777 ibm29872 ibm29873 ibm61955 ibm61956 unicodebigunmarked "
     "utf16bigendian windows1201 xutf16be"},
    {Kind::Latin1, 0, Quirk::None,
     "iso88591 latin1 819 88591 cp819 csisolatin1 ibm819 iso885911987 isoir100 l1"},
    {Kind::Utf32, 0, Quirk::None, "utf32 csucs4 ibm1236 ibm1237 iso10646ucs4 ucs4"},
    {Kind::Utf32Le, 0, Quirk::None, "utf32le ibm1234 ibm1235 utf32littleendian"},
    {Kind::Utf32Be, 0, Quirk::None, "utf32be ibm1232 ibm1233 ibm9424 utf32bigendian"},
    {Kind::CodePage, 65000, Quirk::None, "utf7 unicode11utf7 unicode20utf7 windows65000"},
    {Kind::CodePage, 20127, Quirk::None,
     "usascii 646 ansix341968 ansix341986 ascii ascii7 cp367 csascii ibm367 iso646irv1983 "
     "iso646irv1991 iso646us isoir6 us windows20127"},
    {Kind::CodePage, 28592, Quirk::None,
     "iso88592 88592 912 cp912 csisolatin2 ibm912 ibm912p1001995 iso885921987 isoir101 l2 "
     "latin2 windows28592"},
    {Kind::CodePage, 28593, Quirk::None,
     "iso88593 88593 913 cp913 csisolatin3 ibm913 ibm913p1002000 iso885931988 isoir109 l3 "
     "latin3 windows28593"},
    {Kind::CodePage, 28594, Quirk::None,
     "iso88594 88594 914 cp914 csisolatin4 ibm914 ibm914p1001995 iso885941988 isoir110 l4 "
     "latin4 windows28594"},
    {Kind::CodePage, 28595, Quirk::None,
     "iso88595 88595 915 cp915 csisolatincyrillic cyrillic ibm915 ibm915p1001995 "
     "iso885951988 isoir144 windows28595"},
    {Kind::CodePage, 28596, Quirk::None,
     "iso88596 1089 88596 arabic asmo708 cp1089 csisolatinarabic ecma114 ibm1089 "
     "ibm1089p1001995 iso885961987 iso88596e iso88596i isoir127 windows28596 xiso88596s"},
    {Kind::CodePage, 28597, Quirk::None,
     "iso88597 88597 csisolatingreek ecma118 elot928 greek greek8 ibm9005 ibm9005x1102007 "
     "iso885971987 isoir126 suneugreek windows28597"},
    {Kind::CodePage, 28598, Quirk::None,
     "iso88598 88598 csisolatinhebrew hebrew hebrew8 ibm5012 ibm5012p1001999 iso885981988 "
     "iso88598e iso88598i isoir138 windows28598"},
    {Kind::CodePage, 28599, Quirk::None,
     "iso88599 88599 920 cp920 csisolatin5 ecma128 ibm920 ibm920p1001995 iso885991989 "
     "isoir148 l5 latin5 turkish turkish8 windows28599"},
    // Windows has no code page for ISO-8859-10, -14 and -16.
    {Kind::Unknown, 0, Quirk::None, "iso885910 csisolatin6 iso8859101992 iso8859101998 isoir157 l6 latin6"},
    {Kind::CodePage, 28603, Quirk::None,
     "iso885913 885913 921 cp921 ibm921 ibm921p1001995 windows28603 xibm921"},
    {Kind::Unknown, 0, Quirk::None, "iso885914 iso8859141998 isoceltic isoir199 l8 latin8"},
    {Kind::CodePage, 28605, Quirk::None,
     "iso885915 885915 923 cp923 csisolatin0 csisolatin9 ibm923 ibm923p1001998 "
     "iso885915fdis l9 latin0 latin9 windows28605"},
    {Kind::Unknown, 0, Quirk::None, "iso885916 iso8859162001 isoir226 l10 latin10"},
    {Kind::CodePage, 1250, Quirk::None, "windows1250 cp1250 ibm5346 ibm5346p1001998"},
    {Kind::CodePage, 1251, Quirk::None, "windows1251 cp1251 ansi1251 ibm5347 ibm5347p1001998 xcp1251"},
    {Kind::CodePage, 1252, Quirk::None, "windows1252 cp1252 ibm5348 ibm5348p1001997"},
    {Kind::CodePage, 1253, Quirk::None, "windows1253 cp1253 ibm5349 ibm5349p1001998"},
    {Kind::CodePage, 1254, Quirk::None, "windows1254 cp1254 ibm5350 ibm5350p1001998"},
    {Kind::CodePage, 1255, Quirk::None, "windows1255 cp1255 ibm9447 ibm9447p1002002"},
    {Kind::CodePage, 1256, Quirk::None, "windows1256 cp1256 ibm9448 ibm9448x1002005 xwindows1256s"},
    {Kind::CodePage, 1257, Quirk::None, "windows1257 cp1257 ibm9449 ibm9449p1002002"},
    {Kind::CodePage, 1258, Quirk::None, "windows1258 cp1258 ibm5354 ibm5354p1001998"},
    {Kind::CodePage, 874, Quirk::None, "windows874 ms874 tis620 windows8742000 xwindows874"},
    {Kind::CodePage, 20866, Quirk::None, "koi8r cp878 cskoi8r ibm878 ibm878p1001996 koi8 windows20866"},
    {Kind::CodePage, 21866, Quirk::None, "koi8u ibm1168 ibm1168p1002002 windows21866"},
    {Kind::CodePage, 866, Quirk::IbmPcControls, "ibm866 866 cp866 csibm866 ibm866p1001995 windows866"},
    {Kind::CodePage, 437, Quirk::IbmPcControls, "ibm437 437 cp437 cspc8codepage437 ibm437p1001995 windows437"},
    {Kind::CodePage, 850, Quirk::IbmPcControls,
     "ibm850 850 cp850 cspc850multilingual ibm850p1001995 windows850"},
    {Kind::CodePage, 855, Quirk::IbmPcControls,
     "ibm855 855 cp855 csibm855 cspcp855 ibm855p1001995 windows855"},
    {Kind::CodePage, 10000, Quirk::MacQuestionMark,
     "macintosh csmacintosh mac macos02102 macroman windows10000 xmacroman"},
    {Kind::CodePage, 10007, Quirk::MacQuestionMark,
     "xmaccyrillic maccy maccyrillic macos73102 windows10007 xmacukraine"},
    {Kind::CodePage, 932, Quirk::None,
     "shiftjis cp932 cp943c csshiftjis cswindows31j ibm943 ibm943c ibm943p15a2003 "
     "ibm943vsubvpua ms932 mskanji pck sjis windows31j windows932 xjisautodetect xms932213 "
     "xmscp932 xsjis"},
    {Kind::CodePage, 20932, Quirk::None,
     "eucjp cseucpkdfmtjapanese eucjis eucjp2007 extendedunixcodepackedformatforjapanese "
     "ujis xeucjp"},
    {Kind::CodePage, 50220, Quirk::None, "iso2022jp csiso2022jp iso2022 xwindows50220 xwindowsiso2022jp"},
    {Kind::CodePage, 936, Quirk::None, "gbk cp936 ms936 windows936 windows9362000"},
    {Kind::CodePage, 20936, Quirk::None,
     "gb2312 1383 cp1383 csgb2312 euccn hp15cn ibm1383 ibm1383p1101999 ibm1383vpua ibmeuccn"},
    {Kind::CodePage, 54936, Quirk::None, "gb18030 ibm1392 windows54936"},
    {Kind::CodePage, 950, Quirk::None, "big5 csbig5 ms950 windows950 windows9502000 xbig5 xwindows950"},
    // Windows' EUC-KR is its superset, code page 949 (Unified Hangul Code).
    {Kind::CodePage, 949, Quirk::None,
     "euckr 5601 970 cp970 cseuckr ibm970 ibm970p110p1102006u2 ibm970vpua ibmeuckr ksc5601 "
     "ksc56011987 windows51949 xibm970"},
};

struct Charset {
    Kind kind = Kind::CodePage;
    UINT codePage = 0;
    Quirk quirk = Quirk::None;
};

const std::unordered_map<std::string, const Family*>& familiesByKey()
{
    static const auto* map = new std::unordered_map<std::string, const Family*>(familiesByName(kFamilies));
    return *map;
}

// "cp<number>" or "windows<number>" of a code page Windows has (ansiCodePageName gives
// such names for code pages without a common one).
std::optional<UINT> numberedCodePage(const std::string& name)
{
    std::string_view digits;
    if (name.rfind("cp", 0) == 0)
        digits = std::string_view(name).substr(2);
    else if (name.rfind("windows", 0) == 0)
        digits = std::string_view(name).substr(7);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const UINT codePage = static_cast<UINT>(std::stoul(std::string(digits)));
    // The Unicode sets have their own entries; 1200/1201 and 12000/12001 are not code
    // pages the conversion functions take.
    // Below 37 are the placeholders of the current code pages (CP_ACP ...), not names.
    if (codePage < 37 || codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001 || !::IsValidCodePage(codePage))
        return std::nullopt;
    return codePage;
}

std::optional<Charset> lookUp(std::string_view name)
{
    const std::string wanted = nameKey(name);
    const auto& families = familiesByKey();
    const auto found = families.find(wanted);
    if (found != families.end()) {
        const Family& family = *found->second;
        if (family.kind == Kind::Unknown)
            return std::nullopt;
        if (family.kind == Kind::CodePage && !::IsValidCodePage(family.codePage))
            return std::nullopt; // a Windows without that table installed
        return Charset{family.kind, family.codePage, family.quirk};
    }
    if (const auto codePage = numberedCodePage(wanted))
        return Charset{Kind::CodePage, *codePage, Quirk::None};
    return std::nullopt;
}

// UTF-16 without a byte order mark is little-endian, as Windows writes it.
Utf16Order utf16Order(Kind kind)
{
    switch (kind) {
    case Kind::Utf16Le: return Utf16Order::Little;
    case Kind::Utf16Be: return Utf16Order::Big;
    default: return Utf16Order::MarkElseLittle;
    }
}

// UTF-32: a code point that is a surrogate or beyond U+10FFFF becomes U+FFFD; up to three
// bytes cut off by the end are left out; a byte order mark at the start is not text.
std::u16string decodeUtf32(std::string_view bytes, Kind kind)
{
    bool bigEndian = kind != Kind::Utf32Le;
    std::size_t start = 0;
    auto word = [&](std::size_t at, bool big) {
        char32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto b = static_cast<unsigned char>(bytes[at + (big ? k : 3 - k)]);
            value = (value << 8) | b;
        }
        return value;
    };
    if (bytes.size() >= 4) {
        if (kind == Kind::Utf32 && word(0, false) == 0xFEFF) {
            bigEndian = false;
            start = 4;
        } else if (word(0, bigEndian) == 0xFEFF) {
            start = 4;
        }
    }
    std::u16string out;
    out.reserve((bytes.size() - start) / 4);
    for (std::size_t i = start; i + 3 < bytes.size(); i += 4) {
        const char32_t code = word(i, bigEndian);
        if (isSurrogate(code) || code > 0x10FFFF)
            out += kReplacement;
        else
            appendUtf16(out, code);
    }
    return out;
}

Charsets::Encoded encodeUtf32(std::u16string_view text, Kind kind)
{
    const bool bigEndian = kind != Kind::Utf32Le;
    Charsets::Encoded result;
    auto put = [&](char32_t code) {
        for (int k = 0; k < 4; ++k) {
            const int shift = bigEndian ? 24 - 8 * k : 8 * k;
            result.bytes += static_cast<char>((code >> shift) & 0xFF);
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!isSurrogate(c)) {
            put(c);
        } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            put(text::combineSurrogates(c, text[i + 1]));
            ++i;
        } else if (i + 1 == text.size() && isHighSurrogate(c)) {
            break;
        } else {
            put(kReplacement);
            result.complete = false;
        }
    }
    return result;
}

// Code pages whose conversions take no flags and report no substitution: the stateful
// ISO-2022 sets, UTF-7, and GB18030, which has a form for every character.
bool takesNoFlags(UINT codePage)
{
    return (codePage >= 50220 && codePage <= 50229) || codePage == 65000 || codePage == 42
           || (codePage >= 57002 && codePage <= 57011) || codePage == 54936;
}

std::u16string toUtf16(std::string_view bytes, UINT codePage)
{
    if (bytes.empty())
        return {};
    const int length = static_cast<int>(bytes.size());
    const int count = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (count <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), length, out.data(), count);
    return std::u16string(out.begin(), out.end());
}

std::u16string decodeCodePage(std::string_view bytes, const Charset& charset)
{
    // A double-byte character cut off by the end is left out.
    CPINFO info {};
    if (::GetCPInfo(charset.codePage, &info) && info.MaxCharSize == 2 && !bytes.empty()) {
        std::size_t i = 0;
        while (i < bytes.size())
            i += ::IsDBCSLeadByteEx(charset.codePage, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        if (i > bytes.size())
            bytes.remove_suffix(1);
    }
    std::u16string out = toUtf16(bytes, charset.codePage);
    if (charset.quirk == Quirk::IbmPcControls)
        for (char16_t& c : out)
            c = ibmControlFromTable(c);
    return out;
}

// units in the code page, without best-fit look-alikes ("a" for "ä"); usedDefault
// (optional) tells whether some character had no form.
std::string fromUtf16(std::u16string_view units, UINT codePage, bool* usedDefault)
{
    if (units.empty())
        return {};
    const std::wstring source(units.begin(), units.end());
    const bool plain = takesNoFlags(codePage);
    const DWORD flags = plain ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* defaultedOut = plain || !usedDefault ? nullptr : &defaulted;
    const int length = static_cast<int>(source.size());
    const int count = ::WideCharToMultiByte(codePage, flags, source.data(), length, nullptr, 0, nullptr, defaultedOut);
    std::string out;
    if (count > 0) {
        out.assign(static_cast<std::size_t>(count), '\0');
        ::WideCharToMultiByte(codePage, flags, source.data(), length, out.data(), count, nullptr, defaultedOut);
    }
    if (usedDefault)
        *usedDefault = count <= 0 || defaulted;
    return out;
}

Charsets::Encoded encodeCodePage(std::u16string_view text, const Charset& charset)
{
    std::u16string units(text);
    if (charset.quirk == Quirk::IbmPcControls)
        for (char16_t& c : units)
            c = ibmControlToTable(c);

    Charsets::Encoded result;
    if (takesNoFlags(charset.codePage)) {
        // Nothing reports a substitution here: the text is complete when it reads back.
        result.bytes = fromUtf16(units, charset.codePage, nullptr);
        result.complete = toUtf16(result.bytes, charset.codePage) == units;
        return result;
    }
    bool usedDefault = false;
    result.bytes = fromUtf16(units, charset.codePage, &usedDefault);
    if (!usedDefault)
        return result;

    // Something has no form: character by character, so that each such one is replaced by
    // the set's substitution byte or, when it is meant to be invisible, dropped.
    const char substitute = charset.quirk == Quirk::IbmPcControls     ? '\x7F'
                            : charset.quirk == Quirk::MacQuestionMark ? '?'
                                                                      : '\x1A';
    result.bytes.clear();
    for (std::size_t i = 0; i < units.size();) {
        char32_t code = units[i];
        std::size_t length = 1;
        if (isHighSurrogate(code) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            code = text::combineSurrogates(code, units[i + 1]);
            length = 2;
        } else if (isHighSurrogate(code) && i + 1 == units.size()) {
            break; // a high surrogate at the very end is left out
        }
        const std::u16string_view character = std::u16string_view(units).substr(i, length);
        i += length;
        bool missing = isSurrogate(code);
        std::string bytes;
        if (!missing)
            bytes = fromUtf16(character, charset.codePage, &missing);
        if (!missing) {
            result.bytes += bytes;
            continue;
        }
        result.complete = false;
        if (!isDefaultIgnorable(code))
            result.bytes += substitute;
    }
    return result;
}

} // namespace

std::optional<std::u16string> CodePageCharsets::decode(std::string_view bytes, std::string_view charset) const
{
    const std::optional<Charset> set = lookUp(charset);
    if (!set)
        return std::nullopt;
    switch (set->kind) {
    case Kind::Utf8: return decodeUtf8(bytes);
    case Kind::Utf16:
    case Kind::Utf16Le:
    case Kind::Utf16Be: return decodeUtf16(bytes, utf16Order(set->kind));
    case Kind::Utf32:
    case Kind::Utf32Le:
    case Kind::Utf32Be: return decodeUtf32(bytes, set->kind);
    case Kind::Latin1: return decodeLatin1(bytes);
    case Kind::CodePage: return decodeCodePage(bytes, *set);
    case Kind::Unknown: break;
    }
    return std::nullopt;
}

std::optional<Charsets::Encoded> CodePageCharsets::encode(std::u16string_view text, std::string_view charset) const
{
    const std::optional<Charset> set = lookUp(charset);
    if (!set)
        return std::nullopt;
    switch (set->kind) {
    case Kind::Utf8: return encodeUtf8(text);
    case Kind::Utf16:
    case Kind::Utf16Le:
    case Kind::Utf16Be: return Encoded{encodeUtf16(text, utf16Order(set->kind)), true};
    case Kind::Utf32:
    case Kind::Utf32Le:
    case Kind::Utf32Be: return encodeUtf32(text, set->kind);
    case Kind::Latin1: return encodeLatin1(text);
    case Kind::CodePage: return encodeCodePage(text, *set);
    case Kind::Unknown: break;
    }
    return std::nullopt;
}
