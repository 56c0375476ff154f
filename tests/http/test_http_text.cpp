// Form encoding of request bodies and decoding of answer bodies, without a network.

#include "monitor/HttpClient.h"
#include "monitor/HttpText.h"

#include <gtest/gtest.h>

namespace {

// "Баланс" in three single-byte code pages and in UTF-8.
const QByteArray kBalanceCp1251 = QByteArray::fromHex("c1e0ebe0edf1");
const QByteArray kBalanceKoi8 = QByteArray::fromHex("e2c1ccc1ced3");
const QByteArray kBalanceCp866 = QByteArray::fromHex("81a0aba0ade1");
const QByteArray kBalanceUtf8 = QByteArray::fromHex("d091d0b0d0bbd0b0d0bdd181");
const QString kBalance = QStringLiteral("Баланс");

QString withUnit(char16_t unit)
{
    return QString(QChar(unit));
}

} // namespace

TEST(FormBody, EncodesNamesAndValuesSeparately)
{
    struct Case {
        QStringList lines;
        QByteArray body;
    };
    const QString highSurrogate = withUnit(0xD83D);
    const QString lowSurrogate = withUnit(0xDE00);
    const Case cases[] = {
        {{}, ""},
        {{QStringLiteral("a=b")}, "a=b"},
        {{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}, "a=1&b=2&c=3"},
        // Only the first "=" separates; later ones belong to the value.
        {{QStringLiteral("k==v=w")}, "k=%3Dv%3Dw"},
        {{QStringLiteral("=v")}, "=v"},
        {{QStringLiteral("k=")}, "k="},
        // A line without "=" is encoded whole.
        {{QStringLiteral("just text & more")}, "just+text+%26+more"},
        {{QStringLiteral("a=b"), QString(), QStringLiteral("c=d")}, "a=b&&c=d"},
        {{QStringLiteral("safe=AZaz09*-._")}, "safe=AZaz09*-._"},
        {{QStringLiteral("x=~!'()+/?#%:;@,$\"<>\\^`{|}[]")},
         "x=%7E%21%27%28%29%2B%2F%3F%23%25%3A%3B%40%2C%24%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
        {{QStringLiteral("ctl=\t\r\n")}, "ctl=%09%0D%0A"},
        {{QStringLiteral("Пароль=Ёж é")}, "%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C=%D0%81%D0%B6+%C3%A9"},
        {{QStringLiteral("sym=€") + QString::fromUcs4(U"\U0001F600")}, "sym=%E2%82%AC%F0%9F%98%80"},
        // Halves of a surrogate pair without their partner become numeric references.
        {{QStringLiteral("p=a") + highSurrogate + QStringLiteral("b")}, "p=a&#55357;b"},
        {{QStringLiteral("p=") + lowSurrogate}, "p=&#56832;"},
        {{QStringLiteral("p=") + lowSurrogate + highSurrogate}, "p=&#56832;&#55357;"},
        {{QStringLiteral("p=") + highSurrogate}, "p=&#55357;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(HttpClient::encodeFormBody(c.lines), c.body);
    }
}

TEST(FormBody, LoginFormWithAwkwardCharacters)
{
    const QStringList lines = {QStringLiteral("login=ivan&co=1+2 Иван"),
                               QStringLiteral("password=p=ss w&rd+Пароль"),
                               QStringLiteral("Lang=ru")};
    EXPECT_EQ(HttpClient::encodeFormBody(lines),
              QByteArray("login=ivan%26co%3D1%2B2+%D0%98%D0%B2%D0%B0%D0%BD"
                         "&password=p%3Dss+w%26rd%2B%D0%9F%D0%B0%D1%80%D0%BE%D0%BB%D1%8C"
                         "&Lang=ru"));
}

TEST(ContentType, CharsetParameter)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"text/html; charset=windows-1251", "windows-1251"},
        {"text/html;charset=UTF-8", "UTF-8"},
        {"text/html; CharSet=\"koi8-r\"", "koi8-r"},
        {"text/html; charset='ibm866' ; foo=bar", "ibm866"},
        {"text/html; format=flowed; charset = cp1251", "cp1251"},
        {"text/html", ""},
        {"", ""},
        {"text/html; charset=", ""},
        {"charset=utf-8", ""}, // that is the media type, not a parameter
    };
    for (const auto& [header, charset] : cases) {
        SCOPED_TRACE(header.toStdString());
        EXPECT_EQ(CharsetParameter(header), charset);
        EXPECT_EQ(MediaType(header), header.split(';').first().trimmed().toLower());
    }
}

TEST(DecodeBody, ByContentTypeHeader)
{
    struct Case {
        QByteArray contentType;
        QByteArray body;
    };
    const Case cases[] = {
        {"text/plain; charset=windows-1251", kBalanceCp1251},
        {"text/html; charset=\"Windows-1251\"", kBalanceCp1251},
        {"text/plain; charset=koi8-r", kBalanceKoi8},
        {"text/plain; charset=ibm866", kBalanceCp866},
        {"application/json; charset=utf-8", kBalanceUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType.toStdString());
        EXPECT_EQ(HttpClient::decodeBody("<b>" + c.body + "</b>", c.contentType),
                  QStringLiteral("<b>") + kBalance + QStringLiteral("</b>"));
    }
}

TEST(DecodeBody, HtmlMetaTagWinsOverHeader)
{
    const QByteArray padding = "<title>" + QByteArray(3000, 't') + "</title>\n";
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray head;
    };
    const Case cases[] = {
        {"meta charset", "text/html", "<meta charset=\"windows-1251\">"},
        {"meta charset unquoted", "text/html; charset=utf-8", "<META CHARSET=windows-1251 />"},
        {"http-equiv", "text/html; charset=utf-8",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"},
        {"http-equiv reversed, single quotes", "text/html",
         "<meta content='text/html;charset=Windows-1251' HTTP-EQUIV='content-type'>"},
        // Beyond the first kilobyte, where Qt's own HTML sniffing stops looking.
        {"after 3 KB of head", "text/html", padding + "<meta charset=windows-1251>"},
        // No Content-Type at all, but the body is plainly a page.
        {"no header", "", "<meta http-equiv=content-type content=\"text/html; charset=windows-1251\">"},
        {"commented-out meta skipped", "text/html",
         "<!-- <meta charset=koi8-r> --><meta charset=windows-1251>"},
        {"unrelated meta first", "text/html",
         "<meta name=\"description\" content=\"charset=koi8-r\"><meta charset=windows-1251>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray page = "<!DOCTYPE html>\n<html><head>" + c.head + "</head><body>"
                                + kBalanceCp1251 + "</body></html>";
        const QString text = HttpClient::decodeBody(page, c.contentType);
        EXPECT_TRUE(text.contains(QStringLiteral("<body>") + kBalance + QStringLiteral("</body>")))
            << text.right(40).toStdString();
    }
}

TEST(DecodeBody, MetaOutsideTheHeadIsIgnored)
{
    const QByteArray page = "<html><head><title>x</title></head><body><meta charset=koi8-r>"
                            + kBalanceCp1251 + "</body></html>";
    EXPECT_TRUE(HttpClient::decodeBody(page, "text/html; charset=windows-1251").contains(kBalance));
}

TEST(DecodeBody, ByteForByteWithoutAKnownCharset)
{
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    QString expected;
    for (int i = 0; i < 256; ++i)
        expected += QChar(i);
    const QByteArray contentTypes[] = {"", "text/plain", "text/html", "application/octet-stream",
                                       "text/plain; charset=x-no-such-charset"};
    for (const QByteArray& contentType : contentTypes) {
        SCOPED_TRACE(contentType.toStdString());
        EXPECT_EQ(HttpClient::decodeBody(allBytes, contentType), expected);
    }
    // An unknown name in the page's meta tag replaces a good header one, and is not
    // understood either.
    const QByteArray page = "<html><head><meta charset=x-no-such></head>" + kBalanceCp1251;
    EXPECT_EQ(HttpClient::decodeBody(page, "text/html; charset=windows-1251"),
              QString::fromLatin1(page));
    // A UTF-8 page that does not say so is not guessed at.
    EXPECT_EQ(HttpClient::decodeBody(kBalanceUtf8, "text/html"), QString::fromLatin1(kBalanceUtf8));
}

TEST(DecodeBody, HtmlSniffing)
{
    EXPECT_TRUE(LooksLikeHtml("  <!doctype HTML><p>"));
    EXPECT_TRUE(LooksLikeHtml("<HTML>"));
    EXPECT_FALSE(LooksLikeHtml("version=1.0.2.3\r\nsize=100\r\n"));
    EXPECT_FALSE(LooksLikeHtml(""));
    EXPECT_EQ(HtmlMetaCharset("<head><meta charset=\"  ibm866 \"></head>"), "ibm866");
    EXPECT_EQ(HtmlMetaCharset("<head><metadata charset=koi8-r></head>"), "");
    EXPECT_EQ(HtmlMetaCharset("<head><meta charset=koi8-r"), "koi8-r");
    EXPECT_EQ(HtmlMetaCharset("<head><!-- unterminated <meta charset=koi8-r>"), "");
}
