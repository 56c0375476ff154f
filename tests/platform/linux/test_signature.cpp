// The signature check of downloaded executables, against bytes signed at test time with
// a test publisher's key (scripts/sign-update and the openssl command line). The check
// takes the bytes themselves: the updater installs exactly what was checked.

#include "SigningKeys.h"
#include "TestSupport.h"
#include "platform/Signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One temporary folder, three publishers, a payload file and a good detached signature are built
// once in SetUpTestSuite and shared by every test; each test assembles candidate files from them
// and asks the verifier whether they match a given certificate.
class SignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>();
        // publisher and impostor share subject and serial number, so only their keys differ;
        // stranger has a different serial number too.
        s_publisher = MakeTestPublisher(s_dir->path(), "publisher");
        s_impostor = MakeTestPublisher(s_dir->path(), "impostor");
        s_stranger = MakeTestPublisher(s_dir->path(), "stranger", 4661);
        // A failed openssl run leaves empty paths, and these assertions stop the suite setup
        // there.
        ASSERT_FALSE(s_publisher.cert.empty());
        ASSERT_FALSE(s_impostor.cert.empty());
        ASSERT_FALSE(s_stranger.cert.empty());

        // Bytes a text-mode signer would mangle: CR LF, lone LF, NUL, high bytes.
        std::string program("\x7f" "ELF\x02\x01\x01", 7);
        // i * 7 % 256 runs through every byte value, because 7 and 256 share no factor; for
        // example, i = 37 gives 3.
        for (int i = 0; i < 5000; ++i)
            program += char(i * 7 % 256);
        program.append("line\r\nnext\nend\0\xff", 18);
        s_payload = program;
        s_payloadPath = s_dir->file("payload");
        WriteFile(s_payloadPath, s_payload);

        // The signature alone, made the way the release script makes it.
        ASSERT_TRUE(cms(s_publisher, {}, s_dir->file("good.der")));
        // s_signature is DER over SHA-256 with no signed attributes and no certificate, the way
        // the release script signs.
        s_signature = ReadFile(s_dir->file("good.der"));
        ASSERT_FALSE(s_signature.empty());
    }

    // Every file the tests write lives in this one folder until the suite ends, so each test uses
    // file names of its own.
    static void TearDownTestSuite() { s_dir.reset(); }

    // openssl cms -sign of the payload; extra arguments replace or add options.
    static bool cms(const TestPublisher& signer, const std::vector<std::string>& extra, const std::string& out,
                    bool defaults = true, const std::string& digest = "sha256")
    {
        // Without -nodetach the signature stays detached from the payload; -binary keeps openssl
        // from translating line ends.
        std::vector<std::string> args { "cms", "-sign", "-binary", "-md", digest, "-in", s_payloadPath,
                                        "-signer", signer.cert, "-inkey", signer.key, "-outform", "DER",
                                        "-out", out };
        // With defaults off, openssl signs attributes and embeds the signer's certificate unless
        // extra says otherwise.
        if (defaults) {
            args.push_back("-noattr");
            args.push_back("-nocerts");
        }
        // extra comes last, so it can add a second -signer and -inkey pair or switch to -nodetach.
        args.insert(args.end(), extra.begin(), extra.end());
        std::string output;
        const bool ok = RunProgram("openssl", args, &output);
        // On failure, openssl's own messages appear in the test output.
        EXPECT_TRUE(ok) << output;
        return ok;
    }

    static std::string assemble(const std::string& payload, const std::string& signature)
    {
        // Same layout as withSignature: program, signature, then the 12-byte trailer.
        return payload + signature + SignatureTrailer(std::uint32_t(signature.size()));
    }

    bool verifyBytes(const std::string& bytes, const std::string& certPath, std::string* reason = nullptr)
    {
        // The certificate path is passed as UTF-16; reason, when given, receives the refusal text.
        return platform::verifyPublisherSignature(bytes, U(certPath), reason);
    }

    static inline std::unique_ptr<TempDir> s_dir;
    static inline TestPublisher s_publisher;
    static inline TestPublisher s_impostor;
    static inline TestPublisher s_stranger;
    static inline std::string s_payload;
    static inline std::string s_payloadPath;
    static inline std::string s_signature;
};

TEST_F(SignatureTest, FileSignedByThePublisherIsAccepted)
{
    // The preset text shows that a successful check clears the reason to empty.
    std::string reason = "untouched";
    EXPECT_TRUE(verifyBytes(assemble(s_payload, s_signature), s_publisher.cert, &reason));
    EXPECT_EQ(reason, "");
}

TEST_F(SignatureTest, CertificatePathOutsideAsciiIsFound)
{
    // A folder and a file name outside ASCII, holding a copy of the publisher's certificate.
    const std::string folder = s_dir->file("Мои программы");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string cert = folder + "/издатель.pem";
    WriteFile(cert, ReadFile(s_publisher.cert));
    std::string reason;
    EXPECT_TRUE(platform::verifyPublisherSignature(assemble(s_payload, s_signature), U(cert), &reason)) << reason;
}

TEST_F(SignatureTest, SignWithScriptMakesTheSameLayout)
{
    const std::string signedPath = s_dir->file("script-signed");
    std::string output;
    ASSERT_TRUE(SignWithScript(s_publisher, s_payloadPath, signedPath, &output)) << output;
    const std::string bytes = ReadFile(signedPath);
    // More than the payload plus the 12-byte trailer, so some signature bytes lie between them.
    ASSERT_GT(bytes.size(), s_payload.size() + 12);
    EXPECT_EQ(bytes.substr(0, s_payload.size()), s_payload);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "SALDSIG1");
    EXPECT_TRUE(platform::verifyPublisherSignature(bytes, U(s_publisher.cert)));
    // The impostor shares subject and serial number, so this refusal rests on the key alone.
    EXPECT_FALSE(platform::verifyPublisherSignature(bytes, U(s_impostor.cert)));
}

TEST_F(SignatureTest, SignedAttributesAreAcceptedToo)
{
    const std::string der = s_dir->file("attributes.der");
    // defaults off with only -nocerts: openssl adds signed attributes, and the certificate still
    // stays out.
    ASSERT_TRUE(cms(s_publisher, { "-nocerts" }, der, false));
    EXPECT_TRUE(verifyBytes(assemble(s_payload, ReadFile(der)), s_publisher.cert));
}

// One named way to spoil a file, built from the suite's payload and good signature.
struct Tampering {
    const char* name;
    // Builds the candidate file from the payload and the publisher's good signature.
    std::function<std::string(const std::string& payload, const std::string& signature)> build;
};

std::string flipped(std::string bytes, std::size_t at)
{
    // XOR with 1 flips the lowest bit at position at, which must lie inside bytes.
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

std::string withSignature(const std::string& payload, const std::string& signature)
{
    return payload + signature + SignatureTrailer(std::uint32_t(signature.size()));
}

// Drops the last dropped bytes; dropped must not exceed the size.
std::string cut(const std::string& bytes, std::size_t dropped) { return bytes.substr(0, bytes.size() - dropped); }

// The signature with the first SHA-256 identifier (the one in the signedData's list of
// digests, before the signer's own) turned into an identifier no digest answers to.
std::string unknownDigestListed(const std::string& signature)
{
    // This byte string must occur at least twice. Only the last byte of its first occurrence is
    // changed; with fewer than two occurrences the test fails and the signature comes back
    // unchanged.
    const std::string sha256("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
    std::string changed = signature;
    const std::size_t at = changed.find(sha256);
    if (at == std::string::npos || changed.find(sha256, at + 1) == std::string::npos) {
        ADD_FAILURE() << "the signature does not name SHA-256 twice";
        return changed;
    }
    changed[at + sha256.size() - 1] = '\x7f';
    return changed;
}

TEST_F(SignatureTest, TamperedFilesAreRefused)
{
    // Each case keeps a good signature somewhere but breaks how program, signature and trailer fit
    // together; for example, "length beyond the file" announces one byte more than everything
    // before the trailer.
    const Tampering cases[] = {
        { "unsigned", [](auto& p, auto&) { return p; } },
        { "empty file", [](auto&, auto&) { return std::string(); } },
        { "trailer alone", [](auto&, auto&) { return SignatureTrailer(0); } },
        { "one program byte flipped", [](auto& p, auto& s) { return withSignature(flipped(p, 100), s); } },
        { "first program byte flipped", [](auto& p, auto& s) { return withSignature(flipped(p, 0), s); } },
        { "last program byte flipped", [](auto& p, auto& s) { return withSignature(flipped(p, p.size() - 1), s); } },
        { "program byte appended", [](auto& p, auto& s) { return withSignature(p + "x", s); } },
        { "program byte dropped", [](auto& p, auto& s) { return withSignature(cut(p, 1), s); } },
        { "signature byte flipped", [](auto& p, auto& s) { return withSignature(p, flipped(s, s.size() - 5)); } },
        { "signature truncated", [](auto& p, auto& s) { return withSignature(p, cut(s, 1)); } },
        { "signature cut, length kept",
          [](auto& p, auto& s) { return p + cut(s, 10) + SignatureTrailer(std::uint32_t(s.size())); } },
        { "byte hidden inside the announced length",
          [](auto& p, auto& s) { return withSignature(p, s + std::string(1, '\0')); } },
        { "length zero", [](auto& p, auto& s) { return p + s + SignatureTrailer(0); } },
        { "length beyond the file",
          [](auto& p, auto& s) { return p + s + SignatureTrailer(std::uint32_t(p.size() + s.size() + 1)); } },
        { "length huge", [](auto& p, auto& s) { return p + s + SignatureTrailer(0xffffffffu); } },
        { "wrong magic",
          [](auto& p, auto& s) { std::string b = withSignature(p, s); b.back() = '2'; return b; } },
        { "byte after the trailer", [](auto& p, auto& s) { return withSignature(p, s) + "\n"; } },
        { "signature of other bytes", [](auto& p, auto& s) { return withSignature(p + p, s); } },
        { "signature twice", [](auto& p, auto& s) { return withSignature(withSignature(p, s), s); } },
        // CMS_verify cannot set up that digest: refused, and nothing of it is left behind.
        { "unknown digest listed", [](auto& p, auto& s) { return withSignature(p, unknownDigestListed(s)); } },
    };
    // Each refusal must also come with a reason.
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(verifyBytes(c.build(s_payload, s_signature), s_publisher.cert, &reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

TEST_F(SignatureTest, SignaturesNotMadeByThePublisherAloneAreRefused)
{
    struct Case {
        const char* name;
        const TestPublisher* signer;
        std::vector<std::string> extra;
        bool defaults;
    };
    // With defaults off and only -noattr added, the signer's own certificate is embedded in the
    // signature.
    const Case cases[] = {
        // Same subject and serial number as the publisher, another key.
        { "other key, same subject", &s_impostor, {}, true },
        // The impostor's certificate travels inside: it must not be used to find the signer.
        { "other key with its certificate inside", &s_impostor, { "-noattr" }, false },
        // Same subject, another serial number, its certificate inside: only the pinned
        // certificate may name the signer.
        { "other key and serial with its certificate inside", &s_stranger, { "-noattr" }, false },
        // Publisher and impostor both sign.
        { "second signer", &s_publisher, { "-signer", s_impostor.cert, "-inkey", s_impostor.key }, true },
        // The program bytes inside the signature instead of beside it.
        { "not detached", &s_publisher, { "-nodetach" }, true },
    };
    // A file name per case keeps the DER files of different cases apart.
    int index = 0;
    for (const auto& c : cases) {
        const std::string der = s_dir->file("case" + std::to_string(index++) + ".der");
        ASSERT_TRUE(cms(*c.signer, c.extra, der, c.defaults)) << c.name;
        std::string reason;
        EXPECT_FALSE(verifyBytes(assemble(s_payload, ReadFile(der)), s_publisher.cert, &reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

TEST_F(SignatureTest, WithoutAUsablePublisherCertificateNothingIsAccepted)
{
    const std::string notPem = s_dir->file("not-a-certificate.pem");
    WriteFile(notPem, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    const std::string empty = s_dir->file("empty.pem");
    WriteFile(empty, "");
    // An empty path, a missing file, PEM armour around a body that is no certificate, an empty
    // file, a private key and a folder.
    const std::string cases[] = { std::string(), s_dir->file("missing.pem"), notPem, empty, s_publisher.key,
                                  s_dir->path() };
    const std::string good = assemble(s_payload, s_signature);
    for (const std::string& cert : cases) {
        std::string reason;
        EXPECT_FALSE(verifyBytes(good, cert, &reason)) << cert;
        EXPECT_FALSE(reason.empty()) << cert;
    }
    std::string reason;
    // The empty path is the one case checked for an exact reason text.
    EXPECT_FALSE(verifyBytes(good, std::string(), &reason));
    EXPECT_EQ(reason, "no publisher certificate configured");
}

// SHA-1 and MD5 collide on demand: a signature over such a digest does not tell the
// publisher's bytes from a forger's. Only SHA-256 and stronger are taken.
TEST_F(SignatureTest, OnlySha256OrStrongerDigestsAreAccepted)
{
    // static, so the 2048-bit RSA key is generated only on the first run of this test; it signs
    // the MD5 case and an RSA SHA-256 case that must pass.
    static const TestPublisher rsaPublisher = MakeTestPublisher(s_dir->path(), "rsa-publisher", 4662, "rsa");
    ASSERT_FALSE(rsaPublisher.cert.empty());
    const struct {
        const char* name;
        const TestPublisher* signer;
        const char* digest;
        bool signedAttributes;
        bool accepted;
        const char* refusal;
    } cases[] = {
        { "SHA-1", &s_publisher, "sha1", false, false, "signature digest SHA1 is too weak" },
        { "SHA-1 with signed attributes", &s_publisher, "sha1", true, false, "signature digest SHA1 is too weak" },
        { "SHA-224", &s_publisher, "sha224", false, false, "signature digest SHA224 is too weak" },
        { "MD5 (RSA)", &rsaPublisher, "md5", false, false, "signature digest MD5 is too weak" },
        { "SHA-1 (RSA)", &rsaPublisher, "sha1", false, false, "signature digest SHA1 is too weak" },
        { "SHA-256 (RSA)", &rsaPublisher, "sha256", false, true, "" },
        { "SHA-384", &s_publisher, "sha384", false, true, "" },
        { "SHA-512", &s_publisher, "sha512", false, true, "" },
        { "SHA-512 with signed attributes", &s_publisher, "sha512", true, true, "" },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string der = s_dir->file("digest" + std::to_string(index++) + ".der");
        // Signed attributes come from turning defaults off and passing only -nocerts.
        if (c.signedAttributes)
            ASSERT_TRUE(cms(*c.signer, { "-nocerts" }, der, false, c.digest));
        else
            ASSERT_TRUE(cms(*c.signer, {}, der, true, c.digest));
        std::string reason;
        // Each case is checked against its own signer's certificate, so only the digest decides
        // the outcome.
        EXPECT_EQ(verifyBytes(assemble(s_payload, ReadFile(der)), c.signer->cert, &reason), c.accepted) << reason;
        // Only the start of the reason is compared; accepted cases have an empty refusal, for
        // which this check always holds.
        EXPECT_EQ(reason.substr(0, std::string(c.refusal).size()), c.refusal);
    }
}

// The layout the test helper makes with another digest is the one the release script
// makes: only the digest tells a SHA-1 file from a good one.
TEST_F(SignatureTest, SignWithDigestMakesTheScriptsLayout)
{
    std::string output;
    const std::string strong = s_dir->file("helper-sha256");
    const std::string weak = s_dir->file("helper-sha1");
    ASSERT_TRUE(SignWithDigest(s_publisher, "sha256", s_payloadPath, strong, &output)) << output;
    ASSERT_TRUE(SignWithDigest(s_publisher, "sha1", s_payloadPath, weak, &output)) << output;
    // Same key, payload and layout in both files; only the digest differs.
    EXPECT_TRUE(platform::verifyPublisherSignature(ReadFile(strong), U(s_publisher.cert)));
    std::string reason;
    EXPECT_FALSE(platform::verifyPublisherSignature(ReadFile(weak), U(s_publisher.cert), &reason));
    EXPECT_NE(reason.find("too weak"), std::string::npos) << reason;
}

// The install keeps the signature on the executable: the loader must not mind.
TEST_F(SignatureTest, SignedProgramStillRuns)
{
    const std::string program = s_dir->file("true-program");
    const std::string signedProgram = s_dir->file("true-signed");
    // A copy of /bin/true made executable; the X_OK check below requires the script's signed
    // output to be executable as well.
    WriteFile(program, ReadFile("/bin/true"));
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    std::string output;
    ASSERT_TRUE(SignWithScript(s_publisher, program, signedProgram, &output)) << output;
    EXPECT_EQ(::access(signedProgram.c_str(), X_OK), 0);
    EXPECT_TRUE(platform::verifyPublisherSignature(ReadFile(signedProgram), U(s_publisher.cert)));
    // Running it shows that the appended signature and trailer do not stop the loader and the
    // program still exits with 0.
    EXPECT_TRUE(RunProgram(signedProgram, {}, &output)) << output;
}

TEST_F(SignatureTest, SignScriptRefusesBadArguments)
{
    std::string output;
    // Three arguments instead of the four the script takes.
    EXPECT_FALSE(RunProgram(SALDOMON_SOURCE_DIR "/scripts/sign-update", { s_publisher.key, s_publisher.cert, s_payloadPath },
                            &output));
    EXPECT_NE(output.find("usage"), std::string::npos) << output;
    const std::string out = s_dir->file("never-written");
    // A missing input must fail before any output file exists.
    EXPECT_FALSE(SignWithScript(s_publisher, s_dir->file("missing-input"), out, &output));
    EXPECT_NE(output.find("cannot read"), std::string::npos) << output;
    EXPECT_FALSE(Exists(out));
}

} // namespace
