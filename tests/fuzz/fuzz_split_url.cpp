// splitUrl: the update server's address cut into host, folder, file name and extension.
//
// Input: the address (see fuzz::textOf).

#include "FuzzSupport.h"

#include "update/UrlTools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string url = fuzz::textOf(fuzz::bytesOf(data, size));
    std::u16string host = u"(host)", path = u"(path)", name = u"(name)", extension = u"(extension)";
    const std::int32_t segments = update::splitUrl(url, host, path, name, extension);

    FUZZ_CHECK(segments == -1 || segments >= 1);
    if (segments < 1)
        return 0;
    FUZZ_CHECK(!host.empty());
    FUZZ_CHECK(host.find(u'/') == std::u16string::npos);
    FUZZ_CHECK(path.starts_with(u'/') && path.ends_with(u'/'));
    FUZZ_CHECK(name.find(u'/') == std::u16string::npos);
    FUZZ_CHECK(extension.empty() || extension.starts_with(u'.'));
    FUZZ_CHECK(host.size() + path.size() + name.size() + extension.size() <= url.size());
    return 0;
}
