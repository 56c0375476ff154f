// The update server's version file: line 1 is the offered version, the next word its
// size in bytes.
//
// Input: the file's bytes.

#include "FuzzSupport.h"

#include "update/Updater.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(fuzz::bytesOf(data, size));
    const update::VersionFileContent content = update::parseVersionFile(bytes);

    // Line 1 without its line end.
    FUZZ_CHECK(content.version.find(u'\r') == std::u16string::npos);
    FUZZ_CHECK(content.version.find(u'\n') == std::u16string::npos);
    FUZZ_CHECK(content.version.size() <= bytes.size());
    FUZZ_CHECK(content.size >= 0);
    if (content.sizeValid && content.size > 0) {
        // A valid size is all digits: written back, the same file offers the same size.
        const std::u16string version = content.version;
        const update::VersionFileContent again = update::parseVersionFile(text::toUtf8(version) + "\r\n"
                                                          + std::to_string(content.size) + "\r\n");
        FUZZ_CHECK(again.size == content.size && again.sizeValid);
    }
    return 0;
}
