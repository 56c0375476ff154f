#include "settings/PasswordStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// Runs the job and waits for it in a local event loop, at most timeoutMs. True when it
// finished in time. A job that did not finish is left to delete itself once it does:
// deleting a running job would cut off the reply it still waits for.
bool RunJob(QKeychain::Job* job, int timeoutMs)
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
QObject* JobParent()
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

} // namespace

KeychainPasswordStore::KeychainPasswordStore(QString service, QString key, int timeoutMs)
    : m_service(std::move(service))
    , m_key(std::move(key))
    , m_timeoutMs(timeoutMs)
{
}

std::optional<QString> KeychainPasswordStore::read()
{
    JobOwner<QKeychain::ReadPasswordJob> owner{new QKeychain::ReadPasswordJob(m_service, JobParent())};
    owner.job->setKey(m_key);
    owner.done = RunJob(owner.job, m_timeoutMs);
    if (!owner.done || owner.job->error() != QKeychain::NoError)
        return std::nullopt; // EntryNotFound included: nothing stored
    return owner.job->textData();
}

bool KeychainPasswordStore::write(const QString& password)
{
    JobOwner<QKeychain::WritePasswordJob> owner{new QKeychain::WritePasswordJob(m_service, JobParent())};
    owner.job->setKey(m_key);
    owner.job->setTextData(password);
    owner.done = RunJob(owner.job, m_timeoutMs);
    return owner.done && owner.job->error() == QKeychain::NoError;
}

bool KeychainPasswordStore::remove()
{
    JobOwner<QKeychain::DeletePasswordJob> owner{new QKeychain::DeletePasswordJob(m_service, JobParent())};
    owner.job->setKey(m_key);
    owner.done = RunJob(owner.job, m_timeoutMs);
    if (!owner.done)
        return false;
    const QKeychain::Error error = owner.job->error();
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
