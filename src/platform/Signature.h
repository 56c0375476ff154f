#pragma once
// Authenticity of a downloaded executable. Linux: a detached CMS signature of the bytes
// before it, appended with a trailer (4-byte big-endian length, 8-byte magic), made by
// the pinned publisher certificate. Windows: Authenticode through WinVerifyTrust with the
// signer pinned.

#include <string>

namespace platform {

// True only when the file at path is signed by exactly the certificate in the PEM file
// publisherCertPath. reason (optional) receives why a file was refused (UTF-8), and is
// emptied when it was accepted.
bool verifyPublisherSignature(const std::u16string& path, const std::u16string& publisherCertPath,
                              std::string* reason = nullptr);

} // namespace platform
