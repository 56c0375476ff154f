/*
 * Creates test keys, certificates and signed update files by running openssl and the signing
 * script as child processes. RunProgram forks and execs without a shell and collects stdout and
 * stderr through one pipe; MakeTestPublisher, SignWithScript and SignWithDigest all go through it.
 * SignWithDigest builds the signed layout by hand: program bytes, then a detached DER signature,
 * then SignatureTrailer's 12 bytes. This lets tests choose the digest.
 */
#include "SigningKeys.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* output)
{
    int pipeEnds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the executed program; the dup2 calls below
    // give the child copies without that flag as its stdout and stderr.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        // argv points into the caller's strings, which stay alive until the exec. If the exec
        // fails, the child leaves with _exit(127), which skips the parent's exit handlers and
        // buffered output, and the status check at the end turns that 127 into false.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The write end is already closed on both paths; with no copy left in the parent, read returns
    // 0 once the child and anything it started have closed theirs.
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return false;
    }
    std::string collected;
    char buffer[4096];
    // Reads until end of file and retries reads that a signal cut short; any other error stops
    // reading and keeps what was collected.
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0)
            collected.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // Waiting reaps the child so no zombie remains, and the wait is retried when a signal
    // interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output)
        *output = collected;
    // True only for a normal exit with status 0; death by a signal or a failed exec counts as
    // failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TestPublisher MakeTestPublisher(const std::string& dir, const std::string& name, int serial,
                                const std::string& keyType)
{
    const std::string key = dir + "/" + name + ".key";
    const std::string cert = dir + "/" + name + ".pem";
    std::vector<std::string> arguments { "req", "-x509", "-nodes" };
    // Any keyType other than "rsa" gives the P-256 EC key.
    if (keyType == "rsa")
        arguments.insert(arguments.end(), { "-newkey", "rsa:2048" });
    else
        arguments.insert(arguments.end(), { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" });
    arguments.insert(arguments.end(), { "-keyout", key, "-out", cert, "-days", "30", "-set_serial",
                                        std::to_string(serial), "-subj", "/O=Tivanet/CN=Saldomon Test Publisher" });
    const bool made = RunProgram("openssl", arguments);
    if (!made)
        return {};
    return { key, cert };
}

bool SignWithScript(const TestPublisher& publisher, const std::string& in, const std::string& out, std::string* output)
{
    return RunProgram(SALDOMON_SOURCE_DIR "/scripts/sign-update", { publisher.key, publisher.cert, in, out }, output);
}

bool SignWithDigest(const TestPublisher& publisher, const std::string& digest, const std::string& in,
                    const std::string& out, std::string* output)
{
    const std::string der = out + ".der";
    // -binary signs the bytes exactly as they are, -noattr and -nocerts leave out signed
    // attributes and the certificate, and without -nodetach the DER holds only the signature, not
    // the program.
    if (!RunProgram("openssl", { "cms", "-sign", "-binary", "-noattr", "-md", digest, "-nocerts", "-in", in,
                                 "-signer", publisher.cert, "-inkey", publisher.key, "-outform", "DER", "-out", der },
                    output))
        return false;
    // Reads a whole file into *bytes; the result is false when the file could not be opened.
    const auto contentOf = [](const std::string& path, std::string* bytes) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream all;
        all << file.rdbuf();
        *bytes = all.str();
        return static_cast<bool>(file);
    };
    std::string program, signature;
    if (!contentOf(in, &program) || !contentOf(der, &signature))
        return false;
    std::ofstream signedFile(out, std::ios::binary | std::ios::trunc);
    // The program, then the signature, then its length and the magic text, in the order
    // scripts/sign-update uses.
    signedFile << program << signature << SignatureTrailer(static_cast<std::uint32_t>(signature.size()));
    // Flushing before the check reports a failed write here instead of losing it in the
    // destructor.
    return static_cast<bool>(signedFile.flush());
}

// Same bytes as the Qt version: a length of 300 gives 00 00 01 2C before the magic text.
std::string SignatureTrailer(std::uint32_t signatureLength)
{
    std::string trailer;
    trailer += char(signatureLength >> 24);
    trailer += char(signatureLength >> 16);
    trailer += char(signatureLength >> 8);
    trailer += char(signatureLength);
    trailer += "SALDSIG1";
    return trailer;
}
