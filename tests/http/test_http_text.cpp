// Form encoding of request bodies and decoding of answer bodies, without a network.

#include "http/HttpClient.h"
#include "http/HttpText.h"
#include "SystemCharsets.h"
#include "TestSupport.h"
#include "text/Text.h"

#include <gtest/gtest.h>

namespace {

// Turns pairs of hex digits into the bytes they spell, two digits per byte. The loop needs both i
// and i + 1 inside the string, so a trailing lone digit is dropped: "c1e" gives the single byte
// 0xC1.
std::string fromHex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// "Баланс" in three single-byte code pages and in UTF-8.
const std::string kBalanceCp1251 = fromHex("c1e0ebe0edf1");
const std::string kBalanceKoi8 = fromHex("e2c1ccc1ced3");
const std::string kBalanceCp866 = fromHex("81a0aba0ade1");
const std::string kBalanceUtf8 = fromHex("d091d0b0d0bbd0b0d0bdd181");
const std::u16string kBalance = U("Баланс");

// Every send throws HttpError. A client built on this transport can therefore only do work that
// needs no request, such as decoding a body, and any test that did try to reach the network would
// fail at once.
class NoTransport : public HttpTransport {
public:
    HttpResponse send(const HttpRequest&) override { throw HttpError("no network here"); }
};

std::u16string decodeBody(const std::string& body, const std::string& contentType)
{
    // Both objects are function-local statics, built on the first call and reused by every later
    // decodeBody call in this file. The transport is declared first, so it is built before the
    // client that is given it and destroyed after it.
    static NoTransport transport;
    static HttpClient client(transport, SystemCharsets());
    return client.decodeBody(body, contentType);
}

// Joins the lines as UTF-8 with "|" between them, so SCOPED_TRACE can label a case: {"a=1", "b=2"}
// gives "a=1|b=2". The bar is skipped while out is still empty, so an empty first line leaves no
// bar before the next one.
std::string joined(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const std::u16string& line : lines)
        out += (out.empty() ? "" : "|") + Utf8(line);
    return out;
}

bool contains(const std::u16string& text, const std::u16string& part)
{
    return text.find(part) != std::u16string::npos;
}

} // namespace

// Each case pairs form lines with the exact body encodeFormBody must build. Lines are joined by
// "&", and the name and value of each line are escaped separately. A space becomes "+". Letters,
// digits and "*-._" are kept, and every other byte of the UTF-8 form becomes an upper-case %XX.
TEST(FormBody, EncodesNamesAndValuesSeparately)
{
    struct Case {
        std::vector<std::u16string> lines;
        std::string body;
    };
    // These are one-unit strings holding a single half of a surrogate pair, so each half can be
    // placed alone, or in the wrong order, inside a value.
    const std::u16string highSurrogate(1, char16_t(0xD83D));
    const std::u16string lowSurrogate(1, char16_t(0xDE00));
    // A trace of one case: "k==v=w" splits at its first "=" into the name "k" and the value
    // "=v=w", and each "=" in the value becomes %3D. An empty line still counts as an item, which
    // is why "a=b", "", "c=d" gives "a=b&&c=d".
    const Case cases[] = {
        {{}, ""},
        {{u"a=b"}, "a=b"},
        {{u"a=1", u"b=2", u"c=3"}, "a=1&b=2&c=3"},
        // Only the first "=" separates; later ones belong to the value.
        {{u"k==v=w"}, "k=%3Dv%3Dw"},
        {{u"=v"}, "=v"},
        {{u"k="}, "k="},
        // A line without "=" is encoded whole.
        {{u"just text & more"}, "just+text+%26+more"},
        {{u"a=b", u"", u"c=d"}, "a=b&&c=d"},
        {{u"safe=AZaz09*-._"}, "safe=AZaz09*-._"},
        {{u"x=~!'()+/?#%:;@,$\"<>\\^`{|}[]"},
         "x=%7E%21%27%28%29%2B%2F%3F%23%25%3A%3B%40%2C%24%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
        {{u"ctl=\t\r\n"}, "ctl=%09%0D%0A"},
        {{U("Пароль=Ёж é")}, "%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C=%D0%81%D0%B6+%C3%A9"},
        {{U("sym=€") + u"\U0001F600"}, "sym=%E2%82%AC%F0%9F%98%80"},
        // Halves of a surrogate pair without their partner become numeric references.
        {{u"p=a" + highSurrogate + u"b"}, "p=a&#55357;b"},
        {{u"p=" + lowSurrogate}, "p=&#56832;"},
        {{u"p=" + lowSurrogate + highSurrogate}, "p=&#56832;&#55357;"},
        {{u"p=" + highSurrogate}, "p=&#55357;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.lines));
        EXPECT_EQ(HttpClient::encodeFormBody(c.lines), c.body);
    }
}

// The value separators "&", "=" and "+" inside the login and password are all escaped. The only
// unescaped "&" and "=" left in the body are the ones encodeFormBody inserts itself. The wire
// tests send these same lines and expect this same body.
TEST(FormBody, LoginFormWithAwkwardCharacters)
{
    const std::vector<std::u16string> lines = {U("login=ivan&co=1+2 Иван"), U("password=p=ss w&rd+Пароль"),
                                               u"Lang=ru"};
    EXPECT_EQ(HttpClient::encodeFormBody(lines),
              "login=ivan%26co%3D1%2B2+%D0%98%D0%B2%D0%B0%D0%BD"
              "&password=p%3Dss+w%26rd%2B%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C"
              "&Lang=ru");
}

// The media type is the part before the first ";", trimmed and lower-cased. The charset is the
// value of a charset parameter matched without regard to case, with surrounding quotes and spaces
// removed and its own case kept. So "Text/HTML; CharSet=\"koi8-r\"" gives "text/html" and
// "koi8-r". An unclosed quote still yields the name, and "charset=" with nothing after it yields
// "".
TEST(ContentType, CharsetParameterAndMediaType)
{
    struct Case {
        std::string header;
        std::string charset;
        std::string mediaType;
    };
    const Case cases[] = {
        {"text/html; charset=windows-1251", "windows-1251", "text/html"},
        {"text/html;charset=UTF-8", "UTF-8", "text/html"},
        {"Text/HTML; CharSet=\"koi8-r\"", "koi8-r", "text/html"},
        {"text/html; charset='ibm866' ; foo=bar", "ibm866", "text/html"},
        {"text/html; format=flowed; charset = cp1251", "cp1251", "text/html"},
        {"text/html; charset=\"cp1251", "cp1251", "text/html"},
        {" text/plain ", "", "text/plain"},
        {"", "", ""},
        {"text/html; charset=", "", "text/html"},
        {"charset=utf-8", "", "charset=utf-8"}, // that is the media type, not a parameter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(http::charsetParameter(c.header), c.charset);
        EXPECT_EQ(http::mediaType(c.header), c.mediaType);
    }
}

// Each body holds the same word in the code page its header names, wrapped in ASCII tags, and
// every one must decode to identical UTF-16 text. This checks both the lookup of the charset name,
// including quoted and mixed-case names, and the mapping of bytes above 0x7F.
TEST(DecodeBody, ByContentTypeHeader)
{
    struct Case {
        std::string contentType;
        std::string body;
    };
    const Case cases[] = {
        {"text/plain; charset=windows-1251", kBalanceCp1251},
        {"text/html; charset=\"Windows-1251\"", kBalanceCp1251},
        {"text/plain; charset=koi8-r", kBalanceKoi8},
        {"text/plain; charset=ibm866", kBalanceCp866},
        {"application/json; charset=utf-8", kBalanceUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(decodeBody("<b>" + c.body + "</b>", c.contentType), u"<b>" + kBalance + u"</b>");
    }
    // UTF-8 drops its byte order mark; an 8-bit code page reads it as characters.
    EXPECT_EQ(decodeBody("\xEF\xBB\xBF" + kBalanceUtf8, "text/plain; charset=utf-8"), kBalance);
    EXPECT_EQ(decodeBody("\xEF\xBB\xBF", "text/plain; charset=windows-1251"), U("п»ї"));
}

// The body is always windows-1251. The header names no charset, a different charset, or is missing
// altogether, so a passing case shows the meta declaration decided the decoding. That includes a
// meta found after a long title, after a commented-out meta naming another charset, and after a
// meta whose content merely contains the text "charset=".
TEST(DecodeBody, HtmlMetaTagWinsOverHeader)
{
    // The title is 3000 't' characters plus its tags, so the meta in that case starts more than
    // 3000 bytes into the page.
    const std::string padding = "<title>" + std::string(3000, 't') + "</title>\n";
    struct Case {
        const char* name;
        std::string contentType;
        std::string head;
    };
    const Case cases[] = {
        {"meta charset", "text/html", "<meta charset=\"windows-1251\">"},
        {"meta charset unquoted", "text/html; charset=utf-8", "<META CHARSET=windows-1251 />"},
        {"http-equiv", "text/html; charset=utf-8",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"},
        {"http-equiv reversed, single quotes", "text/html",
         "<meta content='text/html;charset=Windows-1251' HTTP-EQUIV='content-type'>"},
        // Beyond the first kilobyte, where sniffing for a page stops looking.
        {"after 3 KB of head", "text/html", padding + "<meta charset=windows-1251>"},
        // No Content-Type at all, but the body is plainly a page.
        {"no header", "", "<meta http-equiv=content-type content=\"text/html; charset=windows-1251\">"},
        {"commented-out meta skipped", "text/html", "<!-- <meta charset=koi8-r> --><meta charset=windows-1251>"},
        {"unrelated meta first", "text/html",
         "<meta name=\"description\" content=\"charset=koi8-r\"><meta charset=windows-1251>"},
        {"xhtml", "application/xhtml+xml; charset=koi8-r", "<meta charset=windows-1251>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = "<!DOCTYPE html>\n<html><head>" + c.head + "</head><body>" + kBalanceCp1251
                                 + "</body></html>";
        const std::u16string text = decodeBody(page, c.contentType);
        // On failure this prints the last 40 code units of the decoded text, which is where the
        // body's word lies.
        EXPECT_TRUE(contains(text, u"<body>" + kBalance + u"</body>")) << Utf8(text.substr(text.size() - 40));
    }
}

// A meta tag placed inside the body is not used: the page must still decode by the header's
// windows-1251.
TEST(DecodeBody, MetaOutsideTheHeadIsIgnored)
{
    const std::string page = "<html><head><title>x</title></head><body><meta charset=koi8-r>" + kBalanceCp1251
                             + "</body></html>";
    EXPECT_TRUE(contains(decodeBody(page, "text/html; charset=windows-1251"), kBalance));
    // Any answer that reads like a page is searched for meta tags, whatever its media type.
    EXPECT_EQ(decodeBody("<meta charset=koi8-r> " + kBalanceKoi8, "text/plain; charset=windows-1251"),
              u"<meta charset=koi8-r> " + kBalance);
    // The same words outside any tag are ignored, so the header's windows-1251 applies.
    EXPECT_EQ(decodeBody("version charset=koi8-r " + kBalanceCp1251, "text/plain; charset=windows-1251"),
              u"version charset=koi8-r " + kBalance);
}

// When no charset can be used, each byte 0 to 255 becomes the char16_t of the same value, which is
// the Latin-1 mapping. For that reason text::fromLatin1 serves as the expected result further
// down.
TEST(DecodeBody, ByteForByteWithoutAKnownCharset)
{
    std::string allBytes;
    std::u16string expected;
    for (int i = 0; i < 256; ++i) {
        allBytes += static_cast<char>(i);
        expected += static_cast<char16_t>(i);
    }
    const std::string contentTypes[] = {"", "text/plain", "text/html", "application/octet-stream",
                                        "text/plain; charset=x-no-such-charset"};
    for (const std::string& contentType : contentTypes) {
        SCOPED_TRACE(contentType);
        EXPECT_EQ(decodeBody(allBytes, contentType), expected);
    }
    // An unknown name in the page's meta tag replaces a good header one, and is not
    // understood either.
    const std::string page = "<html><head><meta charset=x-no-such></head>" + kBalanceCp1251;
    // The header's windows-1251 would have decoded this page correctly. A result of the whole page
    // read as Latin-1 shows that the meta's unknown name replaced the header's charset and then
    // fell back to byte-for-byte decoding.
    EXPECT_EQ(decodeBody(page, "text/html; charset=windows-1251"), text::fromLatin1(page));
    // A UTF-8 page that does not say so is not guessed at.
    EXPECT_EQ(decodeBody(kBalanceUtf8, "text/html"), text::fromLatin1(kBalanceUtf8));
    // A name ends at a NUL byte, as C strings do.
    EXPECT_EQ(decodeBody(kBalanceCp1251, std::string("text/plain; charset=cp1251\0junk", 32)), kBalance);
}

// looksLikeHtml accepts a doctype, html or head tag in any letter case after leading whitespace.
// Its search ends somewhere between these two inputs: 1000 spaces before "<head>" match, 1020 do
// not. htmlMetaCharset trims spaces inside quotes and needs the tag name to be exactly "meta", so
// "metadata" fails. It takes a tag that is never closed and accepts "/" before the attribute. It
// finds nothing after an unterminated comment, and nothing when the tag lies 70000 bytes in.
TEST(DecodeBody, HtmlSniffing)
{
    EXPECT_TRUE(http::looksLikeHtml("  <!doctype HTML><p>"));
    EXPECT_TRUE(http::looksLikeHtml("<HTML>"));
    EXPECT_TRUE(http::looksLikeHtml(std::string(1000, ' ') + "<head>"));
    EXPECT_FALSE(http::looksLikeHtml(std::string(1020, ' ') + "<head>"));
    EXPECT_FALSE(http::looksLikeHtml("version=1.0.2.3\r\nsize=100\r\n"));
    EXPECT_FALSE(http::looksLikeHtml(""));
    EXPECT_EQ(http::htmlMetaCharset("<head><meta charset=\"  ibm866 \"></head>"), "ibm866");
    EXPECT_EQ(http::htmlMetaCharset("<head><metadata charset=koi8-r></head>"), "");
    EXPECT_EQ(http::htmlMetaCharset("<head><meta charset=koi8-r"), "koi8-r");
    EXPECT_EQ(http::htmlMetaCharset("<head><!-- unterminated <meta charset=koi8-r>"), "");
    EXPECT_EQ(http::htmlMetaCharset("<head><meta/charset=koi8-r></head>"), "koi8-r");
    EXPECT_EQ(http::htmlMetaCharset(std::string(70000, ' ') + "<meta charset=koi8-r>"), "");
}
