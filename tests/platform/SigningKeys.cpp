/*
 * Builds test signing material by running external programs through QProcess. RunProgram is the
 * one place a child process starts here, and both MakeTestPublisher (openssl req) and
 * SignWithScript (the signing script from the source tree) go through it. SignatureTrailer lays
 * out the 12 bytes that close a signed file. ReadBytes and WriteBytes move whole files in and out
 * of byte arrays for tests that assemble or alter such files.
 */
#include "SigningKeys.h"

#include <QDir>
#include <QFile>
#include <QProcess>

bool RunProgram(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    // Merged channels put the program's error messages into the same stream as its output, so
    // *output holds both in the order they were written.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The program gets up to 30 s to start and 120 s to run; a failed start or a timeout leaves
    // finished false, and the output read below is only what arrived until then.
    const bool finished = process.waitForStarted(30000) && process.waitForFinished(120000);
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TestPublisher MakeTestPublisher(const QString& dir, const QString& name, int serial)
{
    const QString key = QDir(dir).filePath(name + QStringLiteral(".key"));
    const QString cert = QDir(dir).filePath(name + QStringLiteral(".pem"));
    const bool made = RunProgram(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"),
          QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-keyout"), key,
          QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("30"),
          QStringLiteral("-set_serial"), QString::number(serial), QStringLiteral("-subj"),
          QStringLiteral("/O=Tivanet/CN=Saldomon Test Publisher") });
    // On failure both paths stay empty, so a caller can test cert.empty().
    if (!made)
        return {};
    return { key, cert };
}

bool SignWithScript(const TestPublisher& publisher, const QString& in, const QString& out, QString* output)
{
    return RunProgram(QStringLiteral(SALDOMON_SOURCE_DIR "/scripts/sign-update"),
                      { publisher.key, publisher.cert, in, out }, output);
}

QByteArray SignatureTrailer(quint32 signatureLength)
{
    QByteArray trailer;
    // A length of 300 (0x12C) gives the bytes 00 00 01 2C, followed by the 8 magic bytes, 12 bytes
    // in all.
    trailer.append(char(signatureLength >> 24));
    trailer.append(char(signatureLength >> 16));
    trailer.append(char(signatureLength >> 8));
    trailer.append(char(signatureLength));
    trailer.append("SALDSIG1");
    return trailer;
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written; an existing file is cut to zero
    // length first.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
