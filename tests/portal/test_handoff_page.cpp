// The hand-off page of "Зайти в ЛКСП": its script literals, its seven lines, the file's
// mode and lifetime, and a folder that cannot be written. The later deletion runs from a
// recording scheduler, so each test decides when the time is up.

#include "portal/HandoffPage.h"

#include "PortalTestSupport.h"

#include "platform/Charsets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The page is written in the system code page, UTF-8 here.
std::vector<std::u16string> PageLines(const std::string& page)
{
    std::vector<std::u16string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = page.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(U(page.substr(from)));
            return lines;
        }
        lines.push_back(U(page.substr(from, end - from)));
        from = end + 2;
    }
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Knows no character set at all.
class NoCharsets : public Charsets {
public:
    std::optional<std::u16string> decode(std::string_view, std::string_view) const override { return std::nullopt; }
    std::optional<Encoded> encode(std::u16string_view, std::string_view) const override { return std::nullopt; }
};

std::string Page(const std::u16string& portalBase, const std::u16string& login, const std::u16string& password)
{
    return buildHandoffPage(SystemCharsetsForTests(), portalBase, login, password);
}

} // namespace

TEST(ScriptLiteral, HoldsOnlyLettersDigitsAndEscapesAndStandsForTheText)
{
    const std::regex safeForm("^\"([A-Za-z0-9]|\\\\u[0-9A-F]{4})*\"$");
    for (const std::u16string& text : kAwkwardTexts) {
        const std::u16string literal = scriptLiteral(text);
        EXPECT_TRUE(std::regex_match(Utf8(literal), safeForm)) << Utf8(literal);
        EXPECT_EQ(DecodeLiteral(literal), text) << Utf8(literal);
    }
}

TEST(ScriptLiteral, EscapesEveryCodeUnitOutsideAsciiLettersAndDigits)
{
    EXPECT_EQ(scriptLiteral(u""), u"\"\"");
    EXPECT_EQ(scriptLiteral(u"Ab9"), u"\"Ab9\"");
    EXPECT_EQ(scriptLiteral(u"a\"'\\</"), u"\"a\\u0022\\u0027\\u005C\\u003C\\u002F\"");
    EXPECT_EQ(scriptLiteral(u"Я\r\n"), u"\"\\u042F\\u000D\\u000A\"");
    // A character beyond the basic plane: its two surrogates, one escape each.
    EXPECT_EQ(scriptLiteral(u"😀"), u"\"\\uD83D\\uDE00\"");
    // Letters that only look like ASCII are escaped too.
    EXPECT_EQ(scriptLiteral(u"аА"), u"\"\\u0430\\u0410\"");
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
                        u"action=\"https://localhost:4443/main.html\">");
    EXPECT_EQ(lines[1], u"<input type=\"hidden\" name=\"Lang\" value=\"2\">"
                        u"<input type=\"hidden\" name=\"oper_user\">");
    EXPECT_EQ(lines[2], u"<input type=\"hidden\" name=\"passwd\">"
                        u"<input type=\"submit\" value=\"Минутку...\"></form>");
    EXPECT_EQ(lines[3], u"</body><script type=\"text/javascript\">");
    EXPECT_EQ(lines[4], u"document.forms[0].oper_user.value = \"user\";");
    EXPECT_EQ(lines[5], u"document.forms[0].passwd.value = \"p\\u0022w\";");
    EXPECT_EQ(lines[6], u"document.getElementById(\"form1\").submit();</script></html>");
    EXPECT_TRUE(lines[7].empty());
    EXPECT_EQ(page.find("charset"), std::string::npos) << "the page declares no character set";
}

TEST(HandoffPage, NoTypedTextCanEndTheScriptOrTheString)
{
    for (const std::u16string& password : kAwkwardTexts) {
        const std::string page = Page(u"https://localhost", password, password);
        const std::vector<std::u16string> lines = PageLines(page);
        ASSERT_EQ(lines.size(), 8u) << Utf8(password);
        EXPECT_EQ(Count(page, "</script>"), 1u) << Utf8(password);
        EXPECT_EQ(lines[4], u"document.forms[0].oper_user.value = " + scriptLiteral(password) + u';');
        EXPECT_EQ(lines[5], u"document.forms[0].passwd.value = " + scriptLiteral(password) + u';');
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
    EXPECT_EQ(buildHandoffPage(none, u"https://сервер", u"u", u"p"),
              Utf8(U(Page(u"https://сервер", u"u", u"p"))));
    EXPECT_NE(buildHandoffPage(none, u"https://сервер", u"u", u"p").find(Utf8(u"Минутку...")), std::string::npos);
}

class HandoffFile : public ::testing::Test {
protected:
    std::u16string folder() const { return m_dir.folder(); }
    std::string pagePath() const { return m_dir.file("main.html"); }
    void open(HandoffPages& pages, const std::u16string& login, const PageOpener& opener,
              std::chrono::milliseconds deleteAfter = HandoffPages::kDefaultLifetime)
    {
        pages.openPortalInBrowser(folder(), u"https://localhost", login, u"p", opener, scheduler, deleteAfter);
    }

    TempDir m_dir;
    RecordingScheduler scheduler;
    HandoffPages pages{SystemCharsetsForTests()};
};

TEST_F(HandoffFile, IsWrittenForTheUserAloneWhateverTheUmask)
{
    const mode_t saved = ::umask(0);
    const WrittenHandoffPage written =
        writeHandoffPage(SystemCharsetsForTests(), folder(), u"https://localhost", u"user", u"secret");
    ::umask(saved);
    EXPECT_EQ(written.path, U(pagePath()));
    EXPECT_EQ(ModeOf(pagePath()), mode_t(0600));
    EXPECT_EQ(ReadFile(pagePath()), Page(u"https://localhost", u"user", u"secret"));
    // Nothing else is left in the folder (no half-written copies).
    EXPECT_EQ(FilesIn(m_dir.path()), std::vector<std::string>{"main.html"});
}

TEST_F(HandoffFile, ReplacesAnOldPageOpenToEveryone)
{
    WriteFile(pagePath(), std::string(4096, 'x'));
    ASSERT_EQ(::chmod(pagePath().c_str(), 0666), 0);
    // Someone who opened the old page before cannot read the new one through it.
    const int earlyReader = ::open(pagePath().c_str(), O_RDONLY);
    ASSERT_GE(earlyReader, 0);

    writeHandoffPage(SystemCharsetsForTests(), folder(), u"https://localhost", u"user", u"secret");
    EXPECT_EQ(ModeOf(pagePath()), mode_t(0600));
    EXPECT_EQ(ReadFile(pagePath()), Page(u"https://localhost", u"user", u"secret"));
    std::string seen(8192, '\0');
    const ssize_t n = ::read(earlyReader, seen.data(), seen.size());
    ::close(earlyReader);
    ASSERT_GE(n, 0);
    seen.resize(std::size_t(n));
    EXPECT_EQ(seen.find("secret"), std::string::npos);
}

// main.html planted as a symbolic link to a file outside the program folder: the page is
// a file of its own in the link's place, for the user alone; the target keeps its bytes,
// and the later deletion takes the page, not the target.
TEST_F(HandoffFile, PlantedLinkIsReplacedAndItsTargetKept)
{
    TempDir outside;
    const std::string target = outside.file("index.html");
    const std::string targetBytes = "<html>their page</html>\n";
    WriteFile(target, targetBytes);
    ASSERT_EQ(::symlink(target.c_str(), pagePath().c_str()), 0);

    open(pages, u"user", [](const std::u16string&) { return true; });
    EXPECT_EQ(ReadFile(target), targetBytes);
    struct stat info {};
    ASSERT_EQ(::lstat(pagePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by a file";
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_NE(ReadFile(pagePath()).find("\"user\""), std::string::npos);

    scheduler.runDue(0);
    EXPECT_FALSE(Exists(pagePath()));
    EXPECT_EQ(ReadFile(target), targetBytes);
}

// The page posts the password to the portal: like the program's own login, never over
// plain http or to anything but an https address. Nothing is written or opened.
TEST_F(HandoffFile, PortalThatIsNotHttpsIsRefused)
{
    const std::u16string refused[] = {u"http://localhost", u"http://127.0.0.1:8080", u"ftp://localhost",
                                      u"localhost", u"//localhost", u"https://", u""};
    for (const std::u16string& portalBase : refused) {
        SCOPED_TRACE(Utf8(portalBase));
        int opened = 0;
        try {
            pages.openPortalInBrowser(folder(), portalBase, u"user", u"secret",
                                      [&](const std::u16string&) { return ++opened > 0; }, scheduler);
            ADD_FAILURE() << "the hand-off was not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Вход в ЛКСП отменён: адрес портала " + Utf8(portalBase)
                          + " не начинается с https://, а пароль передаётся только по защищённому соединению.");
        }
        EXPECT_THROW(writeHandoffPage(SystemCharsetsForTests(), folder(), portalBase, u"user", u"secret"),
                     std::runtime_error);
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(scheduler.calls.empty());
        EXPECT_EQ(pages.pendingCount(), 0u);
        EXPECT_TRUE(FilesIn(m_dir.path()).empty()) << "no page written";
    }

    // The scheme is read as the program's login reads it: in any case.
    pages.openPortalInBrowser(folder(), u"HTTPS://localhost", u"user", u"secret",
                              [](const std::u16string&) { return true; }, scheduler);
    EXPECT_TRUE(Exists(pagePath()));
}

// A page left by a run that ended within the page's lifetime goes at the next start; a
// link left there goes without its target.
TEST_F(HandoffFile, ALeftoverPageIsRemoved)
{
    WriteFile(pagePath(), "document.forms[0].passwd.value = \"secret\";\r\n");
    removeLeftoverHandoffPage(folder());
    EXPECT_FALSE(Exists(pagePath()));

    TempDir outside;
    const std::string target = outside.file("index.html");
    WriteFile(target, "theirs");
    ASSERT_EQ(::symlink(target.c_str(), pagePath().c_str()), 0);
    removeLeftoverHandoffPage(folder());
    struct stat info {};
    EXPECT_NE(::lstat(pagePath().c_str(), &info), 0);
    EXPECT_EQ(ReadFile(target), "theirs");

    // Nothing there: nothing to do and nothing logged.
    LogCapture log;
    removeLeftoverHandoffPage(folder());
    EXPECT_EQ(log.all(), "");
    EXPECT_TRUE(FilesIn(m_dir.path()).empty());
}

TEST_F(HandoffFile, MissingFolderFailsWithItsNameAndOpensNothing)
{
    const std::u16string missing = folder() + u"gone/";
    try {
        writeHandoffPage(SystemCharsetsForTests(), missing, u"https://localhost", u"u", u"p");
        FAIL() << "no failure for a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(Utf8(missing + u"main.html")), std::string::npos) << error.what();
        EXPECT_TRUE(std::string(error.what()).starts_with("Не удалось записать файл ")) << error.what();
    }
    int opened = 0;
    EXPECT_THROW(pages.openPortalInBrowser(missing, u"https://localhost", u"u", u"p",
                                           [&](const std::u16string&) { return ++opened > 0; }, scheduler),
                 std::runtime_error);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(scheduler.calls.empty());
    EXPECT_EQ(pages.pendingCount(), 0u);
}

// The folder is a read-only tmpfs mount (the tests run as root, which ignores file modes).
TEST_F(HandoffFile, ReadOnlyFolderFailsWithItsNameAndOpensNothing)
{
    const std::string mountPoint = m_dir.file("ro");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{mountPoint};

    int opened = 0;
    try {
        pages.openPortalInBrowser(U(mountPoint + "/"), u"https://localhost", u"u", u"p",
                                  [&](const std::u16string&) { return ++opened > 0; }, scheduler);
        FAIL() << "no failure for a read-only folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(mountPoint + "/main.html"), std::string::npos) << error.what();
    }
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(scheduler.calls.empty());
}

TEST_F(HandoffFile, IsOpenedAsALocalFileAndDeletedThreeSecondsLater)
{
    std::u16string openedPath;
    mode_t modeWhileOpen = 0;
    open(pages, u"u", [&](const std::u16string& path) {
        openedPath = path;
        modeWhileOpen = ModeOf(Utf8(path));
        return true;
    });
    EXPECT_EQ(openedPath, U(pagePath()));
    EXPECT_EQ(modeWhileOpen, mode_t(0600));
    ASSERT_EQ(scheduler.calls.size(), 1u);
    EXPECT_EQ(scheduler.calls[0].delay, std::chrono::milliseconds(3000));
    EXPECT_TRUE(Exists(pagePath())) << "not deleted before its time";
    EXPECT_EQ(pages.pendingCount(), 1u);

    scheduler.runDue(0);
    EXPECT_FALSE(Exists(pagePath()));
    EXPECT_EQ(pages.pendingCount(), 0u);
}

TEST_F(HandoffFile, IsDeletedEvenWhenTheOpenerFails)
{
    open(pages, u"", [](const std::u16string&) { return false; }, std::chrono::milliseconds(10));
    ASSERT_EQ(scheduler.calls.size(), 1u);
    EXPECT_EQ(scheduler.calls[0].delay, std::chrono::milliseconds(10));
    scheduler.runDue(0);
    EXPECT_FALSE(Exists(pagePath()));
}

TEST_F(HandoffFile, AnEarlierClickDoesNotDeleteTheNextPage)
{
    const auto opener = [](const std::u16string&) { return true; };
    open(pages, u"first", opener);
    open(pages, u"second", opener);
    ASSERT_EQ(scheduler.calls.size(), 2u);

    // The first click's time is up: the page there now is the second click's.
    scheduler.runDue(0);
    ASSERT_TRUE(Exists(pagePath()));
    EXPECT_NE(ReadFile(pagePath()).find("\"second\""), std::string::npos);

    scheduler.runDue(1);
    EXPECT_FALSE(Exists(pagePath()));
}

TEST_F(HandoffFile, AFilePutThereMeanwhileIsLeftAlone)
{
    open(pages, u"u", [](const std::u16string&) { return true; });
    // Someone else replaced the page with a file of their own (made while the page still
    // existed, so it is another file, not a reused one).
    WriteFile(m_dir.file("theirs"), "not ours");
    ASSERT_EQ(::rename(m_dir.file("theirs").c_str(), pagePath().c_str()), 0);
    scheduler.runDue(0);
    EXPECT_EQ(ReadFile(pagePath()), "not ours");
}

TEST_F(HandoffFile, PagesGoWhenTheProgramQuitsFirst)
{
    const auto opener = [](const std::u16string&) { return true; };
    open(pages, u"u", opener);
    pages.removePendingPages();
    EXPECT_FALSE(Exists(pagePath()));
    EXPECT_EQ(pages.pendingCount(), 0u);
    // The timer that comes later finds nothing to do, even when a new page stands there.
    WriteFile(pagePath(), "later");
    scheduler.runDue(0);
    EXPECT_EQ(ReadFile(pagePath()), "later");

    // Dropping the object at exit has the same effect; its timers outlive it harmlessly.
    TempDir other;
    {
        HandoffPages atExit(SystemCharsetsForTests());
        atExit.openPortalInBrowser(other.folder(), u"https://localhost", u"u", u"p", opener, scheduler);
        EXPECT_TRUE(Exists(other.file("main.html")));
    }
    EXPECT_FALSE(Exists(other.file("main.html")));
    scheduler.runDue(1);
}
