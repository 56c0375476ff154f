// The whole self-update with the real program in a real X session: the demo portal serves
// a signed build of the program of another version over plain HTTP; the program, started
// with auto-update on, replaces itself at its first check-timer tick; the new file then
// starts and shows its version in its caption, and its own first tick removes the
// leftovers. Once with a newer build signed by hand, once from the release folder that
// scripts/release-files writes from the program as built, installed over a copy of it
// that calls itself one version older.

#include "DemoPortal.h"
#include "SigningKeys.h"
#include "TestSupport.h"
#include "platform/FileVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string kNewVersion = "9.8.7.6";
// The Linux build's names on the update server.
const std::string kExecutableUrlPath = "/files/soft/my/Saldomon/Saldomon-linux-amd64";
const std::string kVersionUrlPath = "/files/soft/my/Saldomon/version-linux-amd64.txt";

// Polls until the condition holds or the time is up (a bound on waiting, not a measure).
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

std::string trimmedLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The titles of the top-level windows of a process, as the X server holds them.
std::vector<std::string> windowTitles(int pid)
{
    std::vector<std::string> titles;
    std::istringstream ids(CommandOutput("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
        id = trimmedLine(id);
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        titles.push_back(trimmedLine(CommandOutput("xdotool getwindowname " + id + " 2>/dev/null")));
    }
    return titles;
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& text : texts)
        all += (all.empty() ? "" : " | ") + text;
    return all;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The program started from a folder of the test's choice, its output kept in a file.
class RunningProgram {
public:
    explicit RunningProgram(std::string outputFile) : m_outputFile(std::move(outputFile)) {}
    ~RunningProgram() { stop(); }

    bool start(const std::string& program, const std::string& workingDir)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int out = ::open(m_outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            if (::chdir(workingDir.c_str()) != 0)
                ::_exit(126);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return m_pid > 0;
    }
    int pid() const { return m_pid; }
    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }
    std::string output() const { return Exists(m_outputFile) ? ReadFile(m_outputFile) : std::string(); }
    void stop()
    {
        if (!running())
            return;
        ::kill(m_pid, SIGTERM);
        if (!waitFor([&] { return !running(); }, std::chrono::seconds(10))) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    std::string m_outputFile;
    int m_pid = -1;
};

// A copy of the program whose version section names another FileVersion; every other byte
// stays where it was.
bool withFileVersion(const std::string& original, const std::string& out, const std::string& version,
                     const std::string& workDir, std::string* error)
{
    const std::string oldSection = workDir + "/version-section.old";
    const std::string newSection = workDir + "/version-section.new";
    if (!RunProgram("objcopy", { "--dump-section", ".saldomon_version=" + oldSection, original, workDir + "/dump-scratch" },
                    error))
        return false;
    std::string section = ReadFile(oldSection);
    const std::string record = "FileVersion=" + version;
    const std::size_t at = section.find("FileVersion=");
    if (at == std::string::npos) {
        *error = "no FileVersion record in the version section";
        return false;
    }
    const std::size_t end = section.find('\0', at);
    if (end == std::string::npos || end - at < record.size()) {
        *error = "FileVersion record too short for the new version";
        return false;
    }
    section.replace(at, end - at, record + std::string(end - at - record.size(), '\0'));
    WriteFile(newSection, section);
    return RunProgram("objcopy", { "--update-section", ".saldomon_version=" + newSection, original, out }, error);
}

// The folders of one update: the keys, what the update server serves, the program's folder
// and another current folder to start it from.
struct UpdateFolders {
    explicit UpdateFolders(const TempDir& root)
        : keys(root.file("keys")), served(root.file("update-server")), program(root.file("program") + "/"),
          elsewhere(root.file("elsewhere"))
    {
        for (const std::string& dir : { keys, served + "/files/soft/my/Saldomon", program, elsewhere })
            std::filesystem::create_directories(dir);
    }
    std::string keys;
    std::string served;
    std::string program;
    std::string elsewhere;
};

// The program installed in folders.program as "Saldomon" (running version runningVersion)
// updates itself from the update server, which serves newBytes at kExecutableUrlPath as
// newVersion, and is then that version.
void expectUpdate(const TempDir& root, const UpdateFolders& folders, const TestPublisher& publisher,
                  const std::string& runningVersion, const std::string& newBytes, const std::string& newVersion)
{
    const std::string& folder = folders.program;
    const std::string installed = folder + "Saldomon";
    ASSERT_EQ(::chmod(installed.c_str(), 0755), 0);
    const std::string originalBytes = ReadFile(installed);
    ASSERT_EQ(Utf8(platform::fileVersionString(U(installed))), runningVersion);

    DemoPortalOptions options;
    options.plainRoot = folders.served;
    DemoPortal portal;
    ASSERT_TRUE(portal.start(options)) << portal.diagnostics();

    const std::string settings = std::string("[Настройки]\r\nЛогин=demo\r\nАвтоОбновление=1\r\n")
        + "[Подключение]\r\n"
        + "АдресПортала=" + portal.baseUrl() + "\r\n"
        + "ДоверенныеСертификаты=" + portal.caPath() + "\r\n"
        + "АдресОбновлений=" + portal.plainBaseUrl() + "\r\n"
        + "СертификатИздателя=" + publisher.cert + "\r\n";
    WriteFile(folder + "settings.ini", settings);

    // Started from another current folder: everything must still land in the program's.
    {
        RunningProgram first(root.file("first-run.log"));
        ASSERT_TRUE(first.start(installed, folders.elsewhere));
        // Moved aside first, then the new file takes the name in one step: between the two
        // there is no file at that name to read.
        const bool replaced = waitFor([&] {
            return Exists(folder + "Saldomon.delete_on_reboot") && Exists(installed) && ReadFile(installed) == newBytes;
        }, std::chrono::seconds(60));
        ASSERT_TRUE(replaced) << first.output() << portal.diagnostics();
        EXPECT_TRUE(first.running()) << "the running program carries on unchanged";
        const auto titles = windowTitles(first.pid());
        EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [&](const std::string& title) {
            return title.find("Версия " + runningVersion) != std::string::npos;
        })) << joined(titles);
    }
    struct stat info {};
    ASSERT_EQ(::stat(installed.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "the previous executable's permissions";
    EXPECT_EQ(ReadFile(folder + "Saldomon.delete_on_reboot"), originalBytes);
    EXPECT_EQ(ReadFile(folder + "Saldomon.tmp"), newBytes);
    EXPECT_EQ(portal.requestsTo(kVersionUrlPath).size(), 1u);
    EXPECT_EQ(portal.requestsTo(kExecutableUrlPath).size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(folders.elsewhere));

    // The new file runs, signature and all, and says which version it is.
    RunningProgram second(root.file("second-run.log"));
    ASSERT_TRUE(second.start(installed, folders.elsewhere));
    const std::string suffix = ".  Версия " + newVersion;
    std::vector<std::string> titles;
    const bool shown = waitFor([&] {
        titles = windowTitles(second.pid());
        return std::any_of(titles.begin(), titles.end(), [&](const std::string& title) { return endsWith(title, suffix); });
    }, std::chrono::seconds(30));
    EXPECT_TRUE(shown) << joined(titles) << second.output();

    // Its own first check finds nothing to do and clears what the install left.
    const bool cleaned = waitFor([&] {
        return !Exists(folder + "Saldomon.delete_on_reboot") && !Exists(folder + "Saldomon.tmp");
    }, std::chrono::seconds(60));
    EXPECT_TRUE(cleaned) << second.output();
    EXPECT_EQ(ReadFile(installed), newBytes);
    EXPECT_EQ(portal.requestsTo(kVersionUrlPath).size(), 2u);
    EXPECT_EQ(portal.requestsTo(kExecutableUrlPath).size(), 1u);
    second.stop();
}

void requireDisplay()
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "runs inside tests/support/with-session desktop";
}

TEST(UpdateEndToEnd, ProgramReplacesItselfWithTheSignedNewerBuild)
{
    requireDisplay();
    TempDir root;
    const UpdateFolders folders(root);

    // The program as built, and a signed copy of it that calls itself newer.
    const std::string built = SALDOMON_EXECUTABLE;
    WriteFile(folders.program + "Saldomon", ReadFile(built));
    const std::string runningVersion = Utf8(platform::fileVersionString(U(built)));
    ASSERT_FALSE(runningVersion.empty());
    ASSERT_NE(runningVersion, kNewVersion);

    const TestPublisher publisher = MakeTestPublisher(folders.keys, "publisher");
    ASSERT_FALSE(publisher.cert.empty());
    const std::string newer = folders.keys + "/Saldomon-newer";
    std::string error;
    ASSERT_TRUE(withFileVersion(built, newer, kNewVersion, folders.keys, &error)) << error;
    ASSERT_EQ(Utf8(platform::fileVersionString(U(newer))), kNewVersion);
    const std::string signedNewer = folders.served + kExecutableUrlPath;
    ASSERT_TRUE(SignWithScript(publisher, newer, signedNewer, &error)) << error;
    const std::string newBytes = ReadFile(signedNewer);
    WriteFile(folders.served + kVersionUrlPath, kNewVersion + "\r\n" + std::to_string(newBytes.size()) + "\r\n");

    expectUpdate(root, folders, publisher, runningVersion, newBytes, kNewVersion);
}

// scripts/release-files writes the Linux half of a release from the program as built (the
// project version); a copy of it one version older updates itself from that folder.
TEST(UpdateEndToEnd, TheReleaseFolderUpdatesThePreviousVersion)
{
    requireDisplay();
    TempDir root;
    const UpdateFolders folders(root);
    const std::string built = SALDOMON_EXECUTABLE;
    const std::string version = SALDOMON_PROJECT_VERSION;
    ASSERT_EQ(Utf8(platform::fileVersionString(U(built))), version) << "the project version reached the program";
    const std::size_t lastDot = version.rfind('.');
    const int tweak = std::stoi(version.substr(lastDot + 1));
    ASSERT_GT(tweak, 0);
    const std::string previous = version.substr(0, lastDot + 1) + std::to_string(tweak - 1);

    std::string error;
    ASSERT_TRUE(withFileVersion(built, folders.program + "Saldomon", previous, folders.keys, &error)) << error;
    const TestPublisher publisher = MakeTestPublisher(folders.keys, "publisher");
    ASSERT_FALSE(publisher.cert.empty());
    ASSERT_TRUE(RunProgram(SourcePath("scripts/release-files"),
                           { "--version", version, "--key", publisher.key, "--cert", publisher.cert, "--linux", built,
                             folders.served },
                           &error))
        << error;

    const std::string released = ReadFile(folders.served + kExecutableUrlPath);
    EXPECT_EQ(ReadFile(folders.served + kVersionUrlPath), version + "\r\n" + std::to_string(released.size()) + "\r\n")
        << "the version, CR LF, the exact size, CR LF";
    EXPECT_EQ(released.substr(released.size() - 8), "SALDSIG1") << "the signature's trailer";
    EXPECT_LT(released.size(), ReadFile(built).size()) << "stripped";

    // A version not carried by the program is refused.
    std::string refusal;
    EXPECT_FALSE(RunProgram(SourcePath("scripts/release-files"),
                            { "--version", "9.9.9.9", "--key", publisher.key, "--cert", publisher.cert, "--linux", built,
                              root.file("refused") },
                            &refusal));
    EXPECT_NE(refusal.find("does not carry version 9.9.9.9"), std::string::npos) << refusal;

    expectUpdate(root, folders, publisher, previous, released, version);
}

} // namespace
