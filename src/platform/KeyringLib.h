#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtPlugin>

#include <functional>

// QtKeychain (the desktop keyring through Secret Service) lives in a plugin, loaded when a
// keyring first answers on the session bus, so that a start that reads no secret never maps it.
class KeyringLib
{
public:
    // What a read found: the secret, no such entry, or a failure (locked and not unlocked, the
    // prompt cancelled, no service): a failure says nothing about what is stored.
    struct Answer {
        enum Kind { found, missing, failed } kind = failed;
        QByteArray data;
    };

    virtual ~KeyringLib() = default;
    // Starts reading the binary secret `key` of `service`; `done` gets the answer. The job runs on
    // the calling thread's event loop; `done` is called in `context`, and not once `context` is gone.
    virtual void read(const QString &service, const QString &key, QObject *context, std::function<void(Answer)> done)
        = 0;
    // Starts storing `data` as the binary secret `key` of `service`; `done` tells whether it was
    // stored, as for `read`.
    virtual void write(const QString &service, const QString &key, const QByteArray &data, QObject *context,
        std::function<void(bool)> done)
        = 0;

    // The library, its plugin loaded on first call; throws std::runtime_error when it cannot load.
    static KeyringLib &get();
};

#define ReaderKeyringLib_iid "com.brevan.reader.KeyringLib/2"
Q_DECLARE_INTERFACE(KeyringLib, ReaderKeyringLib_iid)
