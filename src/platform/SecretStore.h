#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>

// Protects secrets at rest (passwords, API keys). Values are sealed with AES-256-GCM under a
// per-user key; the key lives in the desktop keyring (Secret Service) when one answers on the
// session bus, else in a 0600 file of the support folder. The sealed text form is
// "enc1:" + base64(nonce | ciphertext | tag). Secrets are never logged.
class SecretStore
{
public:
    // Keeps the key in the keyring when one answers, else in `keyFile` (empty: "secret.key"
    // in the support folder). Without `useKeyring` only the file is used (tests).
    explicit SecretStore(QString keyFile = {}, bool useKeyring = true);

    // The store of the current application context.
    static SecretStore &instance();

    // The sealed text form of `plain`.
    QString protect(const QString &plain);
    // The plain text of a sealed value; a value that is not sealed is returned unchanged;
    // none when a sealed value cannot be opened (another user's key, damaged text).
    std::optional<QString> unprotect(const QString &stored);
    static bool isProtected(const QString &stored);

    // Where the key is kept: "keyring" or "file".
    QString backend();

private:
    QByteArray key();
    QByteArray loadFromKeyring(bool &available);
    QByteArray loadFromFile();

    std::mutex m_mutex;
    QByteArray m_key;
    QString m_backend;
    QString m_keyFile;
    bool m_forceFile = false;
};
