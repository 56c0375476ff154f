#include "FuzzSupport.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {
namespace {

// SALDOMON_FUZZ_SCRATCH (set by the run scripts to a folder of their own, so that nothing
// is left behind even when a crash skips the clean-up below), else /dev/shm, else /tmp.
std::string makeScratchFolder()
{
    std::string parent;
    if (const char* given = std::getenv("SALDOMON_FUZZ_SCRATCH"); given && *given)
        parent = given;
    else if (std::filesystem::is_directory("/dev/shm"))
        parent = "/dev/shm";
    else
        parent = std::filesystem::temp_directory_path().string();
    std::string pattern = parent + "/saldomon-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        std::perror(("fuzz: cannot make a scratch folder in " + parent).c_str());
        std::abort();
    }
    return std::string(buffer.data()) + "/";
}

void removeScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

} // namespace

const std::string& scratchFolder()
{
    static const std::string folder = makeScratchFolder();
    // Registered after the folder's name exists, so it runs before the name goes.
    [[maybe_unused]] static const bool cleanUp = std::atexit(removeScratchFolder) == 0;
    return folder;
}

std::string writeScratchFile(const std::string& name, std::string_view bytes)
{
    const std::string path = scratchFolder() + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(("fuzz: cannot write " + path).c_str());
        std::abort();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::perror(("fuzz: cannot write " + path).c_str());
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

} // namespace fuzz
