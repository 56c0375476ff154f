// The hand-off page's file on Linux: its mode and lifetime, planted links, and a folder
// that cannot be written. The later deletion runs from a recording scheduler, so each test
// decides when the time is up. Part of test_handoff_page with test_handoff_page.cpp.

#include "portal/HandoffPage.h"

#include "HandoffTestSupport.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "SystemCharsets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace

class HandoffFile : public ::testing::Test {
protected:
    std::u16string folder() const { return m_dir.folder(); }
    std::string pagePath() const { return m_dir.file("main.html"); }
    void open(portal::HandoffPages& pages, const std::u16string& login, const PageOpener& opener,
              std::chrono::milliseconds deleteAfter = portal::HandoffPages::kDefaultLifetime)
    {
        pages.openPortalInBrowser(folder(), u"https://localhost", login, u"p", opener, scheduler, deleteAfter);
    }

    TempDir m_dir;
    RecordingScheduler scheduler;
    portal::HandoffPages pages{SystemCharsets()};
};

TEST_F(HandoffFile, IsWrittenForTheUserAloneWhateverTheUmask)
{
    const mode_t saved = ::umask(0);
    const portal::WrittenHandoffPage written =
        portal::writeHandoffPage(SystemCharsets(), folder(), u"https://localhost", u"user", u"secret");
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

    portal::writeHandoffPage(SystemCharsets(), folder(), u"https://localhost", u"user", u"secret");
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
        EXPECT_THROW(portal::writeHandoffPage(SystemCharsets(), folder(), portalBase, u"user", u"secret"),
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
    portal::removeLeftoverHandoffPage(folder());
    EXPECT_FALSE(Exists(pagePath()));

    TempDir outside;
    const std::string target = outside.file("index.html");
    WriteFile(target, "theirs");
    ASSERT_EQ(::symlink(target.c_str(), pagePath().c_str()), 0);
    portal::removeLeftoverHandoffPage(folder());
    struct stat info {};
    EXPECT_NE(::lstat(pagePath().c_str(), &info), 0);
    EXPECT_EQ(ReadFile(target), "theirs");

    // Nothing there: nothing to do and nothing logged.
    LogCapture log;
    portal::removeLeftoverHandoffPage(folder());
    EXPECT_EQ(log.all(), "");
    EXPECT_TRUE(FilesIn(m_dir.path()).empty());
}

TEST_F(HandoffFile, MissingFolderFailsWithItsNameAndOpensNothing)
{
    const std::u16string missing = folder() + u"gone/";
    try {
        portal::writeHandoffPage(SystemCharsets(), missing, u"https://localhost", u"u", u"p");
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
        portal::HandoffPages atExit(SystemCharsets());
        atExit.openPortalInBrowser(other.folder(), u"https://localhost", u"u", u"p", opener, scheduler);
        EXPECT_TRUE(Exists(other.file("main.html")));
    }
    EXPECT_FALSE(Exists(other.file("main.html")));
    scheduler.runDue(1);
}
