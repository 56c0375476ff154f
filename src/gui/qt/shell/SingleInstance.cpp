/*
 * Decides whether this is the session's first start and lets later starts reach the first one. The
 * constructor picks the runtime folder and tries a non-blocking exclusive flock on the lock file.
 * Only when it gets the lock does it open the local socket. A later start finds the lock taken and
 * uses askFirstToShow to send one line and wait for the answer. On the first start's side,
 * onRequest answers each connection and runs the show handler, or marks the request pending until
 * setShowHandler supplies one.
 */
#include "gui/qt/shell/SingleInstance.h"

#include "platform/Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace gui::qt {

namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "shown";

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& runtimeFolder, QObject* parent) : QObject(parent)
{
    const QString folder = runtimeFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        : runtimeFolder;
    if (folder.isEmpty()) {
        platform::LogWarning("single instance: no runtime folder, a second start is not noticed");
        return;
    }
    m_lockPath = QDir(folder).filePath(name + QStringLiteral(".lock"));
    m_socketPath = QDir(folder).filePath(name + QStringLiteral(".socket"));

    // O_NOFOLLOW refuses a symbolic link at the lock path, and mode 0600 keeps a newly created
    // file private to the user. Only the lock on the file matters; its content is never read or
    // written.
    m_lockFd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        platform::LogWarning("single instance: " + utf8(m_lockPath) + ": " + std::strerror(errno));
        return;
    }
    // Held until the process ends, however it ends: the kernel releases it.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(m_lockFd);
        m_lockFd = -1;
        // Only EWOULDBLOCK means another process holds the lock. Any other failure is logged and
        // this start stays first.
        if (error == EWOULDBLOCK)
            m_first = false;
        else
            platform::LogWarning("single instance: " + utf8(m_lockPath) + ": " + std::strerror(error));
        return;
    }
    listen();
}

SingleInstance::~SingleInstance()
{
    // m_server is null when the lock was not taken, so only the first start closes a server.
    if (m_server)
        m_server->close(); // removes the socket file
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // UserAccessOption restricts the socket file to the user who created it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a program that crashed: the lock says nobody listens there.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        platform::LogWarning("single instance: " + utf8(m_socketPath) + ": " + utf8(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onRequest);
}

void SingleInstance::onRequest()
{
    // One newConnection signal can stand for several queued clients, so every pending connection
    // is taken here.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Each socket deletes itself once it disconnects, so the server keeps no list of clients.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto answer = [this, socket] {
            // A request may arrive in pieces, so answer waits for a whole line and runs again on
            // each readyRead.
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            if (request == kShowRequest) {
                socket->write(kShownAnswer + '\n');
                socket->flush();
                if (m_showHandler)
                    m_showHandler();
                else
                    m_showPending = true;
            }
            // Any complete line ends the connection once it is handled; an unknown request gets no
            // answer.
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, socket, answer);
        // Data that arrived with the connection raises no further readyRead, so the socket is
        // checked once right away.
        answer();
    }
}

void SingleInstance::setShowHandler(std::function<void()> handler)
{
    m_showHandler = std::move(handler);
    if (m_showPending && m_showHandler) {
        m_showPending = false;
        m_showHandler();
    }
}

bool SingleInstance::askFirstToShow(int timeoutMs)
{
    if (m_socketPath.isEmpty())
        return false;
    QElapsedTimer clock;
    clock.start();
    // The time left of the whole budget, never below zero; each wait below takes only what
    // remains. For timeoutMs 2000 with 1500 ms elapsed, that is 500.
    auto remaining = [&] { return int(std::max<qint64>(0, timeoutMs - clock.elapsed())); };
    while (remaining() > 0) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(remaining())) {
            socket.write(kShowRequest);
            socket.waitForBytesWritten(remaining());
            while (!socket.canReadLine() && remaining() > 0 && socket.waitForReadyRead(remaining())) {
            }
            // True only for the exact answer line. A closed connection or a timeout after
            // connecting gives false, with no retry.
            return socket.canReadLine() && socket.readLine().trimmed() == kShownAnswer;
        }
        // The first program takes its lock a moment before it listens.
        QThread::msleep(50);
    }
    return false;
}

} // namespace gui::qt
