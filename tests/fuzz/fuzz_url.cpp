// The HTTP client's addresses: a Location (or any address) parsed, resolved against the
// address it came from, and written back for the wire.
//
// Input: the base address up to the first line feed, then the reference.

#include "FuzzSupport.h"

#include "http/Url.h"

#include <optional>

namespace {

// What the client would send: an http or https address with a host.
bool isRequestable(const http::Url& url)
{
    return (url.scheme() == "http" || url.scheme() == "https") && !url.host().empty();
}

void checkUrl(const http::Url& url)
{
    const std::string encoded = url.toEncoded();
    const std::string target = url.requestTarget();
    FUZZ_CHECK(encoded.starts_with(target));
    (void)url.withoutQuery();
    FUZZ_CHECK(url.port() >= -1 && url.port() <= 65535);
    FUZZ_CHECK(url.effectivePort() >= 0);
    if (!isRequestable(url))
        return;
    // Nothing on the request line that could end it or start another header.
    for (const char c : target)
        FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
    // Written back and read again, it is the same address: the transport, the cookie jar
    // and the origin checks see one host.
    const std::optional<http::Url> again = http::Url::parse(std::string_view(encoded));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->toEncoded() == encoded);
    FUZZ_CHECK(again->scheme() == url.scheme());
    FUZZ_CHECK(again->host() == url.host());
    FUZZ_CHECK(again->effectivePort() == url.effectivePort());
    FUZZ_CHECK(again->sameOrigin(url));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fuzz::bytesOf(data, size);
    const std::size_t lineEnd = bytes.find('\n');
    const std::string_view baseText = bytes.substr(0, lineEnd);
    const std::string_view referenceText =
        lineEnd == std::string_view::npos ? std::string_view() : bytes.substr(lineEnd + 1);

    const std::optional<http::Url> base = http::Url::parse(baseText);
    // Valid UTF-8 reads the same through the program's text type.
    const std::u16string baseAsText = text::fromUtf8(baseText);
    if (text::toUtf8(baseAsText) == baseText) {
        const std::optional<http::Url> fromText = http::Url::parse(baseAsText);
        FUZZ_CHECK(fromText.has_value() == base.has_value());
        if (base)
            FUZZ_CHECK(fromText->toEncoded() == base->toEncoded());
    }
    const std::optional<http::Url> reference = http::Url::parse(referenceText);
    if (base)
        checkUrl(*base);
    if (reference)
        checkUrl(*reference);
    if (base && reference) {
        if (const std::optional<http::Url> next = base->resolved(*reference))
            checkUrl(*next);
    }
    return 0;
}
