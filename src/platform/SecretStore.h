#pragma once

#include "platform/KeyringLib.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

// Protects secrets at rest (passwords, API keys). Values are sealed with AES-256-GCM under one
// per-user key. The sealed text form is "enc1:" + base64(nonce | ciphertext | tag). Secrets are
// never logged.
//
// The key file ("secret.key", 0600 in the support folder) says where the key is: either the key
// itself (file form) or "keyring:" and the key's fingerprint (keyring form: the key is in the
// desktop keyring). Every session follows that file, so sessions with and without a keyring use
// the same key; a key is made only when neither place holds one (the file is missing and the
// keyring answered that it has no entry). A keyring that fails or does not answer in time leaves
// the secrets sealed: nothing is written, its late answer is taken when it comes, and the next
// need asks again. The key moves between the two forms only through moveKeyTo().
class SecretStore
{
public:
    // The key cannot be reached now (the keyring is locked, refused or gone); the text says why.
    struct Locked : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    enum class Notice {
        locked, // the key is in the keyring and it did not give it: secrets stay sealed
        unlocked, // the keyring gave the key after all
    };

    // Keeps a new key in the keyring when one answers on the session bus, else in `keyFile`
    // (empty: "secret.key" in the support folder). Without `useKeyring` only the file is used.
    explicit SecretStore(QString keyFile = {}, bool useKeyring = true);
    // The same with `keyring` as the keyring (null: none).
    SecretStore(QString keyFile, KeyringLib *keyring);
    ~SecretStore();
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;

    // The store of the current application context.
    static SecretStore &instance();

    // The sealed text form of `plain`; throws Locked when the key cannot be reached.
    QString protect(const QString &plain);
    // The plain text of a sealed value; a value that is not sealed is returned unchanged;
    // none when a sealed value cannot be opened (another user's key, damaged text, the key out
    // of reach).
    std::optional<QString> unprotect(const QString &stored);
    static bool isProtected(const QString &stored);

    // Where the key is kept: "keyring", "file", or "locked" while the keyring withholds it.
    QString backend();

    enum class Form { file, keyring };
    // Moves the key to the keyring or into the key file; the error text, empty once done. The key
    // file changes only after the keyring confirmed the key, so a failed move loses nothing.
    QString moveKeyTo(Form form);

    // Told (on any thread) when the key becomes unreachable or reachable again.
    void setNoticeHandler(std::function<void(Notice)> handler);

    // How long a need of the key waits for the keyring's answer (tests shorten it).
    void setKeyringWait(std::chrono::milliseconds wait) { m_wait = wait; }

private:
    class Keyring;
    struct Stored;

    QByteArray key();
    QByteArray keyLocked(std::unique_lock<std::mutex> &lock);
    KeyringLib *keyring();
    void useKeyringKey(const QByteArray &key);
    // The keyring's answer to a read, none when it did not come within the wait.
    std::optional<KeyringLib::Answer> askKeyring(std::unique_lock<std::mutex> &lock);
    void takeAnswer(quint64 ask, KeyringLib::Answer answer);
    bool writeKeyring(std::unique_lock<std::mutex> &lock, const QByteArray &key);
    QString keyFilePath() const;
    Stored readKeyFile() const;
    QString writeKeyFile(const QByteArray &content) const;
    void notice(Notice n);

    std::mutex m_mutex;
    std::condition_variable m_answered;
    QByteArray m_key;
    QString m_backend;
    QString m_keyFile;
    bool m_forceFile = false;
    KeyringLib *m_keyring = nullptr;
    bool m_keyringChosen = false;
    std::unique_ptr<Keyring> m_worker;
    std::chrono::milliseconds m_wait { 5000 };
    // The keyring read under way (0: none), its answer not yet taken, and the fingerprint of
    // the key the key file names.
    quint64 m_asking = 0;
    quint64 m_asks = 0;
    std::optional<KeyringLib::Answer> m_answer;
    QByteArray m_wanted;
    bool m_lockedShown = false;
    std::function<void(Notice)> m_notice;
};
