// The hand-off page of "Зайти в ЛКСП": its script literals and its seven lines. The file
// (its mode and lifetime, a folder that cannot be written) is tested on Linux in
// test_handoff_page_linux.cpp.

#include "portal/HandoffPage.h"

#include "HandoffTestSupport.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "SystemCharsets.h"

#include "platform/Charsets.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

namespace {

// Reads a double-quoted script string the way a script engine would, for the only forms
// a literal may hold: ASCII letters, digits and \uXXXX escapes. Anything else is refused.
std::optional<std::u16string> DecodeLiteral(const std::u16string& literal)
{
    if (literal.size() < 2 || literal.front() != u'"' || literal.back() != u'"')
        return std::nullopt;
    std::u16string text;
    const std::u16string body = literal.substr(1, literal.size() - 2);
    auto isAsciiAlnum = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    };
    for (std::size_t i = 0; i < body.size();) {
        const char16_t ch = body[i];
        if (ch == u'\\') {
            if (i + 6 > body.size() || body[i + 1] != u'u')
                return std::nullopt;
            unsigned unit = 0;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const char16_t digit = body[k];
                unit <<= 4;
                if (digit >= u'0' && digit <= u'9')
                    unit |= unsigned(digit - u'0');
                else if (digit >= u'A' && digit <= u'F')
                    unit |= unsigned(digit - u'A' + 10);
                else if (digit >= u'a' && digit <= u'f')
                    unit |= unsigned(digit - u'a' + 10);
                else
                    return std::nullopt;
            }
            text += char16_t(unit);
            i += 6;
        } else if (isAsciiAlnum(ch)) {
            text += ch;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

const std::u16string kAwkwardTexts[] = {
    std::u16string(),
    u"demo123",
    u"a\"b",
    u"it's",
    u"C:\\dir\\",
    u"\\u0022 stays a backslash",
    u"</script><script>alert(1)</script>",
    u"<b>&amp;&lt;</b>",
    u"one\rtwo\nthree\r\n",
    u"Пароль Ёё",
    u"😀𝄞",
    std::u16string(u"tab\tnul") + char16_t(0) + u"end" + char16_t(0x2028) + char16_t(0x2029),
    std::u16string(1, char16_t(0xD800)) + u"lone surrogates" + char16_t(0xDFFF),
};

// The page's text: it is written in the system code page (UTF-8 on Linux, the ANSI code
// page on Windows).
std::u16string PageText(const std::string& bytes)
{
    return SystemCharsets().decode(bytes, platform::ansiCodePageName()).value_or(u"<undecodable>");
}

std::vector<std::u16string> PageLines(const std::string& page)
{
    std::vector<std::u16string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = page.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(PageText(page.substr(from)));
            return lines;
        }
        lines.push_back(PageText(page.substr(from, end - from)));
        from = end + 2;
    }
}



// Knows no character set at all.
class NoCharsets : public Charsets {
public:
    std::optional<std::u16string> decode(std::string_view, std::string_view) const override { return std::nullopt; }
    std::optional<Encoded> encode(std::u16string_view, std::string_view) const override { return std::nullopt; }
};

} // namespace

TEST(ScriptLiteral, HoldsOnlyLettersDigitsAndEscapesAndStandsForTheText)
{
    const std::regex safeForm("^\"([A-Za-z0-9]|\\\\u[0-9A-F]{4})*\"$");
    for (const std::u16string& text : kAwkwardTexts) {
        const std::u16string literal = portal::scriptLiteral(text);
        EXPECT_TRUE(std::regex_match(Utf8(literal), safeForm)) << Utf8(literal);
        EXPECT_EQ(DecodeLiteral(literal), text) << Utf8(literal);
    }
}

TEST(ScriptLiteral, EscapesEveryCodeUnitOutsideAsciiLettersAndDigits)
{
    EXPECT_EQ(portal::scriptLiteral(u""), u"\"\"");
    EXPECT_EQ(portal::scriptLiteral(u"Ab9"), u"\"Ab9\"");
    EXPECT_EQ(portal::scriptLiteral(u"a\"'\\</"), u"\"a\\u0022\\u0027\\u005C\\u003C\\u002F\"");
    EXPECT_EQ(portal::scriptLiteral(u"Я\r\n"), u"\"\\u042F\\u000D\\u000A\"");
    // A character beyond the basic plane: its two surrogates, one escape each.
    EXPECT_EQ(portal::scriptLiteral(u"😀"), u"\"\\uD83D\\uDE00\"");
    // Letters that only look like ASCII are escaped too.
    EXPECT_EQ(portal::scriptLiteral(u"аА"), u"\"\\u0430\\u0410\"");
}

TEST(HandoffPage, HasTheSevenLinesWithCrLf)
{
    const std::string page = Page(u"https://localhost:4443", u"user", u"p\"w");
    ASSERT_TRUE(page.ends_with("\r\n"));
    EXPECT_EQ(Count(page, "\r\n"), 7u);
    EXPECT_EQ(Count(page, "\n"), 7u) << "no bare line feeds";
    EXPECT_EQ(Count(page, "\r"), 7u) << "no bare carriage returns";

    const std::vector<std::u16string> lines = PageLines(page);
    ASSERT_EQ(lines.size(), 8u); // seven lines and the empty rest after the last CR LF
    EXPECT_EQ(lines[0], u"<!DOCTYPE html><body><form id=\"form1\" method=\"post\" "
                        u"action=\"https://localhost:4443/main.html\" accept-charset=\"UTF-8\">");
    EXPECT_EQ(lines[1], u"<input type=\"hidden\" name=\"Lang\" value=\"2\">"
                        u"<input type=\"hidden\" name=\"oper_user\">");
    EXPECT_EQ(lines[2], u"<input type=\"hidden\" name=\"passwd\">"
                        u"<input type=\"submit\" value=\"Минутку...\"></form>");
    EXPECT_EQ(lines[3], u"</body><script type=\"text/javascript\">");
    EXPECT_EQ(lines[4], u"document.forms[0].oper_user.value = \"user\";");
    EXPECT_EQ(lines[5], u"document.forms[0].passwd.value = \"p\\u0022w\";");
    EXPECT_EQ(lines[6], u"document.getElementById(\"form1\").submit();</script></html>");
    EXPECT_TRUE(lines[7].empty());
    EXPECT_EQ(page.find("<meta"), std::string::npos) << "the page declares no character set";
    EXPECT_EQ(Count(page, "charset"), 1u) << "only the form names one: the one it is posted in";
}

TEST(HandoffPage, NoTypedTextCanEndTheScriptOrTheString)
{
    for (const std::u16string& password : kAwkwardTexts) {
        const std::string page = Page(u"https://localhost", password, password);
        const std::vector<std::u16string> lines = PageLines(page);
        ASSERT_EQ(lines.size(), 8u) << Utf8(password);
        EXPECT_EQ(Count(page, "</script>"), 1u) << Utf8(password);
        EXPECT_EQ(lines[4], u"document.forms[0].oper_user.value = " + portal::scriptLiteral(password) + u';');
        EXPECT_EQ(lines[5], u"document.forms[0].passwd.value = " + portal::scriptLiteral(password) + u';');
    }
}

TEST(HandoffPage, PortalAddressCannotBreakOutOfTheAttribute)
{
    const std::string page = Page(u"https://x\"><script>bad()</script>", u"", u"");
    EXPECT_EQ(page.find("<script>bad"), std::string::npos);
    EXPECT_NE(page.find("action=\"https://x&quot;&gt;&lt;script&gt;bad()&lt;/script&gt;/main.html\""),
              std::string::npos);
}

TEST(HandoffPage, IsUtf8WhenTheSystemCodePageIsUnknown)
{
    const NoCharsets none;
    const std::string page = portal::buildHandoffPage(none, "windows-1251", u"https://сервер", u"u", u"p");
    EXPECT_EQ(page, Utf8(PageText(Page(u"https://сервер", u"u", u"p"))));
    EXPECT_NE(page.find(Utf8(u"Минутку...")), std::string::npos);
}

// The bytes the Windows build writes on a Cyrillic system, whichever system's converters
// make them: the browser test opens a page made this way.
TEST(HandoffPage, InWindows1251IsAsciiButForTheCaption)
{
    EXPECT_EQ(portal::buildHandoffPage(SystemCharsets(), "windows-1251", u"https://localhost:4443", u"Логин",
                               u"Пароль😀"),
              kCyrillicWindowsPage);
}

// The file holds the page in the system code page: on a Cyrillic Windows, the bytes above.
TEST(HandoffPage, FileHoldsThePageInTheSystemCodePage)
{
    TempDir folder;
    const portal::WrittenHandoffPage page =
        portal::writeHandoffPage(SystemCharsets(), folder.folder(), u"https://localhost:4443", u"Логин", u"Пароль😀");
    EXPECT_EQ(page.path, folder.fileText("main.html"));
    const std::string written = ReadFile(folder.file("main.html"));
    EXPECT_EQ(written, Page(u"https://localhost:4443", u"Логин", u"Пароль😀"));
    if (std::string_view(platform::ansiCodePageName()) == "windows-1251") {
        EXPECT_EQ(written, kCyrillicWindowsPage);
    }
}
