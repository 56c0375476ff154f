// Addresses as the HTTP client reads, resolves and writes them: what a server's Location
// header or the settings may hold ends up on the wire the way browsers have always sent it.

#include "http/Url.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using http::Url;

// Each text goes through Url::parse. An empty expected encoding means parsing must fail, so host
// and port are only compared for texts that parse, and the 0 port in failing rows is never read.
// Port is -1 when no number is given, including the empty port in "h:/x".
TEST(Url, ParsedAndWrittenBack)
{
    struct Case {
        std::string text;
        std::string encoded; // empty: no address
        std::string host;
        int port;
    };
    // Some traced rules: scheme and host are lower-cased, and a port loses its leading zeros
    // ("080" to 80). A "%" not followed by two hex digits is itself escaped as %25, so "%zz%4"
    // becomes "%25zz%254". Escapes in the host are decoded, so "h%41" becomes "ha". Non-ASCII host
    // names are written in their IDNA ASCII form. A port above 65535, spaces before the scheme,
    // and hosts with spaces, commas, backslashes, a leading "-" or an empty label all give no
    // address.
    const Case cases[] = {
        {"https://LocalHost:8443/a b/%7e?q=x y&z=ж#frag", "https://localhost:8443/a%20b/~?q=x%20y&z=%D0%B6#frag",
         "localhost", 8443},
        {"https://host", "https://host", "host", -1},
        {"https://host?x=1", "https://host?x=1", "host", -1},
        {"HTTPS://H/X", "https://h/X", "h", -1},
        {"http://h/%zz%4", "http://h/%25zz%254", "h", -1},
        {"https://h/%", "https://h/%25", "h", -1},
        {"https://h:443/", "https://h:443/", "h", 443},
        {"https://h:080/", "https://h:80/", "h", 80},
        {"https://h:/x", "https://h/x", "h", -1},
        {"https://user:pw@h/x", "https://user:pw@h/x", "h", -1},
        {"https://h/a\"<>\\^`{|}[]", "https://h/a%22%3C%3E%5C%5E%60%7B%7C%7D[]", "h", -1},
        {"https://h/a\ty\x01\x7f", "https://h/a%09y%01%7F", "h", -1},
        {"https://[::FFFF:1.2.3.4]:8/x", "https://[::ffff:1.2.3.4]:8/x", "::ffff:1.2.3.4", 8},
        {"https://1.2.3.4:1/", "https://1.2.3.4:1/", "1.2.3.4", 1},
        {"https://стат.рф/x", "https://xn--80a7adb.xn--p1ai/x", "xn--80a7adb.xn--p1ai", -1},
        {"https://H%C3%A9/", "https://xn--h-bga/", "xn--h-bga", -1},
        {"https://h%41/x", "https://ha/x", "ha", -1},
        {"https://h_x.example./x", "https://h_x.example./x", "h_x.example.", -1},
        // Dots stay until the address is resolved; escapes of unreserved characters are
        // decoded, the others written in upper case.
        {"https://h/a/../b/./c", "https://h/a/../b/./c", "h", -1},
        {"https://h/a%2e%2E/%41?a=%41%7E&b=%d0%96&c=%2f", "https://h/a../A?a=A~&b=%D0%96&c=%2F", "h", -1},
        {"https://h/!$&'()*+,;=:@%21", "https://h/!$&'()*+,;=:@%21", "h", -1},
        {"https://h/x?y#z#w", "https://h/x?y#z%23w", "h", -1},
        {"https:///x", "https:///x", "", -1},
        {"//h/x", "//h/x", "h", -1},
        {"https:h/x", "https:h/x", "", -1},
        {"ftp://h/x", "ftp://h/x", "h", -1},
        // No address at all.
        {"https://h:99999/", "", "", 0},
        {"https://h:abc/", "", "", 0},
        {"https://a b/x", "", "", 0},
        {"https://h,x/", "", "", 0},
        {"https://-h/", "", "", 0},
        {"https://h..x/", "", "", 0},
        {"https://h\\x/", "", "", 0},
        {"https://[zz]/", "", "", 0},
        {"  https://h/x", "", "", 0},
        {"1https://h/", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Here parse takes the UTF-16 text; the later tests call it with a std::string_view, so
        // both forms are exercised.
        const std::optional<Url> url = Url::parse(U(c.text));
        if (c.encoded.empty()) {
            EXPECT_FALSE(url.has_value());
            continue;
        }
        // ASSERT ends the test on failure, so the url-> calls below are never made on an empty
        // optional.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->toEncoded(), c.encoded);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
    }
}

// The base is the address of a redirect answer, and each reference is parsed on its own before
// being resolved against it. For "../../x", the base directory is /a/; the first ".." climbs to
// "/", the second cannot climb higher, and the result is /x. "?y" replaces the query, "#f" keeps
// the query and adds a fragment, and "" gives the base unchanged. A reference starting with "//"
// takes only the scheme from the base. Backslashes are escaped as path characters rather than read
// as slashes.
TEST(Url, ReferencesResolveAgainstTheAnswersAddress)
{
    const std::optional<Url> base = Url::parse(std::string_view("https://localhost:1234/a/redirect?code=307&to=x"));
    ASSERT_TRUE(base);
    const std::pair<std::string, std::string> cases[] = {
        {"echo?q=1", "https://localhost:1234/a/echo?q=1"},
        {"/echo", "https://localhost:1234/echo"},
        {"./echo#fragment", "https://localhost:1234/a/echo#fragment"},
        {"https://localhost:9/echo?abs=1", "https://localhost:9/echo?abs=1"},
        {"//other:9/echo?noscheme=1", "https://other:9/echo?noscheme=1"},
        {"../../x", "https://localhost:1234/x"},
        {"..", "https://localhost:1234/"},
        {"b/../c/.", "https://localhost:1234/a/c/"},
        {"?y", "https://localhost:1234/a/redirect?y"},
        {"#f", "https://localhost:1234/a/redirect?code=307&to=x#f"},
        {"", "https://localhost:1234/a/redirect?code=307&to=x"},
        {"http://other/x y", "http://other/x%20y"},
        {"/a b?c d", "https://localhost:1234/a%20b?c%20d"},
        {"\\\\x", "https://localhost:1234/a/%5C%5Cx"},
        {"https:x", "https:x"},
        {"mailto:a@b", "mailto:a@b"},
    };
    for (const auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        const std::optional<Url> parsed = Url::parse(std::string_view(reference));
        ASSERT_TRUE(parsed);
        const std::optional<Url> resolved = base->resolved(*parsed);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->toEncoded(), expected);
    }
    const std::optional<Url> noPath = Url::parse(std::string_view("https://h"));
    // A base written without any path resolves "x" as though its path were "/".
    EXPECT_EQ(noPath->resolved(*Url::parse(std::string_view("x")))->toEncoded(), "https://h/x");
}

// requestTarget keeps the user info and the query but drops the fragment. withoutQuery drops the
// user info, query and fragment. effectivePort fills in the scheme's default, 443 for https and 80
// for http. sameOrigin compares scheme, host and effective port, so an explicit :443 matches,
// while another scheme, another port or a subdomain does not.
TEST(Url, OriginAndWhatTheWireAndTheLogSee)
{
    const Url url = *Url::parse(std::string_view("https://user:pw@Example.org/a/b?secret=1#part"));
    EXPECT_EQ(url.requestTarget(), "https://user:pw@example.org/a/b?secret=1");
    EXPECT_EQ(url.withoutQuery(), "https://example.org/a/b");
    EXPECT_EQ(url.effectivePort(), 443);
    EXPECT_EQ(url.path(), "/a/b");
    EXPECT_TRUE(url.sameOrigin(*Url::parse(std::string_view("https://example.org:443/other"))));
    EXPECT_FALSE(url.sameOrigin(*Url::parse(std::string_view("http://example.org/a/b"))));
    EXPECT_FALSE(url.sameOrigin(*Url::parse(std::string_view("https://example.org:8443/a/b"))));
    EXPECT_FALSE(url.sameOrigin(*Url::parse(std::string_view("https://www.example.org/a/b"))));
    EXPECT_EQ(Url::parse(std::string_view("http://h/"))->effectivePort(), 80);
}
