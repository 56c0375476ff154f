#pragma once
// Test publishers and signed update files, made with the openssl command line and
// scripts/sign-update at test time.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TestPublisher {
    QString key;  // PEM private key
    QString cert; // PEM self-signed certificate
};

// Runs a program to its end; true when it exited with status 0. Output and errors go to
// *output when given.
bool RunProgram(const QString& program, const QStringList& arguments, QString* output = nullptr);

// A fresh key and certificate "<dir>/<name>.key" and "<dir>/<name>.pem". Every test
// publisher has the same subject and, unless told otherwise, the same serial number, so
// only the key tells them apart. Empty paths when openssl failed.
TestPublisher MakeTestPublisher(const QString& dir, const QString& name, int serial = 4660);

// Signs in into out with scripts/sign-update.
bool SignWithScript(const TestPublisher& publisher, const QString& in, const QString& out,
                    QString* output = nullptr);

// The trailer that follows the signature: its length, big-endian, and the magic text.
QByteArray SignatureTrailer(quint32 signatureLength);

QByteArray ReadBytes(const QString& path);
bool WriteBytes(const QString& path, const QByteArray& bytes);
