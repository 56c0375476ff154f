// The command line's standard streams, redirected to a file as a script would: UTF-8.
// (Under Wine the console itself, where WriteConsoleW writes, is not there to read.)

#include "TestSupport.h"
#include "platform/Console.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Points the stream at a new file for the object's life.
class RedirectedStream {
public:
    // Swaps standard output (descriptor 1) or standard error (descriptor 2) for a newly created,
    // truncated file, keeping the old stream so the destructor can put it back.
    RedirectedStream(platform::StandardStream stream, const std::string& path)
    {
#ifdef _WIN32
        m_which = stream == platform::StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
        const std::u16string name = U(path);
        m_file = ::CreateFileW(std::wstring(name.begin(), name.end()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Saved before SetStdHandle replaces it, so the destructor can restore the stream the
        // process started with.
        m_saved = ::GetStdHandle(m_which);
        ::SetStdHandle(m_which, m_file);
#else
        m_fd = stream == platform::StandardStream::Output ? 1 : 2;
        // A copy of the original descriptor is kept because dup2 below closes whatever descriptor
        // 1 or 2 referred to; the temporary descriptor is then closed, since 1 or 2 now refers to
        // the file.
        m_saved = ::dup(m_fd);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, m_fd);
        ::close(file);
#endif
    }
    // Restores the saved stream first, then releases the file.
    ~RedirectedStream()
    {
#ifdef _WIN32
        ::SetStdHandle(m_which, m_saved);
        ::CloseHandle(m_file);
#else
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
#endif
    }
    // A copy would restore the stream and close the saved handle twice.
    RedirectedStream(const RedirectedStream&) = delete;
    RedirectedStream& operator=(const RedirectedStream&) = delete;

private:
#ifdef _WIN32
    DWORD m_which;
    HANDLE m_file;
    HANDLE m_saved;
#else
    int m_fd;
    int m_saved;
#endif
};

TEST(Console, RedirectedStreamsGetUtf8)
{
    TempDir dir;
    // Runs once for output and once for error, each into its own file.
    for (const auto stream : {platform::StandardStream::Output, platform::StandardStream::Error}) {
        const std::string path = dir.file(stream == platform::StandardStream::Output ? "out.txt" : "err.txt");
        {
            // The inner scope restores the stream and releases the file before it is read back
            // below.
            RedirectedStream redirected(stream, path);
            EXPECT_TRUE(platform::WriteStandard(stream, u"123,45 р. — хватит примерно на 12 дн. ✓\n"));
        }
        EXPECT_EQ(ReadFile(path), Utf8(u"123,45 р. — хватит примерно на 12 дн. ✓\n"));
    }
}

} // namespace
