#pragma once
// Authenticity of a downloaded executable. Linux: a detached CMS signature of the bytes
// before it, appended with a trailer (4-byte big-endian length, 8-byte magic), made by
// the pinned publisher certificate with a SHA-256 or stronger digest. Windows: Authenticode
// through WinVerifyTrust with the signer pinned.

#include <string>
#include <string_view>

namespace platform {

// True only when fileBytes (a whole executable as downloaded) are signed by exactly the
// certificate in the PEM file publisherCertPath, with a digest of SHA-256 or stronger.
// The bytes are checked as given, never read again from a file: the caller installs the
// very bytes that were checked. reason (optional) receives why they were refused (UTF-8),
// and is emptied when they were accepted.
bool verifyPublisherSignature(std::string_view fileBytes, const std::u16string& publisherCertPath,
                              std::string* reason = nullptr);

} // namespace platform
