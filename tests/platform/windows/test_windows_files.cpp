// The program's file routines on Windows, checked against the Windows API: what is
// written is what Windows reads back, a replacement is whole, no temporary file stays
// behind, and the identity of a file is the one Windows reports.

#include "platform/Files.h"

#include "WindowsTestSupport.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace windows_test;

namespace {

// Desired access 0 opens the file for its attributes only, and sharing every mode keeps the open
// from clashing with other handles to the file.
platform::FileIdentity identityByWindows(const std::wstring& path)
{
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info {};
    EXPECT_TRUE(::GetFileInformationByHandle(file, &info));
    ::CloseHandle(file);
    // The identity is the volume serial number plus the two file-index halves joined into 64 bits;
    // high 1 and low 2 give 0x100000002.
    return {info.dwVolumeSerialNumber, (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The explicit length keeps the bytes after the embedded NUL, which the constructor taking only a
// C string would cut off.
const std::string kBytes = std::string("settings\r\n[Счёт]\r\nline\n\0binary\xFF\x1A tail", 42);

} // namespace

TEST(WindowsFilesTest, WrittenBytesAreWhatWindowsReadsBack)
{
    TempFolder folder;
    const std::wstring path = folder.file(L"настройки.ini");
    std::string error;
    platform::WriteOptions options;
    options.syncToDisk = true;
    // syncToDisk is set so that the write also takes the path that flushes to disk.
    ASSERT_TRUE(platform::WriteFileWhole(u16(path), kBytes, options, &error)) << error;

    EXPECT_EQ(readWithWindows(path), kBytes); // no line-end translation, NUL and 0x1A kept
    EXPECT_EQ(platform::ReadFileBytes(u16(path), 1000, &error), kBytes);
    // FileSize gives a signed 64-bit count, so the size is cast to match.
    EXPECT_EQ(platform::FileSize(u16(path)), static_cast<std::int64_t>(kBytes.size()));
    EXPECT_TRUE(platform::FileExists(u16(path)));

    // And the other way round: what Windows wrote, the program reads.
    const std::wstring other = folder.file(L"other.bin");
    writeWithWindows(other, kBytes);
    EXPECT_EQ(platform::ReadFileBytes(u16(other), kBytes.size()), kBytes);
}

TEST(WindowsFilesTest, ReplacementIsWholeAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    const std::wstring path = folder.file(L"state.ini");
    // The old content is far longer than either replacement, so any old tail left behind would
    // show in the read-back.
    writeWithWindows(path, std::string(10000, 'o'));
    platform::FileIdentity first;
    ASSERT_TRUE(platform::WriteFileWhole(u16(path), "new", {}, nullptr, &first));
    platform::FileIdentity second;
    ASSERT_TRUE(platform::WriteFileWhole(u16(path), "newer", {}, nullptr, &second));

    EXPECT_EQ(readWithWindows(path), "newer");
    // Only the target remains in the folder, so neither write left a temporary file.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"state.ini"});
    // Each write is a new file, and the identity handed back is the one at the path.
    EXPECT_NE(first, second);
    // The identity from the second write is checked both against Windows' own reading and against
    // IdentityOf.
    EXPECT_EQ(second, identityByWindows(path));
    EXPECT_EQ(platform::IdentityOf(u16(path)), second);
}

TEST(WindowsFilesTest, FailuresExplainThemselvesAndLeaveNothing)
{
    TempFolder folder;
    const std::wstring inMissingFolder = folder.file(L"нет\\file.ini");
    std::string error;
    EXPECT_FALSE(platform::WriteFileWhole(u16(inMissingFolder), "x", {}, &error));
    // The message names the failing step and the target's file name.
    EXPECT_NE(error.find("cannot create a temporary file for"), std::string::npos) << error;
    EXPECT_NE(error.find("file.ini"), std::string::npos) << error;
    EXPECT_TRUE(namesIn(folder.path()).empty());

    // The target is a folder: the temporary file is written, the rename fails and the
    // temporary file goes again.
    const std::wstring busy = folder.file(L"busy");
    ASSERT_TRUE(::CreateDirectoryW(busy.c_str(), nullptr));
    EXPECT_FALSE(platform::WriteFileWhole(u16(busy), "x", {}, &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"busy"});

    // The error text is cleared so that the following match can only come from the read.
    error.clear();
    EXPECT_EQ(platform::ReadFileBytes(folder.fileText(L"missing"), 100, &error), std::nullopt);
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // A missing file gives a size of -1 rather than 0.
    EXPECT_EQ(platform::FileSize(folder.fileText(L"missing")), -1);
    EXPECT_FALSE(platform::FileExists(folder.fileText(L"missing")));
    EXPECT_EQ(platform::IdentityOf(folder.fileText(L"missing")), std::nullopt);
}

TEST(WindowsFilesTest, ReadingStopsAtTheSizeCap)
{
    TempFolder folder;
    const std::wstring path = folder.file(L"big");
    writeWithWindows(path, std::string(70000, 'x')); // more than one read
    std::string error;
    // A cap one byte below the size fails with a message naming the cap, while a cap equal to the
    // size reads the whole file, so the cap is inclusive.
    EXPECT_EQ(platform::ReadFileBytes(u16(path), 69999, &error), std::nullopt);
    EXPECT_NE(error.find("is larger than 69999 bytes"), std::string::npos) << error;
    EXPECT_EQ(platform::ReadFileBytes(u16(path), 70000), std::string(70000, 'x'));
}

TEST(WindowsFilesTest, RemoveAndRename)
{
    TempFolder folder;
    const std::wstring a = folder.file(L"a.exe");
    const std::wstring b = folder.file(L"б.exe");
    writeWithWindows(a, "A");
    writeWithWindows(b, "B");

    EXPECT_TRUE(platform::RenameFile(u16(a), u16(b))); // replaces what has the name
    EXPECT_EQ(readWithWindows(b), "A");
    EXPECT_EQ(::GetFileAttributesW(a.c_str()), INVALID_FILE_ATTRIBUTES);
    // The source is gone after the first rename, so a second rename fails.
    EXPECT_FALSE(platform::RenameFile(u16(a), u16(b)));

    // A read-only file goes like any other; nothing there counts as removed.
    ASSERT_TRUE(::SetFileAttributesW(b.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(platform::RemoveFile(u16(b)));
    EXPECT_EQ(::GetFileAttributesW(b.c_str()), INVALID_FILE_ATTRIBUTES);
    // Removing a file that is not there still reports success.
    EXPECT_TRUE(platform::RemoveFile(u16(b)));
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(WindowsFilesTest, PlantedLinkIsReplacedAndItsTargetKept)
{
    TempFolder folder;
    const std::wstring target = folder.file(L"elsewhere.txt");
    const std::wstring link = folder.file(L"settings.ini");
    writeWithWindows(target, "precious");
    // Windows needs developer mode or the privilege; Wine 8 reports success and makes none.
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x2 /* unprivileged create */))
        ::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0);
    // GetFileAttributesW returns INVALID_FILE_ATTRIBUTES, with every bit set, for a missing link,
    // so the reparse-point test alone would pass; the second check catches that case.
    if (!(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)
        || ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system makes no symbolic link for the test";

    const auto linkIdentity = platform::IdentityOf(u16(link));
    ASSERT_TRUE(linkIdentity);
    EXPECT_NE(*linkIdentity, identityByWindows(target)); // the link itself, not its target

    // Writing to the link's path puts a regular file in place of the link, while the file it
    // pointed to keeps its content.
    ASSERT_TRUE(platform::WriteFileWhole(u16(link), "mine", {}));
    EXPECT_EQ(readWithWindows(target), "precious");
    EXPECT_EQ(readWithWindows(link), "mine");
    EXPECT_FALSE(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(WindowsFilesTest, StreamedPiecesTakeTheNameOnlyWhenWhole)
{
    TempFolder folder;
    const std::wstring target = folder.file(L"Saldomon.tmp");
    writeWithWindows(target, "old");
    std::vector<std::string> seenWhileWriting;
    std::string error;
    // The callback appends three pieces and reads the target after each one; the target must still
    // hold "old" until the callback has returned true.
    EXPECT_TRUE(platform::WriteFileStreamed(
        u16(target),
        [&](const std::function<void(std::string_view)>& append) {
            for (const char* piece : {"первый ", "второй ", "третий"}) {
                append(piece);
                seenWhileWriting.push_back(readWithWindows(target));
            }
            return true;
        },
        platform::WriteOptions(), &error))
        << error;
    EXPECT_EQ(seenWhileWriting, std::vector<std::string>(3, "old"));
    EXPECT_EQ(readWithWindows(target), "первый второй третий");
    // Once the whole content is written, it takes the name, and no temporary file remains beside
    // it.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"Saldomon.tmp"});
}

TEST(WindowsFilesTest, StreamedContentThatIsNotWholeLeavesNothing)
{
    TempFolder folder;
    const std::wstring target = folder.file(L"Saldomon.tmp");
    std::string error;
    // A callback that returns false makes the write fail with an error message, and one that
    // throws lets the exception pass out of WriteFileStreamed.
    EXPECT_FALSE(platform::WriteFileStreamed(
        u16(target), [](const std::function<void(std::string_view)>& append) { append("half"); return false; },
        platform::WriteOptions(), &error));
    EXPECT_NE(error, "");
    EXPECT_THROW(platform::WriteFileStreamed(
                     u16(target),
                     [](const std::function<void(std::string_view)>& append) -> bool {
                         append("half");
                         throw std::runtime_error("connection lost");
                     },
                     platform::WriteOptions(), &error),
                 std::runtime_error);
    // After both attempts the folder is empty: no target was created and no temporary file stayed
    // behind.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{});
}
