// The signature check of downloaded executables on Linux (OpenSSL CMS).

#include "platform/SystemSignature.h"

#include "platform/Files.h"
#include "text/Text.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

// Layout of a signed executable:
//   [program bytes][DER CMS signedData, detached, over the program bytes][trailer]
// trailer = signature length (4 bytes, big-endian) + kSignatureMagic (8 bytes).
// The ELF loader ignores the bytes after the program, so a signed file runs as it is.

namespace platform {
namespace {

constexpr char kSignatureMagic[] = "SALDSIG1";
constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kTrailerSize = 4 + kMagicSize;

struct BioFree { void operator()(BIO* p) const { BIO_free(p); } };
struct BioChainFree { void operator()(BIO* p) const { BIO_free_all(p); } };
struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct CmsFree { void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); } };
struct X509StackFree { void operator()(STACK_OF(X509)* p) const { sk_X509_free(p); } };

bool refuse(std::string* reason, const std::string& why)
{
    if (reason)
        *reason = why;
    ERR_clear_error();
    return false;
}

// The digests a signature may use: SHA-256 and stronger.
bool isStrongDigest(int nid)
{
    switch (nid) {
    case NID_sha256:
    case NID_sha384:
    case NID_sha512:
    case NID_sha512_256:
    case NID_sha3_256:
    case NID_sha3_384:
    case NID_sha3_512:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<X509, X509Free> loadCertificate(const std::string& pem)
{
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!in)
        return nullptr;
    return std::unique_ptr<X509, X509Free>(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
}

} // namespace

bool verifySignedByPinnedPublisher(std::string_view fileBytes, const std::string& publisherPem,
                                   const std::u16string& publisherCertPath, std::string* reason)
{
    const auto pinned = loadCertificate(publisherPem);
    if (!pinned)
        return refuse(reason, "publisher certificate cannot be read: no PEM certificate in "
                                  + text::toUtf8(publisherCertPath));
    const auto* const bytes = reinterpret_cast<const unsigned char*>(fileBytes.data());
    const std::size_t size = fileBytes.size();
    if (size < kTrailerSize)
        return refuse(reason, "file too short to carry a signature");

    const unsigned char* trailer = bytes + size - kTrailerSize;
    if (std::memcmp(trailer + 4, kSignatureMagic, kMagicSize) != 0)
        return refuse(reason, "no signature trailer");
    const std::uint32_t signatureLength = (std::uint32_t(trailer[0]) << 24) | (std::uint32_t(trailer[1]) << 16)
        | (std::uint32_t(trailer[2]) << 8) | std::uint32_t(trailer[3]);
    const std::size_t beforeTrailer = size - kTrailerSize;
    if (signatureLength == 0 || signatureLength > beforeTrailer || signatureLength > 0x7fffffffu)
        return refuse(reason, "signature length out of range");
    const std::size_t payloadLength = beforeTrailer - signatureLength;
    if (payloadLength > 0x7fffffffu)
        return refuse(reason, "file too large");
    const unsigned char* signature = bytes + payloadLength;

    // The DER must fill the announced length exactly: no bytes hidden before the trailer.
    const unsigned char* cursor = signature;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(signatureLength)));
    if (!cms)
        return refuse(reason, "signature is not a CMS structure");
    if (cursor != signature + signatureLength)
        return refuse(reason, "signature length does not match its content");
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return refuse(reason, "signature is not signedData");
    if (CMS_is_detached(cms.get()) != 1)
        return refuse(reason, "signature is not detached");
    if (sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1)
        return refuse(reason, "signature must have exactly one signer");

    // The digest the signer chose is what a forger would have to collide: SHA-1 and MD5
    // collide on demand, so only SHA-256 and stronger stand for the publisher's bytes.
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0), nullptr, nullptr,
                             &digestAlgorithm, nullptr);
    const ASN1_OBJECT* digestObject = nullptr;
    if (digestAlgorithm)
        X509_ALGOR_get0(&digestObject, nullptr, nullptr, digestAlgorithm);
    const int digest = digestObject ? OBJ_obj2nid(digestObject) : NID_undef;
    if (!isStrongDigest(digest))
        return refuse(reason, std::string("signature digest ") + (digest != NID_undef ? OBJ_nid2sn(digest) : "unknown")
                                  + " is too weak: SHA-256 or stronger is required");

    // The pinned certificate is the only one the signer may be found among; certificates
    // carried inside the signature are ignored, and no chain is built: the pin is the trust.
    std::unique_ptr<STACK_OF(X509), X509StackFree> candidates(sk_X509_new_null());
    if (!candidates || !sk_X509_push(candidates.get(), pinned.get()))
        return refuse(reason, "out of memory");
    // The payload reaches CMS_verify through a pass-through filter. Given a memory BIO
    // itself, CMS_verify copies it into a BIO of its own, which OpenSSL before 3.0.20
    // leaks when the signature names a digest it cannot set up (one that none of its
    // providers knows, in the signedData's digestAlgorithms); a filter is used as it is.
    std::unique_ptr<BIO, BioChainFree> payload(BIO_new(BIO_f_null()));
    BIO* const payloadBytes = BIO_new_mem_buf(bytes, static_cast<int>(payloadLength));
    if (!payload || !payloadBytes) {
        BIO_free(payloadBytes);
        return refuse(reason, "out of memory");
    }
    BIO_push(payload.get(), payloadBytes);
    const unsigned flags = CMS_BINARY | CMS_NOINTERN | CMS_NO_SIGNER_CERT_VERIFY;
    if (CMS_verify(cms.get(), candidates.get(), nullptr, payload.get(), nullptr, flags) != 1)
        return refuse(reason, "signature does not verify against the publisher certificate");

    std::unique_ptr<STACK_OF(X509), X509StackFree> signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1 || X509_cmp(sk_X509_value(signers.get(), 0), pinned.get()) != 0)
        return refuse(reason, "signer is not the publisher");

    if (reason)
        reason->clear();
    return true;
}

} // namespace platform
