// What the signature check of every system does first: the pinned publisher certificate
// is read, and bytes too large for the systems' signature routines are refused.

#include "platform/Signature.h"

#include "platform/Files.h"
#include "platform/SystemSignature.h"

#include <cstdint>

namespace platform {

namespace {

// A PEM certificate is a few kilobytes.
constexpr std::uint64_t kMaxCertificateBytes = 1024 * 1024;
// OpenSSL's memory buffers take an int length and WriteFile a 32-bit count; updates are
// far smaller.
constexpr std::uint64_t kMaxFileBytes = 0x7fffffffu;

bool refuse(std::string* reason, const std::string& why)
{
    if (reason)
        *reason = why;
    return false;
}

} // namespace

bool verifyPublisherSignature(std::string_view fileBytes, const std::u16string& publisherCertPath,
                              std::string* reason)
{
    if (publisherCertPath.empty())
        return refuse(reason, "no publisher certificate configured");
    std::string error;
    const std::optional<std::string> pem = ReadFileBytes(publisherCertPath, kMaxCertificateBytes, &error);
    if (!pem)
        return refuse(reason, "publisher certificate cannot be read: " + error);
    if (fileBytes.size() > kMaxFileBytes)
        return refuse(reason, "file too large");
    return verifySignedByPinnedPublisher(fileBytes, *pem, publisherCertPath, reason);
}

} // namespace platform
