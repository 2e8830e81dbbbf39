#include "credential_store.h"

#include <QEventLoop>
#include <QTimer>
#include <qt5keychain/keychain.h>

namespace {

const QString SERVICE = QStringLiteral("Peerloom");
const QString SINGLE_ENTRY = QStringLiteral("router-password");

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    QString text; // what a read job found
};

// The job's answer, taken when it has finished.
Outcome finished_outcome(QKeychain::Job *done)
{
    Outcome outcome;
    outcome.finished = true;
    outcome.error = done->error();
    outcome.error_text = done->errorString();
    if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(done))
        outcome.text = reader->textData();
    return outcome;
}

// Starts `job` on `entry`; it deletes itself once finished.
void start(QKeychain::Job *job, const QString &entry)
{
    job->setKey(entry);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
}

CredentialRead read_result(const Outcome &outcome)
{
    if (outcome.error == QKeychain::NoError)
        return {true, outcome.text, QString()};
    if (outcome.error == QKeychain::EntryNotFound)
        return {true, std::nullopt, QString()};
    return {false, std::nullopt, outcome.error_text};
}

// Runs `job` until it finishes or the guard expires. The job has no parent and
// deletes itself when it finishes (autoDelete); an abandoned job may still be
// waiting inside the store's library, which keeps a pointer to it, so it is
// neither deleted nor touched again: its finished signal was connected through
// the local loop, and that connection dies with the loop.
Outcome run(QKeychain::Job *job, const QString &entry, int guard_ms)
{
    Outcome outcome;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job *done) {
        outcome = finished_outcome(done);
        loop.quit();
    });
    start(job, entry);
    guard.start(guard_ms);
    // User input waits: a click must not start another handler in the middle of this one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome.finished) {
        outcome.error = QKeychain::OtherError;
        outcome.error_text =
            QStringLiteral("the credential store did not answer within %1 ms").arg(guard_ms);
    }
    return outcome;
}

} // namespace

CredentialStore::CredentialStore(int guard_ms) : entry(SINGLE_ENTRY), guard_ms(guard_ms) {}

CredentialStore::CredentialStore(const QString &entry, int guard_ms) : entry(entry), guard_ms(guard_ms) {}

CredentialRead CredentialStore::read() const
{
    return read_result(run(new QKeychain::ReadPasswordJob(SERVICE), entry, guard_ms));
}

void CredentialStore::read_later(QObject *context,
                                 std::function<void(const CredentialRead &)> done) const
{
    auto *job = new QKeychain::ReadPasswordJob(SERVICE);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        done(read_result(finished_outcome(finished)));
    });
    start(job, entry);
}

CredentialResult CredentialStore::write(const QString &password) const
{
    auto *job = new QKeychain::WritePasswordJob(SERVICE);
    job->setTextData(password);
    const Outcome outcome = run(job, entry, guard_ms);
    if (outcome.error == QKeychain::NoError)
        return {true, QString()};
    return {false, outcome.error_text};
}

CredentialResult CredentialStore::remove() const
{
    const Outcome outcome = run(new QKeychain::DeletePasswordJob(SERVICE), entry, guard_ms);
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
        return {true, QString()};
    return {false, outcome.error_text};
}
