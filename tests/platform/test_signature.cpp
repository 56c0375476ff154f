// The signature check of downloaded executables, against files signed at test time with
// a test publisher's key (scripts/sign-update and the openssl command line).

#include "SigningKeys.h"
#include "platform/Signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Turns a Qt path into the local 8-bit file-name encoding that the platform functions take as
// std::string.
std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// All tests share one temporary folder, three key pairs, the payload and one good signature, made
// once in SetUpTestSuite and kept in static members. Each verifyBytes call overwrites the same
// candidate file.
class SignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        s_publisher = MakeTestPublisher(s_dir->path(), QStringLiteral("publisher"));
        s_impostor = MakeTestPublisher(s_dir->path(), QStringLiteral("impostor"));
        // The stranger is made with an extra argument; the refusal cases below rely on it having
        // another serial number than the publisher.
        s_stranger = MakeTestPublisher(s_dir->path(), QStringLiteral("stranger"), 4661);
        ASSERT_FALSE(s_publisher.cert.isEmpty());
        ASSERT_FALSE(s_impostor.cert.isEmpty());
        ASSERT_FALSE(s_stranger.cert.isEmpty());

        // Bytes a text-mode signer would mangle: CR LF, lone LF, NUL, high bytes.
        QByteArray program("\x7f" "ELF\x02\x01\x01", 7);
        // Because 7 and 256 share no factor, i * 7 % 256 reaches all 256 byte values within the
        // first 256 steps.
        for (int i = 0; i < 5000; ++i)
            program.append(char(i * 7 % 256));
        program.append("line\r\nnext\nend\0\xff", 18);
        s_payload = program;
        s_payloadPath = path(QStringLiteral("payload"));
        ASSERT_TRUE(WriteBytes(s_payloadPath, s_payload));

        // The signature alone, made the way the release script makes it.
        ASSERT_TRUE(cms(s_publisher, {}, path(QStringLiteral("good.der"))));
        // The good signature is kept in memory so tampering cases can build candidates without
        // running openssl again.
        s_signature = ReadBytes(path(QStringLiteral("good.der")));
        ASSERT_FALSE(s_signature.isEmpty());
    }

    static void TearDownTestSuite() { s_dir.reset(); }

    static QString path(const QString& name) { return QDir(s_dir->path()).filePath(name); }

    // openssl cms -sign of the payload; extra arguments replace or add options.
    static bool cms(const TestPublisher& signer, const QStringList& extra, const QString& out,
                    bool defaults = true)
    {
        QStringList args { QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"),
                           QStringLiteral("-md"), QStringLiteral("sha256"), QStringLiteral("-in"), s_payloadPath,
                           QStringLiteral("-signer"), signer.cert, QStringLiteral("-inkey"), signer.key,
                           QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), out };
        // With the defaults, the signature carries no signed attributes and no certificate. Cases
        // that pass false choose these options themselves through extra.
        if (defaults)
            args << QStringLiteral("-noattr") << QStringLiteral("-nocerts");
        // extra comes after the fixed options, so a second -signer and -inkey pair adds a second
        // signer.
        args << extra;
        QString output;
        // Failure output reaches the test log through EXPECT, and the result is still returned so
        // callers can ASSERT on it.
        const bool ok = RunProgram(QStringLiteral("openssl"), args, &output);
        EXPECT_TRUE(ok) << output.toStdString();
        return ok;
    }

    // The layout is program bytes, then the DER signature, then a trailer built from the
    // signature's exact byte count.
    static QByteArray assemble(const QByteArray& payload, const QByteArray& signature)
    {
        return payload + signature + SignatureTrailer(quint32(signature.size()));
    }

    // Verification reads from disk, so the bytes are written to the shared candidate file first
    // and the reason is passed through.
    bool verifyBytes(const QByteArray& bytes, const QString& certPath, std::string* reason = nullptr)
    {
        const QString file = path(QStringLiteral("candidate"));
        EXPECT_TRUE(WriteBytes(file, bytes));
        return platform::VerifyPublisherSignature(native(file), native(certPath), reason);
    }

    // static inline lets these suite-wide members be defined in the class, with no definition
    // outside it.
    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline TestPublisher s_publisher;
    static inline TestPublisher s_impostor;
    static inline TestPublisher s_stranger;
    static inline QByteArray s_payload;
    static inline QString s_payloadPath;
    static inline QByteArray s_signature;
};

TEST_F(SignatureTest, FileSignedByThePublisherIsAccepted)
{
    // The reason starts non-empty, so the test proves that success clears it.
    std::string reason = "untouched";
    EXPECT_TRUE(verifyBytes(assemble(s_payload, s_signature), s_publisher.cert, &reason));
    EXPECT_EQ(reason, "");
}

TEST_F(SignatureTest, SignWithScriptMakesTheSameLayout)
{
    const QString signedPath = path(QStringLiteral("script-signed"));
    QString output;
    ASSERT_TRUE(SignWithScript(s_publisher, s_payloadPath, signedPath, &output)) << output.toStdString();
    const QByteArray bytes = ReadBytes(signedPath);
    // The script's output must start with the exact payload and end with the SALDSIG1 text, and it
    // must verify only against the publisher's certificate.
    ASSERT_GT(bytes.size(), s_payload.size() + 12);
    EXPECT_EQ(bytes.left(s_payload.size()), s_payload);
    EXPECT_EQ(bytes.right(8), QByteArray("SALDSIG1"));
    EXPECT_TRUE(platform::VerifyPublisherSignature(native(signedPath), native(s_publisher.cert)));
    EXPECT_FALSE(platform::VerifyPublisherSignature(native(signedPath), native(s_impostor.cert)));
}

TEST_F(SignatureTest, SignedAttributesAreAcceptedToo)
{
    const QString der = path(QStringLiteral("attributes.der"));
    // With the defaults off, -noattr is not passed, so openssl adds signed attributes; -nocerts is
    // kept through extra.
    ASSERT_TRUE(cms(s_publisher, { QStringLiteral("-nocerts") }, der, false));
    EXPECT_TRUE(verifyBytes(assemble(s_payload, ReadBytes(der)), s_publisher.cert));
}

struct Tampering {
    const char* name;
    // Builds the candidate file from the payload and the publisher's good signature.
    std::function<QByteArray(const QByteArray& payload, const QByteArray& signature)> build;
};

// Takes a copy and toggles the lowest bit of one byte, leaving the caller's array as it was.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

QByteArray withSignature(const QByteArray& payload, const QByteArray& signature)
{
    return payload + signature + SignatureTrailer(quint32(signature.size()));
}

TEST_F(SignatureTest, TamperedFilesAreRefused)
{
    // Each builder changes one thing about a good file: the program bytes, the signature, the
    // announced length, the magic, or what follows the trailer. Every one must be refused with a
    // reason.
    const Tampering cases[] = {
        { "unsigned", [](auto& p, auto&) { return p; } },
        { "empty file", [](auto&, auto&) { return QByteArray(); } },
        { "trailer alone", [](auto&, auto&) { return SignatureTrailer(0); } },
        { "one program byte flipped", [](auto& p, auto& s) { return withSignature(flipped(p, 100), s); } },
        { "first program byte flipped", [](auto& p, auto& s) { return withSignature(flipped(p, 0), s); } },
        { "last program byte flipped", [](auto& p, auto& s) { return withSignature(flipped(p, p.size() - 1), s); } },
        { "program byte appended", [](auto& p, auto& s) { return withSignature(p + "x", s); } },
        { "program byte dropped", [](auto& p, auto& s) { return withSignature(p.left(p.size() - 1), s); } },
        { "signature byte flipped", [](auto& p, auto& s) { return withSignature(p, flipped(s, s.size() - 5)); } },
        { "signature truncated", [](auto& p, auto& s) { return withSignature(p, s.left(s.size() - 1)); } },
        { "signature cut, length kept",
          [](auto& p, auto& s) { return p + s.left(s.size() - 10) + SignatureTrailer(quint32(s.size())); } },
        { "byte hidden inside the announced length", [](auto& p, auto& s) { return withSignature(p, s + QByteArray(1, '\0')); } },
        { "length zero", [](auto& p, auto& s) { return p + s + SignatureTrailer(0); } },
        { "length beyond the file", [](auto& p, auto& s) { return p + s + SignatureTrailer(quint32(p.size() + s.size() + 1)); } },
        { "length huge", [](auto& p, auto& s) { return p + s + SignatureTrailer(0xffffffffu); } },
        { "wrong magic",
          [](auto& p, auto& s) { QByteArray b = withSignature(p, s); b[b.size() - 1] = '2'; return b; } },
        { "byte after the trailer", [](auto& p, auto& s) { return withSignature(p, s) + "\n"; } },
        { "signature of other bytes", [](auto& p, auto& s) { return withSignature(p + p, s); } },
        { "signature twice", [](auto& p, auto& s) { return withSignature(withSignature(p, s), s); } },
    };
    for (const auto& c : cases) {
        std::string reason;
        // The case name is printed with any failure, so the failing builder can be told apart
        // within the single loop.
        EXPECT_FALSE(verifyBytes(c.build(s_payload, s_signature), s_publisher.cert, &reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

TEST_F(SignatureTest, SignaturesNotMadeByThePublisherAloneAreRefused)
{
    struct Case {
        const char* name;
        const TestPublisher* signer;
        QStringList extra;
        bool defaults;
    };
    // In each case the candidate is checked against the publisher's certificate, so only a
    // signature by the publisher's key alone, detached, may pass.
    const Case cases[] = {
        // Same subject and serial number as the publisher, another key.
        { "other key, same subject", &s_impostor, {}, true },
        // The impostor's certificate travels inside: it must not be used to find the signer.
        { "other key with its certificate inside", &s_impostor, { QStringLiteral("-noattr") }, false },
        // Same subject, another serial number, its certificate inside: only the pinned
        // certificate may name the signer.
        { "other key and serial with its certificate inside", &s_stranger, { QStringLiteral("-noattr") }, false },
        // Publisher and impostor both sign.
        { "second signer", &s_publisher,
          { QStringLiteral("-signer"), s_impostor.cert, QStringLiteral("-inkey"), s_impostor.key }, true },
        // The program bytes inside the signature instead of beside it.
        { "not detached", &s_publisher, { QStringLiteral("-nodetach") }, true },
    };
    // The index gives each case its own DER file, so no case reads another case's output.
    int index = 0;
    for (const auto& c : cases) {
        const QString der = path(QStringLiteral("case%1.der").arg(index++));
        ASSERT_TRUE(cms(*c.signer, c.extra, der, c.defaults)) << c.name;
        std::string reason;
        EXPECT_FALSE(verifyBytes(assemble(s_payload, ReadBytes(der)), s_publisher.cert, &reason)) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

TEST_F(SignatureTest, WithoutAUsablePublisherCertificateNothingIsAccepted)
{
    const QString notPem = path(QStringLiteral("not-a-certificate.pem"));
    ASSERT_TRUE(WriteBytes(notPem, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
    const QString keyOnly = s_publisher.key;
    // The cases are an empty path, a missing file, a PEM frame with an invalid body, a private key
    // in place of a certificate, and a folder.
    const QString cases[] = { QString(), path(QStringLiteral("missing.pem")), notPem, keyOnly, s_dir->path() };
    const QByteArray good = assemble(s_payload, s_signature);
    for (const QString& cert : cases) {
        std::string reason;
        EXPECT_FALSE(verifyBytes(good, cert, &reason)) << cert.toStdString();
        EXPECT_FALSE(reason.empty()) << cert.toStdString();
    }
    // An empty certificate path gets this fixed reason text, not only some non-empty reason.
    std::string reason;
    EXPECT_FALSE(verifyBytes(good, QString(), &reason));
    EXPECT_EQ(reason, "no publisher certificate configured");
}

TEST_F(SignatureTest, MissingFileIsRefused)
{
    std::string reason;
    // A candidate that does not exist must fail with a reason rather than pass unchecked.
    EXPECT_FALSE(platform::VerifyPublisherSignature(native(path(QStringLiteral("nowhere"))),
                                                    native(s_publisher.cert), &reason));
    EXPECT_FALSE(reason.empty());
}

// The install keeps the signature on the executable: the loader must not mind.
TEST_F(SignatureTest, SignedProgramStillRuns)
{
    // The signed copy keeps the signature after the program bytes, and it must still verify, stay
    // executable and run with success.
    const QString program = path(QStringLiteral("true-program"));
    const QString signedProgram = path(QStringLiteral("true-signed"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    QString output;
    ASSERT_TRUE(SignWithScript(s_publisher, program, signedProgram, &output)) << output.toStdString();
    EXPECT_TRUE(QFileInfo(signedProgram).isExecutable());
    EXPECT_TRUE(platform::VerifyPublisherSignature(native(signedProgram), native(s_publisher.cert)));
    EXPECT_TRUE(RunProgram(signedProgram, {}, &output)) << output.toStdString();
}

TEST_F(SignatureTest, SignScriptRefusesBadArguments)
{
    QString output;
    // Three arguments with no output path must fail and print usage text.
    EXPECT_FALSE(RunProgram(QStringLiteral(SALDOMON_SOURCE_DIR "/scripts/sign-update"),
                            { s_publisher.key, s_publisher.cert, s_payloadPath }, &output));
    EXPECT_TRUE(output.contains(QStringLiteral("usage"))) << output.toStdString();
    const QString out = path(QStringLiteral("never-written"));
    // A missing input must fail with "cannot read" and must not create the output file.
    EXPECT_FALSE(SignWithScript(s_publisher, path(QStringLiteral("missing-input")), out, &output));
    EXPECT_TRUE(output.contains(QStringLiteral("cannot read"))) << output.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
