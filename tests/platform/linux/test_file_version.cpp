// fileVersionString: the version section read from ELF files without running them.
// Synthetic files cover both word sizes and byte orders and the broken cases; in the full
// build the real program and a copy patched with objcopy cover what the build and the
// updater produce.

#include "TestSupport.h"
#include "platform/FileVersion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Section type codes from the ELF standard: PROGBITS has bytes in the file, STRTAB holds NUL-ended
// names, and NOBITS declares a size but stores nothing.
constexpr std::uint32_t SHT_PROGBITS = 1;
constexpr std::uint32_t SHT_STRTAB = 3;
constexpr std::uint32_t SHT_NOBITS = 8;

struct SectionSpec {
    std::string name;
    Bytes contents;
    std::uint32_t type = SHT_PROGBITS;
    // Zero keeps the real offset. MakeElf still writes the contents in their proper place, and
    // only the section header points elsewhere.
    std::uint64_t offsetOverride = 0; // non-zero: lie about where the contents are
};

// Writes integers in the file's byte order.
struct Writer {
    bool bigEndian;
    Bytes out;

    // Writes the low width bytes of value: 0x0102 with width 2 comes out as 01 02 big-endian and
    // 02 01 little-endian.
    void put(std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
            out.push_back(static_cast<unsigned char>((value >> shift) & 0xff));
        }
    }
    // Overwrites bytes that were already written, for fields whose value is known only later; at +
    // width must not pass the end of out.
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
    // Address and offset fields are 8 bytes in ELF64 and 4 in ELF32; the file header is 64 or 52
    // bytes, and each section header is 64 or 40.
    const int addr = is64 ? 8 : 4;
    const std::size_t headerSize = is64 ? 64 : 52;
    const std::size_t entrySize = is64 ? 64 : 40;

    // The identification bytes: the magic, the word size (2 for 64-bit, 1 for 32-bit), the byte
    // order (2 big, 1 little) and version 1, padded with zeros to 16 bytes.
    w.out = {0x7f, 'E', 'L', 'F', static_cast<unsigned char>(is64 ? 2 : 1),
             static_cast<unsigned char>(bigEndian ? 2 : 1), 1, 0};
    w.out.resize(16, 0);
    w.put(1, 2);                     // e_type: relocatable
    w.put(is64 ? 62 : 3, 2);         // e_machine
    w.put(1, 4);                     // e_version
    w.put(0, addr);                  // e_entry
    w.put(0, addr);                  // e_phoff
    // The section header offset depends on everything written after it, so its place is remembered
    // here and filled in with putAt once the headers' position is known.
    const std::size_t shoffAt = w.out.size();
    w.put(0, addr);                  // e_shoff, patched below
    w.put(0, 4);                     // e_flags
    w.put(headerSize, 2);            // e_ehsize
    w.put(0, 2);                     // e_phentsize
    w.put(0, 2);                     // e_phnum
    w.put(entrySize, 2);             // e_shentsize
    // The name table goes last, after the null section and the caller's sections; with two caller
    // sections there are 4 headers and the table is index 3.
    w.put(sections.size() + 2, 2);   // e_shnum: null section, ours, the name table
    w.put(sections.size() + 1, 2);   // e_shstrndx

    std::vector<std::uint64_t> offsets;
    // Contents are packed back to back with no alignment. A NOBITS section gets an offset but no
    // bytes, so the next section starts at the same place.
    for (const auto& s : sections) {
        offsets.push_back(w.out.size());
        if (s.type != SHT_NOBITS)
            w.out.insert(w.out.end(), s.contents.begin(), s.contents.end());
    }
    // The table starts with a NUL so that offset 0, used by the null section, is the empty name.
    // For one section ".text" the table is \0.text\0.shstrtab\0, with the section's name at offset
    // 1 and the table's own name at offset 7.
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

    // The section headers follow the name table directly.
    const std::uint64_t shoff = w.out.size();
    w.putAt(shoffAt, shoff, addr);
    // Fields are written in ELF order, with flags, addr, offset, size, addralign and entsize at
    // address width, which gives 64-byte entries for ELF64 and 40-byte entries for ELF32.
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
    // Index 0 is the all-zero null section that the format reserves.
    header(0, 0, 0, 0);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& s = sections[i];
        // The size is always the contents' size, also for NOBITS sections and false offsets, so
        // only the offset or the type is wrong in those cases.
        header(nameOffsets[i], s.type, s.offsetOverride ? s.offsetOverride : offsets[i], s.contents.size());
    }
    header(tableName, SHT_STRTAB, namesOffset, names.size());
    return w.out;
}

// Records as the build writes them: "Key=Value" padded with NULs to 64 bytes each.
Bytes PaddedRecords(const std::vector<std::string>& records)
{
    Bytes out;
    for (const auto& r : records) {
        Bytes record(r.begin(), r.end());
        record.resize(64, 0);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// FileVersion comes first, as in the build; its value is the one the tests expect back.
const std::vector<std::string> BuildRecords = {"FileVersion=1.0.1.23", "ProductVersion=1.0.0.0",
                                               "FileDescription=Saldomon", "ProductName=Saldomon"};

std::u16string versionOf(const std::string& path) { return platform::fileVersionString(U(path)); }

class FileVersionTest : public ::testing::Test {
protected:
    // Each call with the same name overwrites the file, so loops can reuse one path.
    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_dir.file(name);
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    TempDir m_dir;
};

TEST_F(FileVersionTest, ReadsTheSectionInEveryWordSizeAndByteOrder)
{
    // The version section sits between two others, so the reader must find it by name, not by
    // position, in all four layouts.
    for (const bool is64 : {true, false}) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "ELF64 " : "ELF32 ") + (bigEndian ? "big" : "little"));
            const auto path = write("v.elf", MakeElf(is64, bigEndian,
                                                    {{".text", Text("code")},
                                                     {".saldomon_version", PaddedRecords(BuildRecords)},
                                                     {".data", Text("xx")}}));
            EXPECT_EQ(versionOf(path), u"1.0.1.23");
        }
    }
}

TEST_F(FileVersionTest, GivesTheValueExactlyAsStored)
{
    struct Case {
        const char* what;
        Bytes contents;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"spaces kept", PaddedRecords({"FileVersion= 2.0 beta "}), u" 2.0 beta "},
        {"FileVersion not first", PaddedRecords({"ProductVersion=9.9", "FileVersion=1.2.3.4"}), u"1.2.3.4"},
        {"records of any length", Text(std::string("ProductName=X\0FileVersion=7.0.0.1\0", 34)), u"7.0.0.1"},
        {"last record without its NUL", Text("FileVersion=3.1"), u"3.1"},
        {"UTF-8 value", PaddedRecords({"FileVersion=1.0-бета"}), u"1.0-бета"},
        {"empty value", PaddedRecords({"FileVersion="}), u""},
        {"only other keys", PaddedRecords({"ProductVersion=1.0.0.0", "ProductName=Saldomon"}), u""},
        {"key is case-sensitive", PaddedRecords({"fileversion=1.0"}), u""},
        {"empty section", Bytes{}, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses a little-endian ELF64 file that holds only the version section.
        const auto path = write("c.elf", MakeElf(true, false, {{".saldomon_version", c.contents}}));
        EXPECT_EQ(versionOf(path), c.expected);
    }
}

TEST_F(FileVersionTest, AnythingUnreadableGivesTheEmptyText)
{
    const Bytes good = MakeElf(true, false, {{".saldomon_version", PaddedRecords(BuildRecords)}});
    Bytes badMagic = good;
    // Byte 1 is part of the magic, and byte 4 is the word size, where 7 means neither 32- nor
    // 64-bit.
    badMagic[1] = 'X';
    Bytes badClass = good;
    badClass[4] = 7;
    // Dropping the last 30 bytes cuts into the final section header, the name table's.
    Bytes truncated(good.begin(), good.end() - 30); // section headers cut off

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The offset 1 << 30 points far past the end of a file of a few hundred bytes; the text file
    // and the empty file lack even an ELF header.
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
        EXPECT_EQ(versionOf(write("bad.elf", c.bytes)), u"");
    }
    // A missing path and a folder both read as having no version.
    EXPECT_EQ(versionOf(m_dir.file("missing")), u"");
    EXPECT_EQ(versionOf(m_dir.path()), u"") << "a folder";
}

TEST_F(FileVersionTest, PathsOutsideAsciiAreFound)
{
    // The Cyrillic file name checks that the UTF-16 path reaches the file system intact.
    const auto path = write("Сальдомон", MakeElf(true, false, {{".saldomon_version", PaddedRecords(BuildRecords)}}));
    EXPECT_EQ(versionOf(path), u"1.0.1.23");
}

// /proc/self/exe is the running test program itself.
TEST_F(FileVersionTest, ThisTestProgramHasNoVersionSection)
{
    // An ELF file of the same build without the section.
    EXPECT_EQ(versionOf("/proc/self/exe"), u"");
}

#ifdef SALDOMON_EXECUTABLE
// The full build: the program as built, and a copy of it given another version.

TEST_F(FileVersionTest, TheBuiltProgramCarriesItsVersion)
{
    // The build stores the project version as the FileVersion value.
    EXPECT_EQ(versionOf(SALDOMON_EXECUTABLE), U(SALDOMON_PROJECT_VERSION)) << "the project version";
}

TEST_F(FileVersionTest, ACopyPatchedWithObjcopyReadsTheNewVersion)
{
    // Work on a copy so that the built program stays untouched.
    const std::string copy = write("Saldomon", Text(ReadFile(SALDOMON_EXECUTABLE)));
    const std::string patched = m_dir.file("Saldomon.new");
    // Four 64-byte records like the build's with only FileVersion changed, so the new contents are
    // exactly as large as the old section.
    const auto records = write("records.bin", PaddedRecords({"FileVersion=1.0.1.24", "ProductVersion=1.0.0.0",
                                                             "FileDescription=Saldomon", "ProductName=Saldomon"}));
    // --update-section replaces the section's contents with the records file and writes the result
    // to a new file; the paths are single-quoted for the shell.
    ASSERT_EQ(RunCommand("objcopy --update-section .saldomon_version='" + records + "' '" + copy + "' '" + patched + "'"), 0);
    EXPECT_EQ(versionOf(patched), u"1.0.1.24");
    EXPECT_EQ(ReadFile(patched).size(), ReadFile(copy).size()) << "a same-size patch moves nothing";
    EXPECT_EQ(versionOf(copy), U(SALDOMON_PROJECT_VERSION)) << "the original stays";
}
#endif

} // namespace
