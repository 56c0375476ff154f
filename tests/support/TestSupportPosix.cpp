// The helpers of TestSupport.h that need a POSIX system: temporary folders (mkdtemp),
// commands through /bin/sh and helper servers as child processes.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string SourcePath(const std::string& relative)
{
    // SALDOMON_SOURCE_DIR is set by the build; the relative part is joined with a forward slash.
    return std::string(SALDOMON_SOURCE_DIR) + "/" + relative;
}

const char* PathSeparator() { return "/"; }

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so TMPDIR="" gives /tmp/saldomon-test-XXXXXX.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/saldomon-test-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in the buffer itself and creates the folder with mode
    // 0700.
    if (!::mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot create a temporary folder: " << std::strerror(errno);
    m_path = pattern;
}

TempDir::~TempDir()
{
    // Every filesystem call takes this error code instead of throwing, so cleanup never fails the
    // test.
    std::error_code ignored;
    // Folders a test made read-only must be opened again before they can be emptied.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Symbolic links are skipped so that chmod, which follows links, never reaches a folder
        // outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(m_path, ignored);
}

int RunCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    // std::system gives -1 when no shell could start, and a command killed by a signal has no exit
    // code: both count as -1.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string CommandOutput(const std::string& command)
{
    std::string output;
    // Only standard output is captured; standard error goes wherever the test's own goes.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    // Reads until the command closes its output, so a command that keeps it open blocks here.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

namespace {

// Appends what is ready on fd without blocking longer than waitMs; false at end of file.
bool readAvailable(int fd, std::string& into, int waitMs)
{
    pollfd entry { fd, POLLIN, 0 };
    // A timeout or a poll error appends nothing and still reports the stream open, so the caller
    // keeps waiting until its own deadline.
    if (::poll(&entry, 1, waitMs) <= 0)
        return true;
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Zero bytes is end of file and gives false; a read interrupted by a signal gives true so the
    // caller tries again.
    if (n <= 0)
        return n < 0 && errno == EINTR;
    into.append(buffer, static_cast<size_t>(n));
    return true;
}

} // namespace

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs)
{
    // Any earlier child is stopped first, so one object runs at most one server.
    stop();
    int out[2];
    int err[2];
    // O_CLOEXEC keeps these ends out of the child's program; the copies dup2 makes at 1 and 2 lose
    // the flag, so the server keeps only those.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv needs the list to end with a null pointer, and it does not search PATH, so program
        // must be a path; a failed exec exits with 127.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its write ends, so once the child exits, reads see end of file instead
    // of waiting.
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    m_pid = pid;
    m_stdout = out[0];
    m_stderr = err[0];
    ::fcntl(m_stderr, F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each round waits up to 100 ms for output, so the deadline can be overshot by about that
    // much.
    while (std::chrono::steady_clock::now() < deadline) {
        const bool open = readAvailable(m_stdout, m_pending, 100);
        // Only complete lines are examined; a partial line stays in m_pending for the next round.
        for (size_t cut; (cut = m_pending.find('\n')) != std::string::npos;) {
            std::string line = m_pending.substr(0, cut);
            m_pending.erase(0, cut + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_output += line + "\n";
            if (line.rfind("READY ", 0) == 0) {
                // The digits after the six characters of "READY " are the port: "READY 8080" gives
                // 8080, a non-number gives 0 and start fails.
                m_port = std::atoi(line.c_str() + 6);
                return m_port > 0;
            }
        }
        // End of file before READY means the server exited or closed its output.
        if (!open)
            break;
    }
    // On failure whatever is already on standard error is kept for diagnostics().
    readAvailable(m_stderr, m_output, 0);
    return false;
}

void ServerProcess::stop()
{
    // SIGKILL and then waitpid reaps the child, so no zombie is left.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_stdout >= 0)
        ::close(m_stdout);
    if (m_stderr >= 0)
        ::close(m_stderr);
    m_stdout = m_stderr = -1;
}

std::vector<std::string> ServerProcess::outputLines()
{
    std::vector<std::string> lines;
    if (m_stdout < 0)
        return lines;
    // Waits up to 50 ms once, then drains without waiting.
    readAvailable(m_stdout, m_pending, 50);
    // Take whatever else is already there without waiting again.
    while (true) {
        pollfd entry { m_stdout, POLLIN, 0 };
        if (::poll(&entry, 1, 0) <= 0 || !readAvailable(m_stdout, m_pending, 0))
            break;
    }
    // Only text up to the last newline is split: "a\nb\nc" gives a and b and keeps c for a later
    // call.
    const size_t cut = m_pending.rfind('\n');
    if (cut == std::string::npos)
        return lines;
    std::istringstream complete(m_pending.substr(0, cut));
    m_pending.erase(0, cut + 1);
    for (std::string line; std::getline(complete, line);) {
        m_output += line + "\n";
        lines.push_back(line);
    }
    return lines;
}

TmpfsMount::~TmpfsMount()
{
    // Lazily: a file the test's fixture still holds open there (a store it closes later)
    // would otherwise keep the mount on the machine for good.
    if (!m_folder.empty())
        RunCommand("umount -l '" + m_folder + "'");
}

bool TmpfsMount::mount(const std::string& folder, bool readOnly)
{
    // mount's error output is discarded, so a run without root just returns false.
    if (RunCommand("mkdir -p '" + folder + "'") != 0
        || RunCommand("mount -t tmpfs " + std::string(readOnly ? "-o ro " : "") + "tmpfs '" + folder + "' 2>/dev/null")
               != 0)
        return false;
    // m_folder is set only once the mount succeeded, so the destructor unmounts only what this
    // object mounted.
    m_folder = folder;
    return true;
}

bool TmpfsMount::remount(bool readOnly)
{
    // Names m_folder, so it needs a successful mount() first.
    return RunCommand("mount -o remount," + std::string(readOnly ? "ro" : "rw") + " '" + m_folder + "'") == 0;
}
