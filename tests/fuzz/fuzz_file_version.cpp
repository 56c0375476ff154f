// The executable's version, read from its ELF section ".saldomon_version" without running
// it: any bytes as the file (32 or 64 bits, either byte order, broken headers, sections
// past the end).
//
// Input: the file's bytes, written to the scratch folder.

#include "FuzzSupport.h"

#include "platform/FileVersion.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceLog();
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::u16string path = text::fromUtf8(fuzz::scratchFolder() + "Saldomon");
    const std::string_view bytes = fuzz::bytesOf(data, size);
    fuzz::writeScratchFile("Saldomon", bytes);
    const std::u16string version = platform::fileVersionString(path);
    // The value is a part of the file (a section is at most 64 KiB).
    FUZZ_CHECK(version.size() <= bytes.size());
    FUZZ_CHECK(version.size() <= 64 * 1024);
    return 0;
}
