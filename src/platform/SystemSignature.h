#pragma once
// The system's half of verifyPublisherSignature (Signature.h): the check itself, once the
// publisher certificate's file is read and the bytes are known to be below 2 GiB.

#include "platform/Signature.h"

#include <string>
#include <string_view>

namespace platform {

// True only when fileBytes are signed by exactly the certificate in publisherPem (the
// contents of publisherCertPath, named in messages). reason as for verifyPublisherSignature.
bool verifySignedByPinnedPublisher(std::string_view fileBytes, const std::string& publisherPem,
                                   const std::u16string& publisherCertPath, std::string* reason);

} // namespace platform
