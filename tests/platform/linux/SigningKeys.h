#pragma once
// Test publishers and signed update files, made with the openssl command line and
// scripts/sign-update at test time.

#include <cstdint>
#include <string>
#include <vector>

struct TestPublisher {
    std::string key;  // PEM private key
    std::string cert; // PEM self-signed certificate
};

// Runs a program (found on PATH) to its end, without a shell; true when it exited with
// status 0. Its output and errors, merged, go to *output when given.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                std::string* output = nullptr);

// A fresh key and certificate "<dir>/<name>.key" and "<dir>/<name>.pem". Every test
// publisher has the same subject and, unless told otherwise, the same serial number, so
// only the key tells them apart. keyType: "ec" (P-256) or "rsa" (2048 bits). Empty paths
// when openssl failed.
TestPublisher MakeTestPublisher(const std::string& dir, const std::string& name, int serial = 4660,
                                const std::string& keyType = "ec");

// Signs in into out with scripts/sign-update.
bool SignWithScript(const TestPublisher& publisher, const std::string& in, const std::string& out,
                    std::string* output = nullptr);

// The same layout as scripts/sign-update, with the signature's digest of the caller's
// choice ("sha1", "md5", "sha512" ...), as an old or careless signer would make it; the
// signature goes to out + ".der" on the way.
bool SignWithDigest(const TestPublisher& publisher, const std::string& digest, const std::string& in,
                    const std::string& out, std::string* output = nullptr);

// The trailer that follows the signature: its length, big-endian, and the magic text.
std::string SignatureTrailer(std::uint32_t signatureLength);
