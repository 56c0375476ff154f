// The signature trailer of a downloaded executable: [program][DER CMS][length][magic],
// checked against the pinned publisher certificate of the fuzz build (made by the build,
// see CMakeLists.txt; the signed seeds carry its signature).
//
// Input: the downloaded file's bytes.

#include "FuzzSupport.h"

#include "platform/Signature.h"

#ifndef SALDOMON_FUZZ_CERT
#error "SALDOMON_FUZZ_CERT: the PEM file of the fuzz publisher"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::u16string certificate = text::fromUtf8(SALDOMON_FUZZ_CERT);
    const std::string_view bytes = fuzz::bytesOf(data, size);
    std::string reason = "(not set)";
    const bool accepted = platform::verifyPublisherSignature(bytes, certificate, &reason);
    // Every refusal says why; an acceptance says nothing.
    FUZZ_CHECK(accepted == reason.empty());
    // An accepted file ends with its trailer.
    if (accepted)
        FUZZ_CHECK(bytes.size() >= 12 && bytes.substr(bytes.size() - 8) == "SALDSIG1");
    return 0;
}
