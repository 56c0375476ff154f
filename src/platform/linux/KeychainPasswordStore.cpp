#include "platform/linux/KeychainPasswordStore.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <string>

namespace {

// Runs the job and waits for it in a local event loop, at most timeoutMs. True when it
// finished in time. A job that did not finish is left to delete itself once it does:
// deleting a running job would cut off the reply it still waits for.
bool runJob(QKeychain::Job* job, int timeoutMs)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);

    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished)
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    return finished;
}

// Jobs hang under the application object, so that one still running when the program
// ends goes with it.
QObject* jobParent()
{
    return QCoreApplication::instance();
}

template <typename Job>
struct JobOwner {
    Job* job;
    bool done = false;
    ~JobOwner()
    {
        if (done)
            delete job;
    }
};

// Why a call failed; the job's error text names the store's complaint, never the password.
void logFailure(const char* what, const QKeychain::Job& job, bool done, int timeoutMs)
{
    if (!done)
        platform::LogWarning(std::string("password store: ") + what + ": no answer within "
                             + std::to_string(timeoutMs) + " ms");
    else
        platform::LogWarning(std::string("password store: ") + what + ": " + job.errorString().toStdString());
}

} // namespace

KeychainPasswordStore::KeychainPasswordStore(std::u16string service, std::u16string key, int timeoutMs)
    : m_service(QString::fromStdU16String(service))
    , m_key(QString::fromStdU16String(key))
    , m_timeoutMs(timeoutMs)
{
}

std::optional<std::u16string> KeychainPasswordStore::read()
{
    JobOwner<QKeychain::ReadPasswordJob> owner{new QKeychain::ReadPasswordJob(m_service, jobParent())};
    owner.job->setKey(m_key);
    owner.done = runJob(owner.job, m_timeoutMs);
    if (owner.done && owner.job->error() == QKeychain::NoError)
        return owner.job->textData().toStdU16String();
    if (!owner.done || owner.job->error() != QKeychain::EntryNotFound) // nothing stored is no failure
        logFailure("read", *owner.job, owner.done, m_timeoutMs);
    return std::nullopt;
}

bool KeychainPasswordStore::write(const std::u16string& password)
{
    JobOwner<QKeychain::WritePasswordJob> owner{new QKeychain::WritePasswordJob(m_service, jobParent())};
    owner.job->setKey(m_key);
    owner.job->setTextData(QString::fromStdU16String(password));
    owner.done = runJob(owner.job, m_timeoutMs);
    if (owner.done && owner.job->error() == QKeychain::NoError)
        return true;
    logFailure("write", *owner.job, owner.done, m_timeoutMs);
    return false;
}

bool KeychainPasswordStore::remove()
{
    JobOwner<QKeychain::DeletePasswordJob> owner{new QKeychain::DeletePasswordJob(m_service, jobParent())};
    owner.job->setKey(m_key);
    owner.done = runJob(owner.job, m_timeoutMs);
    if (owner.done && (owner.job->error() == QKeychain::NoError || owner.job->error() == QKeychain::EntryNotFound))
        return true;
    logFailure("remove", *owner.job, owner.done, m_timeoutMs);
    return false;
}
