// The update check against a real HTTP server on loopback (tests/update/update_server.py)
// serving an update folder, with executables signed at test time by a test publisher.
// The real HTTP client, the real signature check and real files in a program folder; only
// the running program's version is given by the test. What the check decides, on a
// scripted server and on every system: test_update_logic.cpp.

#include "Json.h"
#include "SigningKeys.h"
#include "SystemHttp.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Signature.h"
#include "update/Updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <fstream>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Texts = std::vector<std::u16string>;
using Paths = std::vector<std::string>;

const std::u16string kChecking = u"Проверка обновления...";
const std::u16string kNotNeeded = u"Обновление не требуется.";
const std::u16string kFailed = u"Ошибка обновления :(";
const std::u16string kUpdated = u"Программа обновилась.";
const std::u16string kEvents = u"events";

const std::string kServerFolder = "files/soft/my/Saldomon/";
// The Linux build's names on the server, beside the Windows build's version.txt and
// Saldomon.exe; the local names are the same on both systems.
const std::string kServedExecutable = "Saldomon-linux-amd64";
const std::string kServedVersionFile = "version-linux-amd64.txt";
const std::string kExecutablePath = "/files/soft/my/Saldomon/" + kServedExecutable;
const std::string kVersionPath = "/files/soft/my/Saldomon/" + kServedVersionFile;

const std::string kRunningVersion = "1.0.1.23";
const std::string kOfferedVersion = "1.0.1.24";

// The status line, recording status texts and message processing in one journal.
class RecordingStatus : public StatusLine {
public:
    Texts journal;

    void setStatus(const std::u16string& text) override
    {
        m_text = text;
        journal.push_back(text);
    }
    std::u16string status() const override { return m_text; }
    void processEvents() override { journal.push_back(kEvents); }

private:
    std::u16string m_text;
};

// The lines the program logs while it lives.
class LogRecorder {
public:
    LogRecorder()
    {
        platform::SetLogSink([this](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
    }
    ~LogRecorder() { platform::SetLogSink({}); }
    bool contains(const std::string& piece) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(piece) != std::string::npos; });
    }
    std::string all() const
    {
        std::string joined;
        for (const std::string& line : lines)
            joined += line + "\n";
        return joined;
    }
    std::vector<std::string> lines;
};

std::string repeated(const std::string& piece, int times)
{
    std::string whole;
    for (int i = 0; i < times; ++i)
        whole += piece;
    return whole;
}

std::string versionFile(const std::string& version, std::int64_t size)
{
    return version + "\r\n" + std::to_string(size) + "\r\n";
}

bool ownerMayRun(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

// The names of the files in a folder (hidden ones included), sorted.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The system's files with a hook between each step, standing for a tampered folder that
// acts at just the wrong moment (no timed race: the hook runs at that very step).
class HookedFiles : public update::SystemUpdateFiles {
public:
    std::function<void(const std::u16string& path)> beforeRead;
    std::function<void(const std::u16string& path)> afterRead;
    // Before each piece of a streamed file goes in.
    std::function<void(const std::u16string& path, std::string_view piece)> beforeAppend;

    std::optional<std::string> read(const std::u16string& path, std::uint64_t maxBytes, std::string* error) override
    {
        if (beforeRead)
            beforeRead(path);
        std::optional<std::string> bytes = update::SystemUpdateFiles::read(path, maxBytes, error);
        if (afterRead)
            afterRead(path);
        return bytes;
    }

    bool writeStreamed(const std::u16string& path, const Fill& fill, const platform::WriteOptions& options,
                       std::string* error) override
    {
        return update::SystemUpdateFiles::writeStreamed(path, [&](const Append& append) {
            return fill([&](std::string_view piece) {
                if (beforeAppend)
                    beforeAppend(path, piece);
                append(piece);
            });
        }, options, error);
    }
};

// The address space of this process bounded to what it uses now plus headroom, for as long
// as the object lives: a download held in memory runs out of it, one streamed to the disk
// does not.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom)
    {
        ::getrlimit(RLIMIT_AS, &m_saved);
        std::ifstream status("/proc/self/status");
        std::uint64_t usedKiB = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0)
                usedKiB = std::stoull(line.substr(7));
        }
        rlimit lowered = m_saved;
        lowered.rlim_cur = usedKiB * 1024 + headroom;
        m_applied = usedKiB > 0 && ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_saved); }
    bool applied() const { return m_applied; }

private:
    rlimit m_saved {};
    bool m_applied = false;
};

bool isSymbolicLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

unsigned permissionsOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFu;
}

constexpr std::int64_t kMaxExecutable = 64 * 1024 * 1024;

class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_keys = std::make_unique<TempDir>();
        s_publisher = MakeTestPublisher(s_keys->path(), "publisher");
        s_impostor = MakeTestPublisher(s_keys->path(), "impostor");
        ASSERT_FALSE(s_publisher.cert.empty());
        ASSERT_FALSE(s_impostor.cert.empty());

        s_oldProgram = repeated(std::string("\x7f" "ELF old program\n", 17), 100);
        s_newProgram = repeated(std::string("\x7f" "ELF new program\r\n\0", 19), 1000);
        s_signedNew = sign(s_newProgram, s_publisher);
        ASSERT_FALSE(s_signedNew.empty());
    }

    static void TearDownTestSuite() { s_keys.reset(); }

    // Signed by the publisher in the release layout, with another digest than the script's.
    static std::string signWithDigest(const std::string& bytes, const std::string& digest)
    {
        const std::string in = s_keys->file("to-sign");
        const std::string out = s_keys->file("signed-" + digest);
        WriteFile(in, bytes);
        std::string output;
        EXPECT_TRUE(SignWithDigest(s_publisher, digest, in, out, &output)) << output;
        return Exists(out) ? ReadFile(out) : std::string();
    }

    static std::string sign(const std::string& bytes, const TestPublisher& publisher)
    {
        const std::string in = s_keys->file("to-sign");
        const std::string out = s_keys->file("signed");
        WriteFile(in, bytes);
        std::string output;
        EXPECT_TRUE(SignWithScript(publisher, in, out, &output)) << output;
        const std::string result = Exists(out) ? ReadFile(out) : std::string();
        std::filesystem::remove(out);
        return result;
    }

    void SetUp() override
    {
        std::filesystem::create_directories(m_serverRoot.file(kServerFolder));
        useProgramFolder(m_programDir.path(), "Saldomon");
    }

    // The folder the program runs from, holding the running executable under that name.
    void useProgramFolder(const std::string& folder, const std::string& runningName)
    {
        m_folder = std::filesystem::absolute(folder).string() + "/";
        m_running = m_folder + runningName;
        WriteFile(m_running, s_oldProgram);
        ASSERT_EQ(::chmod(m_running.c_str(), 0755), 0);
    }

    void startServer(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> arguments { SourcePath("tests/update/update_server.py"), "--root", m_serverRoot.path() };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_server.start("/usr/bin/python3", arguments)) << m_server.diagnostics();
        m_base = "http://127.0.0.1:" + std::to_string(m_server.port());
    }

    void serve(const std::string& name, const std::string& bytes)
    {
        WriteFile(m_serverRoot.file(kServerFolder + name), bytes);
    }

    // Offers an executable: the version file names it with its true size unless told otherwise.
    void offer(const std::string& executable, const std::string& version = kOfferedVersion, std::int64_t size = -1)
    {
        serve(kServedExecutable, executable);
        serve(kServedVersionFile, versionFile(version, size < 0 ? static_cast<std::int64_t>(executable.size()) : size));
    }

    std::unique_ptr<update::Updater> makeUpdater(const std::string& certPath, update::UpdateFiles* files = nullptr,
                                         update::Updater::SignatureCheck verify = {})
    {
        update::UpdaterConfig config { U(m_folder), U(m_running), U(m_base), U(certPath) };
        return std::make_unique<update::Updater>(
            m_http.client, m_state, m_status, config,
            [this](const std::u16string& path) {
                m_versionAskedFor.push_back(path);
                return U(m_runningVersion);
            },
            std::move(verify), files);
    }

    void check(const std::string& certPath = s_publisher.cert) { makeUpdater(certPath)->checkForUpdate(); }

    std::string local(const std::string& name) const { return m_folder + name; }
    bool exists(const std::string& name) const { return Exists(local(name)); }
    std::string bytesOf(const std::string& name) const
    {
        return exists(name) ? ReadFile(local(name)) : std::string("(missing)");
    }

    // The paths requested so far. A last request of the test's own marks the end, and
    // every request is logged when it arrives, before its answer, so none can be missing.
    Paths requestedPaths()
    {
        SystemHttp own;
        try {
            own.client.get(U(m_base + "/end-of-test-requests"));
        } catch (const std::exception&) {
        }
        return collectRequests("/end-of-test-requests");
    }

    Paths collectRequests(const std::string& until)
    {
        // A bound on waiting for the server's log, not a measure of anything.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& line : m_server.outputLines()) {
                m_records.push_back(JsonValue::parse(line));
                const JsonValue& record = m_records.back();
                if (record["event"].asString() != "request")
                    continue;
                const std::string path = record["path"].asString();
                if (path == until) {
                    Paths paths;
                    paths.swap(m_requests);
                    return paths;
                }
                m_requests.push_back(path);
            }
        }
        ADD_FAILURE() << "request log incomplete: " << m_server.diagnostics();
        return {};
    }

    // The first "answered" record of a path, waited for.
    JsonValue answerTo(const std::string& path)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            for (const JsonValue& record : m_records) {
                if (record["event"].asString() == "answered" && record["path"].asString() == path)
                    return record;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            for (const std::string& line : m_server.outputLines())
                m_records.push_back(JsonValue::parse(line));
        }
        ADD_FAILURE() << "no answer logged for " << path;
        return {};
    }

    void expectNothingInstalled()
    {
        EXPECT_EQ(bytesOf("Saldomon"), s_oldProgram);
        EXPECT_FALSE(exists("Saldomon.delete_on_reboot"));
    }

    static inline std::unique_ptr<TempDir> s_keys;
    static inline TestPublisher s_publisher;
    static inline TestPublisher s_impostor;
    static inline std::string s_oldProgram;
    static inline std::string s_newProgram;
    static inline std::string s_signedNew;

    TempDir m_serverRoot;
    TempDir m_programDir;
    ServerProcess m_server;
    std::string m_base;
    std::string m_folder;
    std::string m_running;
    std::string m_runningVersion = kRunningVersion;
    Texts m_versionAskedFor;
    SystemHttp m_http;
    update::UpdateState m_state;
    RecordingStatus m_status;
    Paths m_requests;
    std::vector<JsonValue> m_records;
};

TEST_F(UpdaterTest, GoodUpdateIsInstalledAndTheNextRunCleansUp)
{
    startServer();
    offer(s_signedNew);
    check();

    EXPECT_EQ(m_status.journal, Texts({ kChecking, kEvents, kEvents, kEvents, kEvents, kUpdated, kEvents }));
    EXPECT_EQ(requestedPaths(), Paths({ kVersionPath, kExecutablePath }));
    EXPECT_EQ(m_state.updateSize, static_cast<std::int32_t>(s_signedNew.size()));
    EXPECT_EQ(m_versionAskedFor, Texts({ U(m_running) }));
    // The new bytes, signature included, executable for the owner.
    EXPECT_EQ(bytesOf("Saldomon"), s_signedNew);
    EXPECT_TRUE(ownerMayRun(local("Saldomon")));
    EXPECT_EQ(bytesOf("Saldomon.delete_on_reboot"), s_oldProgram);
    EXPECT_EQ(bytesOf("Saldomon.tmp"), s_signedNew);
    EXPECT_EQ(bytesOf("version.txt"), versionFile(kOfferedVersion, static_cast<std::int64_t>(s_signedNew.size())));

    // The next run starts the new program: it finds nothing to do and removes the leftovers.
    m_state = update::UpdateState();
    m_status.journal.clear();
    m_runningVersion = kOfferedVersion;
    check();
    EXPECT_EQ(m_status.journal, Texts({ kChecking, kEvents, kEvents, kNotNeeded, kEvents }));
    EXPECT_FALSE(exists("Saldomon.delete_on_reboot"));
    EXPECT_FALSE(exists("Saldomon.tmp"));
    EXPECT_EQ(bytesOf("Saldomon"), s_signedNew);
    EXPECT_EQ(requestedPaths(), Paths({ kVersionPath }));
}

// Paths are texts: a program folder whose name is not ASCII works the same.
TEST_F(UpdaterTest, ProgramFolderOutsideAscii)
{
    const std::string folder = m_programDir.file("Мои программы");
    std::filesystem::create_directory(folder);
    useProgramFolder(folder, "Saldomon");
    startServer();
    offer(s_signedNew);
    check();
    EXPECT_EQ(m_status.status(), kUpdated);
    EXPECT_EQ(bytesOf("Saldomon"), s_signedNew);
    EXPECT_EQ(bytesOf("Saldomon.delete_on_reboot"), s_oldProgram);
    EXPECT_EQ(m_versionAskedFor, Texts({ U(m_running) }));
}

TEST_F(UpdaterTest, AnswerLargerThanAnnouncedIsCutOff)
{
    startServer({ "--endless", kExecutablePath });
    const std::int64_t announced = 100000;
    serve(kServedVersionFile, versionFile(kOfferedVersion, announced));
    check();
    // The server tells whether its endless answer was taken whole or abandoned by us.
    const JsonValue answer = answerTo(kExecutablePath);
    EXPECT_EQ(answer["complete"].type(), JsonValue::Type::Bool);
    EXPECT_FALSE(answer["complete"].asBool());
    EXPECT_LT(answer["sent"].asNumber(), 64.0 * 1024 * 1024);
    EXPECT_EQ(m_status.status(), kChecking);
    EXPECT_EQ(m_state.updateSize, announced);
    expectNothingInstalled();
    EXPECT_FALSE(exists("Saldomon.tmp"));
}

TEST_F(UpdaterTest, FilesWithoutThePublishersSignatureAreRemovedAndNotInstalled)
{
    startServer();
    std::string flipped = s_signedNew;
    flipped[100] = char(flipped[100] ^ 0x01);
    const std::size_t signatureLength = s_signedNew.size() - s_newProgram.size() - 12;
    const std::string signature = s_signedNew.substr(s_newProgram.size(), signatureLength);
    const std::string truncated = s_newProgram + signature.substr(0, signatureLength - 1)
        + SignatureTrailer(std::uint32_t(signatureLength - 1));
    const std::string byImpostor = sign(s_newProgram, s_impostor);
    const std::string sha1Signed = signWithDigest(s_newProgram, "sha1");

    const struct {
        const char* name;
        std::string executable;
        std::string cert;
    } cases[] = {
        { "unsigned", s_newProgram, s_publisher.cert },
        { "one byte flipped", flipped, s_publisher.cert },
        { "signed by another key with the same subject", byImpostor, s_publisher.cert },
        { "truncated signature", truncated, s_publisher.cert },
        { "no publisher certificate configured", s_signedNew, std::string() },
        { "publisher certificate missing", s_signedNew, s_keys->file("missing.pem") },
        { "another publisher configured", s_signedNew, s_impostor.cert },
        { "SHA-1 digest", sha1Signed, s_publisher.cert },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_state = update::UpdateState();
        m_status.journal.clear();
        offer(c.executable);
        LogRecorder log;
        check(c.cert);
        EXPECT_EQ(m_status.journal, Texts({ kChecking, kEvents, kEvents, kEvents, kEvents, kFailed, kEvents }));
        EXPECT_EQ(m_state.updateSize, static_cast<std::int32_t>(c.executable.size()));
        EXPECT_EQ(requestedPaths(), Paths({ kVersionPath, kExecutablePath }));
        expectNothingInstalled();
        EXPECT_FALSE(exists("Saldomon.tmp"));
        // The user sees the fixed text; the reason goes to the log.
        EXPECT_TRUE(log.contains("update check: ")) << log.all();
        if (!c.cert.empty()) {
            EXPECT_TRUE(log.contains("update signature of " + local("Saldomon.tmp") + ": ")) << log.all();
        }
        if (c.executable == sha1Signed) {
            EXPECT_TRUE(log.contains("signature digest SHA1 is too weak")) << log.all();
        }
    }
}

TEST_F(UpdaterTest, ProgramUnderAnotherNameCannotBeReplaced)
{
    ASSERT_TRUE(std::filesystem::remove(m_running));
    useProgramFolder(m_programDir.path(), "my-balance");
    startServer();
    offer(s_signedNew);
    check();
    EXPECT_EQ(m_status.journal, Texts({ kChecking, kEvents, kEvents, kEvents, kEvents, kFailed, kEvents }));
    EXPECT_EQ(m_versionAskedFor, Texts({ U(m_running) }));
    // Nothing removed, nothing installed.
    EXPECT_EQ(bytesOf("my-balance"), s_oldProgram);
    EXPECT_EQ(bytesOf("Saldomon.tmp"), s_signedNew);
    EXPECT_FALSE(exists("Saldomon"));
    EXPECT_FALSE(exists("Saldomon.delete_on_reboot"));
}

// A folder that has room for the download but not for a second copy of it: the copy into
// place fails for real (no space left) after the running program was moved aside.
// Uses a small tmpfs mount, so it runs as root only.
TEST_F(UpdaterTest, FailedCopyPutsThePreviousProgramBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string mountPoint = m_programDir.file("small");
    std::filesystem::create_directories(mountPoint);
    ASSERT_EQ(::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount { mountPoint };

    std::string large;
    for (int i = 0; large.size() < 600 * 1024; ++i)
        large += std::to_string(i) + "\n";
    const std::string signedLarge = sign(large, s_publisher);
    useProgramFolder(mountPoint, "Saldomon");
    startServer();
    offer(signedLarge);
    LogRecorder log;
    check();

    EXPECT_EQ(m_status.journal, Texts({ kChecking, kEvents, kEvents, kEvents, kEvents, kFailed, kEvents }));
    EXPECT_EQ(m_state.updateSize, static_cast<std::int32_t>(signedLarge.size()));
    expectNothingInstalled();
    EXPECT_TRUE(ownerMayRun(local("Saldomon")));
    EXPECT_EQ(bytesOf("Saldomon.tmp"), signedLarge);
    EXPECT_EQ(filesIn(mountPoint), std::vector<std::string>({ "Saldomon", "Saldomon.tmp", "version.txt" }));
    EXPECT_TRUE(log.contains("update check: new executable cannot be copied into place: ")) << log.all();
}

TEST_F(UpdaterTest, DownloadFileNamesTheLocalFile)
{
    startServer();
    serve(kServedVersionFile, "v\n1\n");
    serve(kServedExecutable, "12345");
    std::filesystem::create_directories(m_serverRoot.file("other"));
    WriteFile(m_serverRoot.file("other/read.me.txt"), "readme");
    auto updater = makeUpdater(s_publisher.cert);

    EXPECT_TRUE(updater->downloadFile(updater->versionFileUrl()));
    EXPECT_EQ(bytesOf("version.txt"), "v\n1\n");
    m_state.updateSize = 5;
    EXPECT_TRUE(updater->downloadFile(updater->executableUrl()));
    EXPECT_EQ(bytesOf("Saldomon.tmp"), "12345");
    EXPECT_EQ(m_status.journal, Texts({ kEvents, kEvents }));
    EXPECT_EQ(requestedPaths(), Paths({ kVersionPath, kExecutablePath }));

    // Any other URL is none of the update's files, another spelling of one included:
    // nothing is asked and nothing written.
    serve("version.TXT", "upper");
    EXPECT_FALSE(updater->downloadFile(U(m_base + "/other/read.me.txt?x=1")));
    EXPECT_FALSE(updater->downloadFile(U(m_base + "/files/soft/my/Saldomon/version.TXT")));
    EXPECT_EQ(requestedPaths(), Paths());
    EXPECT_FALSE(exists("read.me.txt"));
    EXPECT_FALSE(exists("version.TXT"));
    EXPECT_EQ(bytesOf("version.txt"), "v\n1\n");
}

TEST_F(UpdaterTest, DownloadFileWritesNothingOnFailure)
{
    startServer();
    WriteFile(local("version.txt"), "kept");
    serve(kServedExecutable, "123456");
    auto updater = makeUpdater(s_publisher.cert);

    EXPECT_FALSE(updater->downloadFile(updater->versionFileUrl())); // 404
    EXPECT_EQ(bytesOf("version.txt"), "kept");
    m_state.updateSize = 5; // the answer is one byte over
    EXPECT_FALSE(updater->downloadFile(updater->executableUrl()));
    EXPECT_FALSE(exists("Saldomon.tmp"));
    EXPECT_EQ(requestedPaths(), Paths({ kVersionPath, kExecutablePath }));

    // Not http and not one of the two: no local name, no request, no file.
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(m_server.port()) + "/files/soft/my/Saldomon/version.txt";
    EXPECT_FALSE(updater->downloadFile(U(ftp)));
    EXPECT_FALSE(updater->downloadFile(U(m_base + "/")));
    EXPECT_EQ(requestedPaths(), Paths());
    EXPECT_EQ(filesIn(m_folder), std::vector<std::string>({ "Saldomon", "version.txt" }));
}

// A download that changes on the disk while the update goes on: the bytes whose signature
// was checked are the bytes installed, whatever the file holds by then.
TEST_F(UpdaterTest, SwappedDownloadIsNeverInstalled)
{
    startServer();
    std::string forged = s_signedNew; // the same size, one program byte changed: not signed
    forged[100] = char(forged[100] ^ 0x01);
    enum class Moment { BeforeRead, AfterRead, DuringSignatureCheck };
    const struct {
        const char* name;
        Moment moment;
        std::optional<std::string> swappedIn; // nullopt: the file is removed
        std::u16string status;
        bool installed;
    } cases[] = {
        { "forged file once the download was read", Moment::AfterRead, forged, kUpdated, true },
        { "forged file while the signature is checked", Moment::DuringSignatureCheck, forged, kUpdated, true },
        { "download removed while the signature is checked", Moment::DuringSignatureCheck, std::nullopt, kUpdated, true },
        { "forged file before the download is read", Moment::BeforeRead, forged, kFailed, false },
        { "download removed before it is read", Moment::BeforeRead, std::nullopt, kChecking, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(local("Saldomon.delete_on_reboot"));
        useProgramFolder(m_folder, "Saldomon");
        m_state = update::UpdateState();
        offer(s_signedNew);

        int swaps = 0;
        const std::u16string download = U(local("Saldomon.tmp"));
        const auto swap = [&] {
            ++swaps;
            if (c.swappedIn)
                WriteFile(local("Saldomon.tmp"), *c.swappedIn);
            else
                std::filesystem::remove(local("Saldomon.tmp"));
        };
        HookedFiles files;
        if (c.moment == Moment::BeforeRead)
            files.beforeRead = [&](const std::u16string& path) { if (path == download) swap(); };
        if (c.moment == Moment::AfterRead)
            files.afterRead = [&](const std::u16string& path) { if (path == download) swap(); };
        const update::Updater::SignatureCheck verify = [&](std::string_view bytes, const std::u16string& cert,
                                                   std::string* reason) {
            if (c.moment == Moment::DuringSignatureCheck)
                swap();
            return platform::verifyPublisherSignature(bytes, cert, reason);
        };
        makeUpdater(s_publisher.cert, &files, verify)->checkForUpdate();

        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(m_status.status(), c.status);
        if (c.installed) {
            EXPECT_TRUE(bytesOf("Saldomon") == s_signedNew) << "other bytes";
            EXPECT_TRUE(bytesOf("Saldomon.delete_on_reboot") == s_oldProgram) << "other bytes";
        } else {
            expectNothingInstalled();
        }
        EXPECT_TRUE(bytesOf("Saldomon") != forged) << "the forged file was installed";
        requestedPaths();
    }
}

// Links planted in the program folder at every name the update writes: each is replaced by
// a file of the program's own, and the file it pointed to stays as it was.
TEST_F(UpdaterTest, PlantedLinksAreReplacedAndTheirTargetsUntouched)
{
    TempDir outside;
    const std::string precious = outside.file("precious");
    WriteFile(precious, "precious bytes");
    const std::string nowhere = outside.file("never-created");
    startServer();
    offer(s_signedNew);
    for (const char* name : { "version.txt", "Saldomon.tmp", "Saldomon.delete_on_reboot" })
        ASSERT_EQ(::symlink(precious.c_str(), local(name).c_str()), 0) << name;
    check();
    EXPECT_EQ(m_status.status(), kUpdated);
    EXPECT_TRUE(isRegularFile(local("version.txt")));
    EXPECT_EQ(bytesOf("version.txt"), versionFile(kOfferedVersion, static_cast<std::int64_t>(s_signedNew.size())));
    EXPECT_TRUE(isRegularFile(local("Saldomon.tmp")));
    EXPECT_TRUE(bytesOf("Saldomon") == s_signedNew) << "other bytes";
    EXPECT_TRUE(bytesOf("Saldomon.delete_on_reboot") == s_oldProgram) << "other bytes";
    EXPECT_EQ(ReadFile(precious), "precious bytes");

    // Planted after the clean-up, right where the version file and the download go; a
    // dangling link must not make its target appear either.
    auto updater = makeUpdater(s_publisher.cert);
    for (const std::string& target : { precious, nowhere }) {
        SCOPED_TRACE(target);
        for (const char* name : { "version.txt", "Saldomon.tmp" }) {
            std::filesystem::remove(local(name));
            ASSERT_EQ(::symlink(target.c_str(), local(name).c_str()), 0) << name;
        }
        EXPECT_TRUE(updater->downloadFile(updater->versionFileUrl()));
        EXPECT_TRUE(updater->downloadFile(updater->executableUrl()));
        EXPECT_TRUE(isRegularFile(local("version.txt")));
        EXPECT_TRUE(isRegularFile(local("Saldomon.tmp")));
        EXPECT_TRUE(bytesOf("Saldomon.tmp") == s_signedNew) << "other bytes";
    }
    EXPECT_EQ(ReadFile(precious), "precious bytes");
    struct stat info {};
    EXPECT_NE(::lstat(nowhere.c_str(), &info), 0);

    // The executable itself a link: moved aside as it is, the new one a file of its own.
    std::filesystem::remove(local("Saldomon"));
    std::filesystem::remove(local("Saldomon.delete_on_reboot"));
    const std::string elsewhere = outside.file("program-elsewhere");
    WriteFile(elsewhere, s_oldProgram);
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), local("Saldomon").c_str()), 0);
    check();
    EXPECT_EQ(m_status.status(), kUpdated);
    EXPECT_TRUE(isRegularFile(local("Saldomon")));
    EXPECT_TRUE(bytesOf("Saldomon") == s_signedNew) << "other bytes";
    EXPECT_TRUE(isSymbolicLink(local("Saldomon.delete_on_reboot")));
    EXPECT_TRUE(ReadFile(elsewhere) == s_oldProgram) << "other bytes";
    EXPECT_EQ(permissionsOf(local("Saldomon")), 0755u);
    requestedPaths();
}

// The new executable runs for whoever could run the previous one (and for its owner); the
// download is the user's alone, and takes its name only once it is whole.
TEST_F(UpdaterTest, InstalledExecutableKeepsThePreviousPermissions)
{
    startServer();
    const struct {
        unsigned before;
        unsigned after;
    } cases[] = { { 0755, 0755 }, { 0750, 0750 }, { 0711, 0711 }, { 0700, 0700 }, { 0555, 0555 }, { 0644, 0744 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::filesystem::remove(local("Saldomon.delete_on_reboot"));
        std::filesystem::remove(m_running);
        useProgramFolder(m_folder, "Saldomon");
        ASSERT_EQ(::chmod(m_running.c_str(), c.before), 0);
        m_state = update::UpdateState();
        offer(s_signedNew);

        HookedFiles files;
        std::vector<unsigned> whileIncomplete;
        bool namedEarly = false;
        files.beforeAppend = [&](const std::u16string&, std::string_view) {
            for (const std::string& name : filesIn(m_folder)) {
                if (name.rfind("Saldomon.tmp.", 0) == 0)
                    whileIncomplete.push_back(permissionsOf(local(name)));
            }
            namedEarly = namedEarly || exists("Saldomon.tmp");
        };
        makeUpdater(s_publisher.cert, &files)->checkForUpdate();

        EXPECT_EQ(m_status.status(), kUpdated);
        EXPECT_TRUE(bytesOf("Saldomon") == s_signedNew) << "other bytes";
        EXPECT_EQ(permissionsOf(local("Saldomon")), c.after);
        EXPECT_FALSE(whileIncomplete.empty());
        EXPECT_EQ(std::count(whileIncomplete.begin(), whileIncomplete.end(), 0600u),
                  static_cast<std::ptrdiff_t>(whileIncomplete.size()));
        EXPECT_FALSE(namedEarly);
        EXPECT_EQ(permissionsOf(local("Saldomon.tmp")), 0600u);
        requestedPaths();
    }
}

// The version file comes over plain HTTP: anyone on the way may announce 2147483647 bytes
// and send without end. The executable goes to the disk as it comes and stops at 64 MiB:
// the program never holds it (here in an address space that could not), nothing is
// installed or left behind, and the next check works.
TEST_F(UpdaterTest, HostileServerIsStoppedAt64MiBWithoutHoldingTheDownload)
{
    constexpr std::uint64_t kHeadroom = 48 * 1024 * 1024;
    const struct {
        const char* name;
        std::vector<std::string> serverOptions;
        bool lengthAnnounced;
    } cases[] = {
        { "no length announced", {}, false },
        { "Content-Length 2147483647", { "--endless-length", "2147483647" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.stop();
        m_records.clear();
        m_requests.clear();
        std::vector<std::string> options { "--endless", kExecutablePath, "--endless-times", "1", "--endless-cap",
                                           std::to_string(kMaxExecutable + 32 * 1024 * 1024) };
        options.insert(options.end(), c.serverOptions.begin(), c.serverOptions.end());
        startServer(options);
        serve(kServedVersionFile, versionFile(kOfferedVersion, 2147483647));
        m_state = update::UpdateState();

        HookedFiles files;
        std::uint64_t appended = 0;
        files.beforeAppend = [&](const std::u16string&, std::string_view piece) { appended += piece.size(); };
        auto updater = makeUpdater(s_publisher.cert, &files);
        LogRecorder log;
        {
            AddressSpaceLimit limit(kHeadroom);
            ASSERT_TRUE(limit.applied());
            updater->checkForUpdate();
        }
        EXPECT_EQ(m_state.updateSize, 2147483647);
        EXPECT_EQ(m_status.status(), kChecking);
        EXPECT_LE(appended, static_cast<std::uint64_t>(kMaxExecutable));
        if (!c.lengthAnnounced) {
            EXPECT_GT(appended, kHeadroom) << "more than the process could hold went to the disk";
        }
        const JsonValue answer = answerTo(kExecutablePath);
        EXPECT_FALSE(answer["complete"].asBool());
        expectNothingInstalled();
        EXPECT_EQ(filesIn(m_folder), std::vector<std::string>({ "Saldomon", "version.txt" }));
        EXPECT_TRUE(log.contains("download of " + m_base + kExecutablePath + ": ")) << log.all();
        EXPECT_FALSE(log.contains("bad_alloc")) << log.all();

        // The next check, once the server behaves.
        offer(s_signedNew);
        updater->checkForUpdate();
        EXPECT_EQ(m_status.status(), kUpdated);
        EXPECT_TRUE(bytesOf("Saldomon") == s_signedNew) << "other bytes";
        std::filesystem::remove(local("Saldomon.delete_on_reboot"));
        useProgramFolder(m_folder, "Saldomon");
    }
}

TEST_F(UpdaterTest, EndlessVersionFileIsStoppedAt64KiB)
{
    startServer({ "--endless", kVersionPath });
    LogRecorder log;
    check();
    const JsonValue answer = answerTo(kVersionPath);
    EXPECT_FALSE(answer["complete"].asBool());
    EXPECT_EQ(m_state.updateSize, 0);
    EXPECT_EQ(m_status.status(), kChecking);
    EXPECT_EQ(filesIn(m_folder), std::vector<std::string>({ "Saldomon" }));
    EXPECT_TRUE(log.contains("download of " + m_base + kVersionPath + ": ")) << log.all();
}

} // namespace
