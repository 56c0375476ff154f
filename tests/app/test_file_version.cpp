// GetFileVersionString: the version section read from ELF files without running them.
// Synthetic files cover both word sizes and byte orders and the broken cases; the real
// program and a copy patched with objcopy cover what the build and the updater produce.

#include "platform/FileVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t SHT_PROGBITS = 1;
constexpr std::uint32_t SHT_STRTAB = 3;
constexpr std::uint32_t SHT_NOBITS = 8;

struct SectionSpec {
    std::string name;
    Bytes contents;
    std::uint32_t type = SHT_PROGBITS;
    // Zero means the offset MakeElf computed for the contents goes into the section header. Any
    // other value goes in unchanged, so it can point far past the end of the file.
    std::uint64_t offsetOverride = 0; // non-zero: lie about where the contents are
};

// Writes integers in the file's byte order.
struct Writer {
    bool bigEndian;
    Bytes out;

    // Appends the low width bytes of value, most significant first in big-endian order.
    // put(0x0102, 2) gives 01 02 big-endian and 02 01 little-endian, and any bits above width*8
    // are dropped.
    void put(std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
            out.push_back(static_cast<unsigned char>((value >> shift) & 0xff));
        }
    }
    // Overwrites width bytes starting at at, in the same byte order as put. MakeElf uses it to
    // fill in a field whose value is known only after later bytes are written. at + width must not
    // exceed out.size().
    void putAt(std::size_t at, std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
            out[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>((value >> shift) & 0xff);
        }
    }
};

// A minimal relocatable ELF file: header, section contents, the name table, section headers.
Bytes MakeElf(bool is64, bool bigEndian, const std::vector<SectionSpec>& sections)
{
    Writer w{bigEndian, {}};
    // Address and offset fields take 8 bytes in ELF64 and 4 in ELF32, so every put of such a field
    // uses addr as its width.
    const int addr = is64 ? 8 : 4;
    const std::size_t headerSize = is64 ? 64 : 52;
    const std::size_t entrySize = is64 ? 64 : 40;

    // Identification bytes: the magic, the class (2 for 64-bit, 1 for 32-bit), the data encoding
    // (2 big-endian, 1 little-endian) and version 1, padded with zeros to 16 bytes on the next
    // line.
    w.out = {0x7f, 'E', 'L', 'F', static_cast<unsigned char>(is64 ? 2 : 1),
             static_cast<unsigned char>(bigEndian ? 2 : 1), 1, 0};
    w.out.resize(16, 0);
    w.put(1, 2);                     // e_type: relocatable
    w.put(is64 ? 62 : 3, 2);         // e_machine
    w.put(1, 4);                     // e_version
    w.put(0, addr);                  // e_entry
    w.put(0, addr);                  // e_phoff
    // The section header table is written last, so its offset is known only then and is patched in
    // at this position.
    const std::size_t shoffAt = w.out.size();
    w.put(0, addr);                  // e_shoff, patched below
    w.put(0, 4);                     // e_flags
    w.put(headerSize, 2);            // e_ehsize
    w.put(0, 2);                     // e_phentsize
    w.put(0, 2);                     // e_phnum
    w.put(entrySize, 2);             // e_shentsize
    // With two caller sections there are four entries: index 0 is the null section, 1 and 2 are
    // the caller's and 3 is the name table. That is why e_shstrndx is sections.size() + 1, here 3.
    w.put(sections.size() + 2, 2);   // e_shnum: null section, ours, the name table
    w.put(sections.size() + 1, 2);   // e_shstrndx

    std::vector<std::uint64_t> offsets;
    for (const auto& s : sections) {
        // Each section is recorded at the current end of the output. A NOBITS section adds no
        // bytes, so the next section starts at the same offset.
        offsets.push_back(w.out.size());
        if (s.type != SHT_NOBITS)
            w.out.insert(w.out.end(), s.contents.begin(), s.contents.end());
    }
    // The table opens with a NUL so that name offset 0, used by the null section header, is the
    // empty string. Each later name starts right after the previous NUL: with ".text" first it
    // sits at 1 and the next name at 7.
    Bytes names = {0};
    std::vector<std::uint32_t> nameOffsets;
    for (const auto& s : sections) {
        nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
        names.insert(names.end(), s.name.begin(), s.name.end());
        names.push_back(0);
    }
    const std::uint32_t tableName = static_cast<std::uint32_t>(names.size());
    const std::string tableText = ".shstrtab";
    names.insert(names.end(), tableText.begin(), tableText.end());
    names.push_back(0);
    const std::uint64_t namesOffset = w.out.size();
    w.out.insert(w.out.end(), names.begin(), names.end());

    // The section headers follow the name table directly, with no alignment padding.
    const std::uint64_t shoff = w.out.size();
    w.putAt(shoffAt, shoff, addr);
    // The field order is the same in both classes. Only flags, addr, offset, size, addralign and
    // entsize change width with addr, which gives the 40 or 64 bytes in entrySize.
    auto header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
        w.put(name, 4);
        w.put(type, 4);
        w.put(0, addr); // flags
        w.put(0, addr); // addr
        w.put(offset, addr);
        w.put(size, addr);
        w.put(0, 4);    // link
        w.put(0, 4);    // info
        w.put(1, addr); // addralign
        w.put(0, addr); // entsize
    };
    // Index 0 is the reserved null section header, all zeros.
    header(0, 0, 0, 0);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& s = sections[i];
        // The recorded size is the contents' size even for NOBITS, whose bytes were never written.
        header(nameOffsets[i], s.type, s.offsetOverride ? s.offsetOverride : offsets[i], s.contents.size());
    }
    header(tableName, SHT_STRTAB, namesOffset, names.size());
    return w.out;
}

// Records as the build writes them: "Key=Value" padded with NULs to 64 bytes each.
Bytes PaddedRecords(const std::vector<std::string>& records)
{
    // Each record is cut or zero-filled to exactly 64 bytes. A record of 64 characters or more
    // therefore keeps no terminating NUL.
    Bytes out;
    for (const auto& r : records) {
        Bytes record(r.begin(), r.end());
        record.resize(64, 0);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The tests below expect the FileVersion value of these records, the same one they read from the
// built program.
const std::vector<std::string> BuildRecords = {"FileVersion=1.0.1.23", "ProductVersion=1.0.0.0",
                                               "FileDescription=Saldomon", "ProductName=Saldomon"};

class FileVersionTest : public ::testing::Test {
protected:
    // Writes the bytes under that name in the fixture's temporary folder and returns the path.
    // Reusing a name replaces the previous contents, which the loops rely on. A failed open is
    // recorded as a non-fatal failure and the path is still returned.
    std::string write(const std::string& name, const Bytes& bytes)
    {
        const QString path = m_dir.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    QTemporaryDir m_dir;
};

// The version section lies between two other sections, so the reader must find it by name and not
// by position, in each of the four class and byte-order combinations.
TEST_F(FileVersionTest, ReadsTheSectionInEveryWordSizeAndByteOrder)
{
    for (const bool is64 : {true, false}) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "ELF64 " : "ELF32 ") + (bigEndian ? "big" : "little"));
            const auto path = write("v.elf", MakeElf(is64, bigEndian,
                                                    {{".text", Text("code")},
                                                     {".saldomon_version", PaddedRecords(BuildRecords)},
                                                     {".data", Text("xx")}}));
            EXPECT_EQ(platform::GetFileVersionString(path), "1.0.1.23");
        }
    }
}

TEST_F(FileVersionTest, GivesTheValueExactlyAsStored)
{
    struct Case {
        const char* what;
        Bytes contents;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"spaces kept", PaddedRecords({"FileVersion= 2.0 beta "}), " 2.0 beta "},
        {"FileVersion not first", PaddedRecords({"ProductVersion=9.9", "FileVersion=1.2.3.4"}), "1.2.3.4"},
        {"records of any length", Text(std::string("ProductName=X\0FileVersion=7.0.0.1\0", 34)), "7.0.0.1"},
        {"last record without its NUL", Text("FileVersion=3.1"), "3.1"},
        {"empty value", PaddedRecords({"FileVersion="}), ""},
        {"only other keys", PaddedRecords({"ProductVersion=1.0.0.0", "ProductName=Saldomon"}), ""},
        {"key is case-sensitive", PaddedRecords({"fileversion=1.0"}), ""},
        {"empty section", Bytes{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = write("c.elf", MakeElf(true, false, {{".saldomon_version", c.contents}}));
        EXPECT_EQ(platform::GetFileVersionString(path), c.expected);
    }
}

TEST_F(FileVersionTest, AnythingUnreadableGivesTheEmptyText)
{
    // Each broken file below differs from this valid one by a single change: a magic byte, the
    // class byte set to neither 1 nor 2, or the tail cut off.
    const Bytes good = MakeElf(true, false, {{".saldomon_version", PaddedRecords(BuildRecords)}});
    Bytes badMagic = good;
    badMagic[1] = 'X';
    Bytes badClass = good;
    badClass[4] = 7;
    // The last 30 bytes fall inside the final 64-byte section header, the one for the name table,
    // so that header can no longer be read whole.
    Bytes truncated(good.begin(), good.end() - 30); // section headers cut off

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The out-of-range case uses ELF32 with an offset of 1 << 30, far beyond the size of the file.
    const std::vector<Case> cases = {
        {"no such section", MakeElf(true, false, {{".text", Text("FileVersion=1.0")}})},
        {"section of similar name", MakeElf(true, false, {{".saldomon_version2", PaddedRecords(BuildRecords)}})},
        {"section without contents", MakeElf(true, false, {{".saldomon_version", PaddedRecords(BuildRecords), SHT_NOBITS}})},
        {"contents beyond the end", MakeElf(false, false, {{".saldomon_version", PaddedRecords(BuildRecords), SHT_PROGBITS, 1u << 30}})},
        {"not ELF", badMagic},
        {"unknown word size", badClass},
        {"truncated", truncated},
        {"text file", Text("FileVersion=1.0.1.23\n")},
        {"empty file", Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::GetFileVersionString(write("bad.elf", c.bytes)), "");
    }
    // A path that does not exist and a path naming a folder also give the empty text.
    EXPECT_EQ(platform::GetFileVersionString(m_dir.filePath("missing").toStdString()), "");
    EXPECT_EQ(platform::GetFileVersionString(m_dir.path().toStdString()), "") << "a folder";
}

TEST_F(FileVersionTest, TheBuiltProgramCarriesItsVersion)
{
    EXPECT_EQ(platform::GetFileVersionString(SALDOMON_EXECUTABLE), "1.0.1.23");
    // This test program is an ELF file of the same build without the section.
    EXPECT_EQ(platform::GetFileVersionString(QCoreApplication::applicationFilePath().toStdString()), "");
}

TEST_F(FileVersionTest, ACopyPatchedWithObjcopyReadsTheNewVersion)
{
    const QString copy = m_dir.filePath(QStringLiteral("Saldomon"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SALDOMON_EXECUTABLE), copy));
    const QString patched = m_dir.filePath(QStringLiteral("Saldomon.new"));
    const auto records = write("records.bin", PaddedRecords({"FileVersion=1.0.1.24", "ProductVersion=1.0.0.0",
                                                             "FileDescription=Saldomon", "ProductName=Saldomon"}));
    // objcopy --update-section replaces the named section's contents with those of the records
    // file. The new records have the old 4 × 64-byte length, so the patched file is expected to
    // keep the copy's size.
    QProcess objcopy;
    objcopy.start(QStringLiteral("objcopy"),
                  {QStringLiteral("--update-section"),
                   QStringLiteral(".saldomon_version=") + QString::fromStdString(records), copy, patched});
    // Waits up to 30 s. On a non-zero exit, objcopy's error output is printed with the failure.
    ASSERT_TRUE(objcopy.waitForFinished(30000));
    ASSERT_EQ(objcopy.exitCode(), 0) << objcopy.readAllStandardError().toStdString();
    EXPECT_EQ(platform::GetFileVersionString(patched.toStdString()), "1.0.1.24");
    EXPECT_EQ(QFileInfo(patched).size(), QFileInfo(copy).size()) << "a same-size patch moves nothing";
    EXPECT_EQ(platform::GetFileVersionString(copy.toStdString()), "1.0.1.23") << "the original stays";
}

} // namespace
