#pragma once
// Helpers shared by the tests. Plain C++ (no Qt), so that the core's tests build anywhere
// the core does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The program's texts are UTF-16; tests write theirs in UTF-8 and convert.
std::u16string U(std::string_view utf8);
std::string Utf8(std::u16string_view text);

// A path inside the source tree.
std::string SourcePath(const std::string& relative);

// The system's path separator: "/", on Windows "\".
const char* PathSeparator();

// A fresh folder, removed with everything in it when the object goes away. Mode 0700 like
// mktemp -d; tests that let another user in open it up themselves.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    // The folder with its trailing separator, as the program's folder is given.
    std::u16string folder() const { return U(m_path + PathSeparator()); }
    // A path inside the folder.
    std::string file(const std::string& name) const { return m_path + PathSeparator() + name; }
    std::u16string fileText(const std::string& name) const { return U(file(name)); }

private:
    std::string m_path;
};

// Whole-file helpers for test fixtures; they fail the test when they cannot do their job.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool Exists(const std::string& path);

// Runs a command line through /bin/sh and returns its exit status (-1 when it could not run).
int RunCommand(const std::string& command);
// Standard output of a command line run through /bin/sh.
std::string CommandOutput(const std::string& command);

// A helper server run as a child process (a Python script of the project). It must print
// one line "READY <port>" on standard output once it listens; everything else it prints is
// kept for diagnostics. The process is killed when the object goes away.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program with arguments and waits up to timeoutMs for "READY <port>".
    bool start(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs = 20000);
    void stop();
    int port() const { return m_port; }
    int pid() const { return m_pid; }
    // Lines the server printed after READY (request logs and the like).
    std::vector<std::string> outputLines();
    std::string diagnostics() const { return m_output; }

private:
    int m_pid = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    int m_port = 0;
    std::string m_output;
    std::string m_pending;
};

#ifndef _WIN32
// A tmpfs mounted on a folder for the object's life (needs root), for files on a file
// system that cannot be written.
class TmpfsMount {
public:
    TmpfsMount() = default;
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    // Makes the folder and mounts a tmpfs on it; false when that cannot be done here.
    bool mount(const std::string& folder, bool readOnly);
    // Makes the mounted file system read-only, or writable again.
    bool remount(bool readOnly);

private:
    std::string m_folder;
};
#endif
