#pragma once
// Helpers shared by the tests.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// A path inside the source tree.
QString SourcePath(const QString& relative);

// A helper server run as a child process (a Python script of the project). It must print
// one line "READY <port>" on standard output once it listens; everything else it prints is
// kept for diagnostics. The process is killed when the object goes away.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program with arguments and waits up to timeoutMs for "READY <port>".
    bool start(const QString& program, const QStringList& arguments, int timeoutMs = 20000);
    void stop();
    int port() const { return m_port; }
    // Lines the server printed after READY (request logs and the like).
    QStringList outputLines();
    QString diagnostics() const { return m_output; }

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_output;
    QString m_pending;
};
