/*
 * Gives the program access to the desktop keyring through QtKeychain, built as a Qt plugin that
 * implements KeyringLib. Each call starts a job and returns at once; the result reaches `done`
 * later, from the job's finished signal.
 */
#include "platform/KeyringLib.h"

#include <QObject>

#include <qt6keychain/keychain.h>

namespace {

class KeyringPlugin : public QObject, public KeyringLib
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReaderKeyringLib_iid)
    Q_INTERFACES(KeyringLib)
public:
    void read(const QString &service, const QString &key, QObject *context, std::function<void(Answer)> done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        // `context` bounds the callback's life: if it is destroyed first, the connection goes with
        // it and `done` is not called.
        QObject::connect(job, &QKeychain::Job::finished, context, [job, done = std::move(done)] {
            switch (job->error()) {
            case QKeychain::NoError:
                done(Answer { Answer::found, job->binaryData() });
                break;
            // Kept apart from failure because SecretStore makes a new key only when the keyring
            // answers that it has no entry.
            case QKeychain::EntryNotFound:
                done(Answer { Answer::missing, {} });
                break;
            default:
                done(Answer { Answer::failed, {} });
            }
        });
        job->start();
    }

    void write(const QString &service, const QString &key, const QByteArray &data, QObject *context,
        std::function<void(bool)> done) override
    {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setAutoDelete(true);
        job->setKey(key);
        job->setBinaryData(data);
        QObject::connect(job, &QKeychain::Job::finished, context,
            [job, done = std::move(done)] { done(job->error() == QKeychain::NoError); });
        job->start();
    }
};

} // namespace

#include "KeyringPlugin.moc"
