/*
 * Adapts QtKeychain's asynchronous jobs to the PasswordKeyring interface. Each of read, write and
 * remove first checks for a session bus; without one it reports Unavailable through a zero-delay
 * timer, so the callback still arrives later and never inside the call. Otherwise it starts a
 * self-deleting job with the plain-text fallback off. The job's finished handler maps the
 * QtKeychain error to a Status through statusOf and calls done only while the context object still
 * exists.
 */
#include "mainframe/PasswordKeyring.h"

#include <qt6keychain/keychain.h>

#include <QPointer>
#include <QTimer>

namespace {

// User refusal and a failed delete count as Failed for this one operation only; access denied, no
// backend, not implemented and any other error fall through to Unavailable.
PasswordKeyring::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return PasswordKeyring::Status::Ok;
    case QKeychain::EntryNotFound: return PasswordKeyring::Status::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry: return PasswordKeyring::Status::Failed;
    case QKeychain::AccessDenied:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: break;
    }
    return PasswordKeyring::Status::Unavailable;
}

// Runs `call` on the main thread after the current event, unless context is gone.
void later(QObject* context, std::function<void()> call)
{
    // A null context means the callback never runs, matching the rule that done runs only while
    // its context is alive.
    if (!context)
        return;
    // With context as the timer's receiver, Qt drops the call if context is destroyed before the
    // zero-delay timer fires.
    QTimer::singleShot(0, context, std::move(call));
}

}  // namespace

DesktopKeyring::DesktopKeyring(QString service) : m_service(std::move(service)) {}

bool DesktopKeyring::mayBeAvailable() const
{
    // Only the variable's presence is checked; a set but dead bus still passes, and the job then
    // reports the error.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

void DesktopKeyring::read(const QString& key, QObject* context, ReadDone done)
{
    if (!mayBeAvailable()) {
        later(context, [done] { done(Status::Unavailable, {}); });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    // The job deletes itself after emitting finished, so nothing here keeps or frees it.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    // The QPointer turns null when context is destroyed, so a job finishing after the dialog has
    // gone calls nothing.
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, [guard, done](QKeychain::Job* j) {
        if (!guard)
            return;
        const Status s = statusOf(j->error());
        // The secret is passed only on Ok; NotFound and every error give an empty string.
        done(s, s == Status::Ok ? static_cast<QKeychain::ReadPasswordJob*>(j)->textData() : QString());
    });
    job->start();
}

void DesktopKeyring::write(const QString& key, const QString& secret, QObject* context, Done done)
{
    if (!mayBeAvailable()) {
        later(context, [done] { done(Status::Unavailable); });
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, [guard, done](QKeychain::Job* j) {
        if (guard)
            done(statusOf(j->error()));
    });
    job->start();
}

void DesktopKeyring::remove(const QString& key, QObject* context, Done done)
{
    if (!mayBeAvailable()) {
        later(context, [done] { done(Status::Unavailable); });
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, [guard, done](QKeychain::Job* j) {
        if (guard)
            done(statusOf(j->error()));
    });
    job->start();
}
