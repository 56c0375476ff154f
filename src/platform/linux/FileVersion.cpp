// Reads the program's version strings from an ELF executable without running or loading it.
//
// Layout of the section ".saldomon_version" (written by the build from the project version,
// see src/gui/qt/VersionSection.cpp.in):
//
//   a sequence of records, each "Key=Value" in ASCII, padded with NUL bytes to 64 bytes.
//   Every record starts on a 64-byte boundary and holds at least one NUL, so the text of a
//   record ends at its first NUL. The keys are FileVersion, ProductVersion, FileDescription
//   and ProductName, in that order. Values are read as UTF-8 (ASCII is a part of it).
//
// To give a copy of the executable another version, replace the section with records of the
// same layout, e.g.
//
//   printf 'FileVersion=1.0.1.24' | head -c 64 > v; truncate -s 64 v   # and the other records
//   objcopy --update-section .saldomon_version=new-section-bytes Saldomon Saldomon.new
//
// A replacement of the same size leaves every other byte of the file where it was. The
// reader does not depend on the fixed width: it also accepts NUL-separated records of any
// length (empty pieces are skipped), so a resized section reads as well.

#include "platform/FileVersion.h"

#include "platform/Log.h"
#include "text/Text.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <vector>

namespace platform {
namespace {

constexpr const char* kVersionSectionName = ".saldomon_version";
constexpr std::uint64_t kMaxSectionBytes = 64 * 1024;     // the real section is a few hundred bytes
constexpr std::uint64_t kMaxNameTableBytes = 1024 * 1024; // section names of any sane program

constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint16_t SHN_UNDEF = 0;
constexpr std::uint16_t SHN_LORESERVE = 0xff00;
constexpr std::uint16_t SHN_XINDEX = 0xffff;

// Reads bytes at absolute offsets; every read is bounds-checked against the file size.
class FileReader {
public:
    explicit FileReader(const std::string& path) : m_file(path, std::ios::binary)
    {
        if (!m_file)
            return;
        m_file.seekg(0, std::ios::end);
        const std::streamoff end = m_file.tellg();
        if (end > 0)
            m_size = static_cast<std::uint64_t>(end);
    }

    bool ok() const { return static_cast<bool>(m_file) && m_size > 0; }

    std::optional<std::vector<unsigned char>> read(std::uint64_t offset, std::uint64_t count)
    {
        if (offset > m_size || count > m_size - offset)
            return std::nullopt;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
        m_file.clear();
        m_file.seekg(static_cast<std::streamoff>(offset));
        if (count > 0 && !m_file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count)))
            return std::nullopt;
        return bytes;
    }

private:
    std::ifstream m_file;
    std::uint64_t m_size = 0;
};

// Integer fields of either byte order.
struct Decoder {
    bool bigEndian = false;

    std::uint64_t get(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t index = bigEndian ? offset + i : offset + width - 1 - i;
            value = (value << 8) | bytes[index];
        }
        return value;
    }
};

struct SectionHeader {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

class ElfFile {
public:
    explicit ElfFile(const std::string& path) : m_reader(path) {}

    // The contents of the named section, or nothing when the file is not a readable ELF
    // file or has no such section with contents.
    std::optional<std::vector<unsigned char>> section(const std::string& wanted)
    {
        if (!m_reader.ok() || !readHeader())
            return std::nullopt;
        std::uint64_t count = m_sectionCount;
        std::uint64_t namesIndex = m_namesIndex;
        if (count == 0 || namesIndex == SHN_XINDEX) {
            // Extended numbering: the real values stand in section header 0.
            const auto first = sectionHeader(0);
            if (!first)
                return std::nullopt;
            if (count == 0)
                count = first->size;
            if (namesIndex == SHN_XINDEX)
                namesIndex = first->link;
        }
        if (count == 0 || namesIndex >= count || count > 1'000'000)
            return std::nullopt;
        const auto names = sectionHeader(namesIndex);
        if (!names || names->type == SHT_NOBITS || names->size > kMaxNameTableBytes)
            return std::nullopt;
        const auto nameTable = m_reader.read(names->offset, names->size);
        if (!nameTable)
            return std::nullopt;

        for (std::uint64_t index = 1; index < count; ++index) {
            const auto header = sectionHeader(index);
            if (!header)
                return std::nullopt;
            if (nameAt(*nameTable, header->name) != wanted)
                continue;
            if (header->type == SHT_NOBITS || header->size > kMaxSectionBytes)
                return std::nullopt;
            return m_reader.read(header->offset, header->size);
        }
        return std::nullopt;
    }

private:
    bool readHeader()
    {
        const auto ident = m_reader.read(0, 16);
        if (!ident || std::memcmp(ident->data(), "\x7f" "ELF", 4) != 0)
            return false;
        const unsigned char elfClass = (*ident)[4];
        const unsigned char byteOrder = (*ident)[5];
        if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
            return false;
        m_is64 = elfClass == 2;
        m_decode.bigEndian = byteOrder == 2;

        const auto header = m_reader.read(0, m_is64 ? 64 : 52);
        if (!header)
            return false;
        if (m_is64) {
            m_sectionTable = m_decode.get(*header, 0x28, 8);
            m_entrySize = m_decode.get(*header, 0x3A, 2);
            m_sectionCount = m_decode.get(*header, 0x3C, 2);
            m_namesIndex = m_decode.get(*header, 0x3E, 2);
        } else {
            m_sectionTable = m_decode.get(*header, 0x20, 4);
            m_entrySize = m_decode.get(*header, 0x2E, 2);
            m_sectionCount = m_decode.get(*header, 0x30, 2);
            m_namesIndex = m_decode.get(*header, 0x32, 2);
        }
        if (m_namesIndex == SHN_UNDEF || (m_namesIndex >= SHN_LORESERVE && m_namesIndex != SHN_XINDEX))
            return false;
        return m_sectionTable != 0 && m_entrySize >= (m_is64 ? 64u : 40u);
    }

    std::optional<SectionHeader> sectionHeader(std::uint64_t index)
    {
        if (index > (UINT64_MAX - m_sectionTable) / m_entrySize)
            return std::nullopt;
        const auto bytes = m_reader.read(m_sectionTable + index * m_entrySize, m_is64 ? 64 : 40);
        if (!bytes)
            return std::nullopt;
        SectionHeader header;
        header.name = static_cast<std::uint32_t>(m_decode.get(*bytes, 0, 4));
        header.type = static_cast<std::uint32_t>(m_decode.get(*bytes, 4, 4));
        if (m_is64) {
            header.offset = m_decode.get(*bytes, 0x18, 8);
            header.size = m_decode.get(*bytes, 0x20, 8);
            header.link = static_cast<std::uint32_t>(m_decode.get(*bytes, 0x28, 4));
        } else {
            header.offset = m_decode.get(*bytes, 0x10, 4);
            header.size = m_decode.get(*bytes, 0x14, 4);
            header.link = static_cast<std::uint32_t>(m_decode.get(*bytes, 0x18, 4));
        }
        return header;
    }

    static std::string nameAt(const std::vector<unsigned char>& table, std::uint32_t offset)
    {
        std::string name;
        for (std::size_t i = offset; i < table.size() && table[i] != 0; ++i)
            name.push_back(static_cast<char>(table[i]));
        return name;
    }

    FileReader m_reader;
    Decoder m_decode;
    bool m_is64 = false;
    std::uint64_t m_sectionTable = 0;
    std::uint64_t m_entrySize = 0;
    std::uint64_t m_sectionCount = 0;
    std::uint64_t m_namesIndex = 0;
};

} // namespace

std::u16string fileVersionString(const std::u16string& path)
{
    try {
        ElfFile file(text::toUtf8(path));
        const auto contents = file.section(kVersionSectionName);
        if (!contents)
            return {};
        const std::string key = "FileVersion=";
        std::size_t start = 0;
        while (start < contents->size()) {
            std::size_t end = start;
            while (end < contents->size() && (*contents)[end] != 0)
                ++end;
            const std::string record(contents->begin() + static_cast<std::ptrdiff_t>(start),
                                     contents->begin() + static_cast<std::ptrdiff_t>(end));
            if (record.compare(0, key.size(), key) == 0)
                return text::fromUtf8(record.substr(key.size()));
            start = end + 1;
        }
    } catch (const std::exception& failure) {
        // Out of memory or a stream failure: the version simply cannot be read.
        LogWarning("version of " + text::toUtf8(path) + ": " + failure.what());
    }
    return {};
}

} // namespace platform
