// The hand-off page of "Зайти в ЛКСП": its script literals, its seven lines, the file's
// mode and lifetime, and a folder that cannot be written.

#include "portal/HandoffPage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Reads a double-quoted script string the way a script engine would, for the only forms
// a literal may hold: ASCII letters, digits and \uXXXX escapes. Anything else is refused.
std::optional<QString> DecodeLiteral(const QString& literal)
{
    if (literal.size() < 2 || !literal.startsWith(u'"') || !literal.endsWith(u'"'))
        return std::nullopt;
    QString text;
    const QString body = literal.mid(1, literal.size() - 2);
    for (qsizetype i = 0; i < body.size();) {
        const QChar ch = body[i];
        if (ch == u'\\') {
            if (i + 6 > body.size() || body[i + 1] != u'u')
                return std::nullopt;
            bool ok = false;
            const uint unit = body.mid(i + 2, 4).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            text += QChar(char16_t(unit));
            i += 6;
        } else if (ch.isLetterOrNumber() && ch.unicode() < 128) {
            text += ch;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

const QString kAwkwardTexts[] = {
    QString(),
    QStringLiteral("demo123"),
    QStringLiteral("a\"b"),
    QStringLiteral("it's"),
    QStringLiteral("C:\\dir\\"),
    QStringLiteral("\\u0022 stays a backslash"),
    QStringLiteral("</script><script>alert(1)</script>"),
    QStringLiteral("<b>&amp;&lt;</b>"),
    QStringLiteral("one\rtwo\nthree\r\n"),
    QStringLiteral("Пароль Ёё"),
    QStringLiteral("😀𝄞"),
    QStringLiteral("tab\tnul") + QChar(u'\0') + QStringLiteral("end") + QChar(0x2028) + QChar(0x2029),
};

QStringList PageLines(const QByteArray& page)
{
    // The page is written in the system code page, UTF-8 here.
    QStringList lines = QString::fromUtf8(page).split(QStringLiteral("\r\n"));
    return lines;
}

mode_t ModeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// Runs the event loop until the condition holds; false when it did not within the limit.
template <typename Condition>
bool SpinUntil(Condition condition, int limitMs = 20000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace

TEST(ScriptLiteral, HoldsOnlyLettersDigitsAndEscapesAndStandsForTheText)
{
    const QRegularExpression safeForm(QStringLiteral("^\"([A-Za-z0-9]|\\\\u[0-9A-F]{4})*\"$"));
    for (const QString& text : kAwkwardTexts) {
        const QString literal = ScriptLiteral(text);
        EXPECT_TRUE(safeForm.match(literal).hasMatch()) << literal.toStdString();
        EXPECT_EQ(DecodeLiteral(literal), text) << literal.toStdString();
    }
}

TEST(ScriptLiteral, EscapesEveryCodeUnitOutsideAsciiLettersAndDigits)
{
    EXPECT_EQ(ScriptLiteral(QString()), QStringLiteral("\"\""));
    EXPECT_EQ(ScriptLiteral(QStringLiteral("Ab9")), QStringLiteral("\"Ab9\""));
    EXPECT_EQ(ScriptLiteral(QStringLiteral("a\"'\\</")),
              QStringLiteral("\"a\\u0022\\u0027\\u005C\\u003C\\u002F\""));
    EXPECT_EQ(ScriptLiteral(QStringLiteral("Я\r\n")), QStringLiteral("\"\\u042F\\u000D\\u000A\""));
    // A character beyond the basic plane: its two surrogates, one escape each.
    EXPECT_EQ(ScriptLiteral(QStringLiteral("😀")), QStringLiteral("\"\\uD83D\\uDE00\""));
    // Letters that only look like ASCII are escaped too.
    EXPECT_EQ(ScriptLiteral(QStringLiteral("аА")), QStringLiteral("\"\\u0430\\u0410\""));
}

TEST(HandoffPage, HasTheSevenLinesWithCrLf)
{
    const QByteArray page = BuildHandoffPage(QStringLiteral("https://localhost:4443"),
                                             QStringLiteral("user"), QStringLiteral("p\"w"));
    ASSERT_TRUE(page.endsWith("\r\n"));
    EXPECT_EQ(page.count("\r\n"), 7);
    EXPECT_EQ(page.count('\n'), 7) << "no bare line feeds";
    EXPECT_EQ(page.count('\r'), 7) << "no bare carriage returns";

    const QStringList lines = PageLines(page);
    ASSERT_EQ(lines.size(), 8); // seven lines and the empty rest after the last CR LF
    EXPECT_EQ(lines[0], QStringLiteral("<!DOCTYPE html><body><form id=\"form1\" method=\"post\" "
                                       "action=\"https://localhost:4443/main.html\">"));
    EXPECT_EQ(lines[1], QStringLiteral("<input type=\"hidden\" name=\"Lang\" value=\"2\">"
                                       "<input type=\"hidden\" name=\"oper_user\">"));
    EXPECT_EQ(lines[2], QStringLiteral("<input type=\"hidden\" name=\"passwd\">"
                                       "<input type=\"submit\" value=\"Минутку...\"></form>"));
    EXPECT_EQ(lines[3], QStringLiteral("</body><script type=\"text/javascript\">"));
    EXPECT_EQ(lines[4], QStringLiteral("document.forms[0].oper_user.value = \"user\";"));
    EXPECT_EQ(lines[5], QStringLiteral("document.forms[0].passwd.value = \"p\\u0022w\";"));
    EXPECT_EQ(lines[6], QStringLiteral("document.getElementById(\"form1\").submit();</script></html>"));
    EXPECT_TRUE(lines[7].isEmpty());
    EXPECT_FALSE(page.contains("charset")) << "the page declares no character set";
}

TEST(HandoffPage, NoTypedTextCanEndTheScriptOrTheString)
{
    for (const QString& password : kAwkwardTexts) {
        const QByteArray page = BuildHandoffPage(QStringLiteral("https://localhost"), password, password);
        const QStringList lines = PageLines(page);
        ASSERT_EQ(lines.size(), 8) << password.toStdString();
        EXPECT_EQ(page.count("</script>"), 1) << password.toStdString();
        EXPECT_EQ(lines[4], QStringLiteral("document.forms[0].oper_user.value = ")
                      + ScriptLiteral(password) + u';');
        EXPECT_EQ(lines[5], QStringLiteral("document.forms[0].passwd.value = ")
                      + ScriptLiteral(password) + u';');
    }
}

TEST(HandoffPage, PortalAddressCannotBreakOutOfTheAttribute)
{
    const QByteArray page = BuildHandoffPage(QStringLiteral("https://x\"><script>bad()</script>"),
                                             QString(), QString());
    EXPECT_FALSE(page.contains("<script>bad"));
    EXPECT_TRUE(page.contains("action=\"https://x&quot;&gt;&lt;script&gt;bad()&lt;/script&gt;/main.html\""));
}

class HandoffFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString folder() const { return m_dir.path() + u'/'; }
    QString pagePath() const { return folder() + QStringLiteral("main.html"); }

    QTemporaryDir m_dir;
};

TEST_F(HandoffFile, IsWrittenForTheUserAloneWhateverTheUmask)
{
    const mode_t saved = ::umask(0);
    const QString path = WriteHandoffPage(folder(), QStringLiteral("https://localhost"),
                                          QStringLiteral("user"), QStringLiteral("secret"));
    ::umask(saved);
    EXPECT_EQ(path, pagePath());
    EXPECT_EQ(ModeOf(path), mode_t(0600));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), BuildHandoffPage(QStringLiteral("https://localhost"),
                                               QStringLiteral("user"), QStringLiteral("secret")));
    // Nothing else is left in the folder (no half-written copies).
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "main.html" });
}

TEST_F(HandoffFile, ReplacesAnOldPageOpenToEveryone)
{
    {
        QFile old(pagePath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(pagePath()).constData(), 0666), 0);
    // Someone who opened the old page before cannot read the new one through it.
    QFile earlyReader(pagePath());
    ASSERT_TRUE(earlyReader.open(QIODevice::ReadOnly));

    WriteHandoffPage(folder(), QStringLiteral("https://localhost"), QStringLiteral("user"),
                     QStringLiteral("secret"));
    EXPECT_EQ(ModeOf(pagePath()), mode_t(0600));
    QFile page(pagePath());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), BuildHandoffPage(QStringLiteral("https://localhost"),
                                               QStringLiteral("user"), QStringLiteral("secret")));
    EXPECT_FALSE(earlyReader.readAll().contains("secret"));
}

TEST_F(HandoffFile, MissingFolderFailsWithItsNameAndOpensNothing)
{
    const QString missing = folder() + QStringLiteral("gone/");
    try {
        WriteHandoffPage(missing, QStringLiteral("https://localhost"), QStringLiteral("u"), QStringLiteral("p"));
        FAIL() << "no failure for a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(missing + QStringLiteral("main.html")))
            << error.what();
    }
    int opened = 0;
    EXPECT_THROW(OpenPortalInBrowser(missing, QStringLiteral("https://localhost"), QStringLiteral("u"),
                                     QStringLiteral("p"), [&](const QUrl&) { return ++opened > 0; }),
                 std::runtime_error);
    EXPECT_EQ(opened, 0);
}

// The folder is a read-only tmpfs mount (the tests run as root, which ignores file modes).
TEST_F(HandoffFile, ReadOnlyFolderFailsWithItsNameAndOpensNothing)
{
    const QString mountPoint = m_dir.path() + QStringLiteral("/ro");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << std::strerror(errno);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount(path.constData()); }
    } unmount { QFile::encodeName(mountPoint) };

    int opened = 0;
    try {
        OpenPortalInBrowser(mountPoint + u'/', QStringLiteral("https://localhost"), QStringLiteral("u"),
                            QStringLiteral("p"), [&](const QUrl&) { return ++opened > 0; });
        FAIL() << "no failure for a read-only folder";
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(mountPoint + QStringLiteral("/main.html"))) << error.what();
    }
    EXPECT_EQ(opened, 0);
}

TEST_F(HandoffFile, IsOpenedAsALocalFileAndDeletedLater)
{
    QUrl openedUrl;
    mode_t modeWhileOpen = 0;
    OpenPortalInBrowser(folder(), QStringLiteral("https://localhost"), QStringLiteral("u"), QStringLiteral("p"),
                        [&](const QUrl& url) {
                            openedUrl = url;
                            modeWhileOpen = ModeOf(url.toLocalFile());
                            return true;
                        },
                        50);
    EXPECT_EQ(openedUrl, QUrl::fromLocalFile(pagePath()));
    EXPECT_EQ(modeWhileOpen, mode_t(0600));
    EXPECT_TRUE(QFile::exists(pagePath())) << "not deleted before the event loop runs";
    EXPECT_TRUE(SpinUntil([&] { return !QFile::exists(pagePath()); }));
}

TEST_F(HandoffFile, IsDeletedEvenWhenTheOpenerFails)
{
    OpenPortalInBrowser(folder(), QStringLiteral("https://localhost"), QString(), QString(),
                        [](const QUrl&) { return false; }, 10);
    EXPECT_TRUE(SpinUntil([&] { return !QFile::exists(pagePath()); }));
}

TEST_F(HandoffFile, AnEarlierClickDoesNotDeleteTheNextPage)
{
    const auto open = [](const QUrl&) { return true; };
    OpenPortalInBrowser(folder(), QStringLiteral("https://localhost"), QStringLiteral("first"), QString(), open, 20);
    OpenPortalInBrowser(folder(), QStringLiteral("https://localhost"), QStringLiteral("second"), QString(), open, 400);

    // Timers that fall due together run in the order of their times: this check comes
    // after the first page's deletion and before the second's.
    std::optional<bool> existedBetween;
    QTimer::singleShot(200, [&] { existedBetween = QFile::exists(pagePath()); });
    ASSERT_TRUE(SpinUntil([&] { return !QFile::exists(pagePath()) && existedBetween.has_value(); }));
    EXPECT_TRUE(*existedBetween);
}
