#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>

QString SourcePath(const QString& relative)
{
    return QDir(QStringLiteral(SALDOMON_SOURCE_DIR)).filePath(relative);
}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const QString& program, const QStringList& arguments, int timeoutMs)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setReadChannel(QProcess::StandardOutput);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
            m_output += line + QLatin1Char('\n');
            if (line.startsWith(QLatin1String("READY "))) {
                m_port = line.mid(6).toInt();
                return m_port > 0;
            }
        }
        if (m_process->state() != QProcess::Running)
            break;
        m_process->waitForReadyRead(100);
    }
    m_output += QString::fromUtf8(m_process->readAllStandardError());
    return false;
}

void ServerProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

QStringList ServerProcess::outputLines()
{
    QStringList lines;
    if (!m_process)
        return lines;
    m_process->waitForReadyRead(50);
    m_pending += QString::fromUtf8(m_process->readAllStandardOutput());
    const int cut = m_pending.lastIndexOf(QLatin1Char('\n'));
    if (cut < 0)
        return lines;
    lines = m_pending.left(cut).split(QLatin1Char('\n'));
    m_pending = m_pending.mid(cut + 1);
    m_output += lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return lines;
}
