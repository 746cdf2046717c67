/*
 * Seals texts with AES-256-GCM under one 32-byte key and opens them again. Both directions get the
 * key through keyLocked, which looks in memory, then in the key file, then in the desktop keyring,
 * and makes a first key when it finds none recorded. The file holds either the key or a mark with
 * the fingerprint of the one in the keyring. Keyring jobs run on a worker thread and deliver under
 * m_mutex, waking the caller through m_answered; a read that outlasts the wait makes the caller
 * throw Locked, and its late answer is kept for the next ask.
 */
#include "platform/SecretStore.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "platform/KeyringLib.h"

#include "core/PluginLoad.h"

#include "fs/FsEntities.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>

#include <nettle/gcm.h>
#include <nettle/memops.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>

namespace {
Q_LOGGING_CATEGORY(lcSecret, "com.brevan.reader.secret")

const char *kPrefix = "enc1:";
const QString kService = QStringLiteral("com.brevan.reader");
const QString kKeyName = QStringLiteral("database-secret-key");
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype done = 0; done < n;) {
        const ssize_t got = getrandom(b.data() + done, size_t(n - done), 0);
        // An interrupted call adds nothing and is tried again; a short result, say 20 of 32 bytes,
        // goes on at offset 20.
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("no random bytes available");
        done += std::max<ssize_t>(got, 0);
    }
    return b;
}

// The first 8 bytes of the hash as 16 hex digits, the length readKeyFile checks for; it identifies
// the key without writing the key to the file.
QByteArray fingerprint(const QByteArray &key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(8).toHex();
}

// The colon is not in the Base64 alphabet, so a key written as Base64 cannot be mistaken for this
// mark.
const QByteArray kKeyringMark = "keyring:";

struct PluginError : std::runtime_error {
    explicit PluginError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};
} // namespace

KeyringLib &KeyringLib::get()
{
    // A throw leaves the static uninitialised, so a later call tries to load again; concurrent
    // first calls load it once.
    static KeyringLib *lib = &appPlugin<KeyringLib, PluginError>(QStringLiteral(READER_KEYRING_PLUGIN_NAME),
        QStringLiteral(READER_KEYRING_PLUGIN_DIR), QStringLiteral("the keyring is"));
    return *lib;
}

// The keyring's jobs run on a thread of their own with its event loop, so any thread may ask and
// an answer that comes after the wait is still taken.
class SecretStore::Keyring
{
public:
    Keyring()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~Keyring()
    {
        m_thread.quit();
        // m_context lived on the worker thread and may be destroyed from this one only after that
        // thread has ended.
        m_thread.wait();
    }
    template <typename F> void post(F job)
    {
        // Queued rather than run here: the caller holds m_mutex, which the job's answer has to
        // take.
        QMetaObject::invokeMethod(&m_context, [this, job = std::move(job)] { job(&m_context); });
    }

private:
    QObject m_context;
    QThread m_thread;
};

// What the key file holds.
struct SecretStore::Stored {
    // Only none lets keyLocked make a new key. A file that exists but cannot be read or parsed is
    // damaged, so it is not taken for a first start.
    enum Kind { none, key, keyring, damaged } kind = none;
    QByteArray value; // the key, or the fingerprint of the key kept in the keyring
};

SecretStore::SecretStore(QString keyFile, bool useKeyring)
    : m_keyFile(std::move(keyFile))
    , m_forceFile(!useKeyring)
{
}

// A keyring passed here counts as chosen even when null, so the session bus is not asked; null
// means the key file alone.
SecretStore::SecretStore(QString keyFile, KeyringLib *keyring)
    : m_keyFile(std::move(keyFile))
    , m_keyring(keyring)
    , m_keyringChosen(true)
{
}

SecretStore::~SecretStore()
{
    // The worker's callbacks use the mutex, the condition variable and the answer, so it is joined
    // while those members still exist.
    m_worker.reset(); // no answer arrives after this
}

SecretStore &AppContext::secrets()
{
    return get<SecretStore>();
}

SecretStore &SecretStore::instance()
{
    return AppContext::current().secrets();
}

bool SecretStore::isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

void SecretStore::setNoticeHandler(std::function<void(Notice)> handler)
{
    std::lock_guard lock(m_mutex);
    m_notice = std::move(handler);
}

// Runs the handler with m_mutex held, and on the keyring's thread when a late answer unlocks the
// store, so the handler must not call back into this store.
void SecretStore::notice(Notice n)
{
    if (m_notice)
        m_notice(n);
}

// Has to obtain the key to know where it lives, so it may wait for the keyring or create the first
// key. Errors other than Locked reach the caller.
QString SecretStore::backend()
{
    std::unique_lock lock(m_mutex);
    try {
        keyLocked(lock);
    } catch (const Locked &) {
        return QStringLiteral("locked");
    }
    return m_backend;
}

QByteArray SecretStore::key()
{
    std::unique_lock lock(m_mutex);
    return keyLocked(lock);
}

KeyringLib *SecretStore::keyring()
{
    if (m_forceFile)
        return nullptr;
    if (m_keyringChosen)
        return m_keyring;
    // Set before the checks, so the choice is made once per store and a null result stays.
    m_keyringChosen = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
        return nullptr;
    try {
        m_keyring = &KeyringLib::get();
    } catch (const std::exception &e) {
        qCWarning(lcSecret).noquote() << "-->" << e.what() << "; using the key file";
    }
    return m_keyring;
}

// The lock must hold m_mutex on entry; the waits for the keyring release it, so other threads may
// change the members meanwhile. Throws Locked when a recorded key cannot be had or the keyring
// gives no clear answer, and std::runtime_error when a new key cannot be saved.
QByteArray SecretStore::keyLocked(std::unique_lock<std::mutex> &lock)
{
    if (!m_key.isEmpty())
        return m_key;
    const Stored stored = readKeyFile();
    if (stored.kind == Stored::key) {
        m_key = stored.value;
        m_backend = QStringLiteral("file");
        return m_key;
    }
    auto locked = [this](const QString &why) {
        qCWarning(lcSecret).noquote() << "-->" << why << "; the secrets stay sealed";
        // One notice per locked spell: repeated failures stay quiet until useKeyringKey clears the
        // flag.
        if (!m_lockedShown) {
            m_lockedShown = true;
            notice(Notice::locked);
        }
        return Locked(why.toStdString());
    };
    if (stored.kind == Stored::damaged)
        throw locked(QStringLiteral("the key file ") + keyFilePath() + QStringLiteral(" is damaged"));
    KeyringLib *ring = keyring();
    if (!ring) {
        // A new key made here could not open what was sealed under the one in the keyring.
        if (stored.kind == Stored::keyring)
            throw locked(QStringLiteral("the key is in the desktop keyring, which this session cannot reach"));
        // The first key, kept in the file.
        const QByteArray fresh = randomBytes(kKeyLen);
        // A key that did not reach the disk whole is never used: what it sealed could not be opened again.
        if (const QString error = writeKeyFile(fresh.toBase64()); !error.isEmpty())
            throw std::runtime_error(error.toStdString());
        m_key = fresh;
        m_backend = QStringLiteral("file");
        return m_key;
    }
    // Tells takeAnswer which key it may adopt by itself; empty without a key file, when the answer
    // is judged below.
    m_wanted = stored.kind == Stored::keyring ? stored.value : QByteArray();
    const std::optional<KeyringLib::Answer> answer = askKeyring(lock);
    if (!m_key.isEmpty()) // the answer gave the key the key file names
        return m_key;
    if (!answer || answer->kind == KeyringLib::Answer::failed)
        throw locked(answer ? QStringLiteral("the desktop keyring refused the key")
                            : QStringLiteral("the desktop keyring did not answer"));
    if (answer->kind == KeyringLib::Answer::found && answer->data.size() == kKeyLen) {
        if (stored.kind == Stored::keyring && fingerprint(answer->data) != stored.value)
            throw locked(QStringLiteral("the desktop keyring holds another key than the one the secrets need"));
        useKeyringKey(answer->data);
        // A key only the keyring knew (an older version's) is recorded, so that a session
        // without a keyring does not make a second one.
        if (stored.kind == Stored::none)
            if (const QString error = writeKeyFile(kKeyringMark + fingerprint(m_key)); !error.isEmpty())
                qCWarning(lcSecret).noquote() << "-->" << error;
        return m_key;
    }
    // Failures have thrown above, so what stops here is an entry found with a length other than
    // 32.
    if (answer->kind != KeyringLib::Answer::missing)
        throw locked(QStringLiteral("the desktop keyring's entry is not a key"));
    if (stored.kind == Stored::keyring)
        throw locked(QStringLiteral("the desktop keyring lost the key"));
    // Neither place holds a key: the first one, in the keyring when it takes it.
    const QByteArray fresh = randomBytes(kKeyLen);
    QByteArray record = fresh.toBase64();
    // The keyring goes first, so the mark is written only for a key it confirmed. No answer in
    // time counts as a refusal, and the key itself goes into the file.
    if (writeKeyring(lock, fresh))
        record = kKeyringMark + fingerprint(fresh);
    else
        qCWarning(lcSecret) << "--> keyring refused the key; using the key file";
    if (const QString error = writeKeyFile(record); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
    m_key = fresh;
    m_backend = record.startsWith(kKeyringMark) ? QStringLiteral("keyring") : QStringLiteral("file");
    return m_key;
}

void SecretStore::useKeyringKey(const QByteArray &key)
{
    m_key = key;
    m_backend = QStringLiteral("keyring");
    if (m_lockedShown) {
        m_lockedShown = false;
        qCInfo(lcSecret) << "--> the desktop keyring gave the key; the secrets open again";
        notice(Notice::unlocked);
    }
}

// Waits at most m_wait, with the mutex released so that takeAnswer can deliver. An answer left
// from an earlier wait is handed out without a new read; an empty result means none has come yet.
std::optional<KeyringLib::Answer> SecretStore::askKeyring(std::unique_lock<std::mutex> &lock)
{
    if (!m_answer) {
        // A read still under way is not asked again; its answer is taken when it comes.
        if (m_asking)
            return std::nullopt;
        if (!m_worker)
            m_worker = std::make_unique<Keyring>();
        // Each read has its own number and 0 means none is under way, so takeAnswer can drop an
        // answer that is not for the current read.
        const quint64 ask = m_asking = ++m_asks;
        KeyringLib *ring = m_keyring;
        m_worker->post([this, ring, ask](QObject *context) {
            ring->read(
                kService, kKeyName, context, [this, ask](KeyringLib::Answer a) { takeAnswer(ask, std::move(a)); });
        });
        m_answered.wait_for(lock, m_wait, [this] { return m_answer.has_value(); });
    }
    std::optional<KeyringLib::Answer> answer = std::move(m_answer);
    // Moving from an optional leaves it engaged; without the reset the next call would take the
    // emptied answer for a new one.
    m_answer.reset();
    return answer;
}

void SecretStore::takeAnswer(quint64 ask, KeyringLib::Answer answer)
{
    std::lock_guard lock(m_mutex);
    if (ask != m_asking)
        return;
    m_asking = 0;
    // The key the key file names is used at once, even after its asker gave up waiting.
    if (m_key.isEmpty() && !m_wanted.isEmpty() && answer.kind == KeyringLib::Answer::found
        && answer.data.size() == kKeyLen && fingerprint(answer.data) == m_wanted)
        useKeyringKey(answer.data);
    // Kept even when nobody waits any more, for the next askKeyring to consume.
    m_answer = std::move(answer);
    m_answered.notify_all();
}

// False covers both a refusal and no answer within m_wait; in the second case the keyring may
// still store the key later.
bool SecretStore::writeKeyring(std::unique_lock<std::mutex> &lock, const QByteArray &key)
{
    if (!m_worker)
        m_worker = std::make_unique<Keyring>();
    // Shared with the job, which may answer after this gave up.
    auto outcome = std::make_shared<std::optional<bool>>();
    KeyringLib *ring = m_keyring;
    m_worker->post([this, ring, key, outcome](QObject *context) {
        ring->write(kService, kKeyName, key, context, [this, outcome](bool ok) {
            std::lock_guard lock(m_mutex);
            *outcome = ok;
            m_answered.notify_all();
        });
    });
    // Reads signal the same condition variable, so the predicate looks at this write's own
    // outcome.
    m_answered.wait_for(lock, m_wait, [&outcome] { return outcome->has_value(); });
    return outcome->value_or(false);
}

// Returns an empty text when the key is in the wanted place, otherwise the reason. m_backend
// changes only after the key file is written, so a failed move leaves the former place in force.
// Moving to the file does not remove the keyring's entry.
QString SecretStore::moveKeyTo(Form form)
{
    std::unique_lock lock(m_mutex);
    QByteArray k;
    try {
        k = keyLocked(lock);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    if (form == Form::file) {
        if (m_backend == QLatin1String("file"))
            return {};
        if (const QString error = writeKeyFile(k.toBase64()); !error.isEmpty())
            return error;
        m_backend = QStringLiteral("file");
        return {};
    }
    if (m_backend == QLatin1String("keyring"))
        return {};
    if (!keyring())
        return QStringLiteral("no desktop keyring answers");
    if (!writeKeyring(lock, k))
        return QStringLiteral("the desktop keyring refused the key");
    // The key file is changed only once the keyring gives the key back.
    m_wanted.clear();
    // An answer left from an earlier read would otherwise pass for the check of what was just
    // written.
    m_answer.reset();
    const std::optional<KeyringLib::Answer> back = askKeyring(lock);
    if (!back || back->kind != KeyringLib::Answer::found || back->data != k)
        return QStringLiteral("the desktop keyring did not give the key back");
    if (const QString error = writeKeyFile(kKeyringMark + fingerprint(k)); !error.isEmpty())
        return error;
    m_backend = QStringLiteral("keyring");
    return {};
}

QString SecretStore::keyFilePath() const
{
    if (!m_keyFile.isEmpty())
        return m_keyFile;
    QString dir = FsEntities::support();
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share/") + FsEntities::kDataFolderName;
    // The folder is made here so that a first start can write the key file into it.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/secret.key");
}

SecretStore::Stored SecretStore::readKeyFile() const
{
    QFile in(keyFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return { in.exists() ? Stored::damaged : Stored::none, {} };
    const QByteArray text = in.readAll().trimmed();
    if (text.startsWith(kKeyringMark)) {
        const QByteArray print = text.mid(kKeyringMark.size());
        return { print.size() == 16 ? Stored::keyring : Stored::damaged, print };
    }
    const QByteArray k = QByteArray::fromBase64(text);
    // Base64 decoding skips invalid characters, so the length is what exposes a cut or foreign
    // file: a whole key is 44 characters for 32 bytes.
    if (k.size() == kKeyLen)
        return { Stored::key, k };
    return { Stored::damaged, {} };
}

QString SecretStore::writeKeyFile(const QByteArray &content) const
{
    return CheckedSaveFile::writeWhole(keyFilePath(), content);
}

QString SecretStore::protect(const QString &plain)
{
    const QByteArray k = key();
    // GCM loses its protection when a nonce repeats under one key, so each call draws a new one;
    // the same text sealed twice therefore differs.
    const QByteArray nonce = randomBytes(kNonceLen);
    const QByteArray data = plain.toUtf8();
    QByteArray cipher(data.size(), Qt::Uninitialized);
    QByteArray tag(kTagLen, Qt::Uninitialized);
    gcm_aes256_ctx ctx;
    gcm_aes256_set_key(&ctx, reinterpret_cast<const uint8_t *>(k.constData()));
    gcm_aes256_set_iv(&ctx, kNonceLen, reinterpret_cast<const uint8_t *>(nonce.constData()));
    gcm_aes256_encrypt(&ctx, size_t(data.size()), reinterpret_cast<uint8_t *>(cipher.data()),
        reinterpret_cast<const uint8_t *>(data.constData()));
    gcm_aes256_digest(&ctx, kTagLen, reinterpret_cast<uint8_t *>(tag.data()));
    // unprotect relies on this order of nonce, cipher and tag. "hello" gives 12 + 5 + 16 = 33
    // bytes, 44 Base64 characters and 49 with the prefix.
    return QLatin1String(kPrefix) + QString::fromLatin1(QByteArray(nonce + cipher + tag).toBase64());
}

// Text without the prefix comes back unchanged. A malformed value, a locked key and a tag that
// does not match all give nullopt; other errors from key() pass through.
std::optional<QString> SecretStore::unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(int(strlen(kPrefix))).toLatin1());
    // Exactly 28 bytes is valid: a sealed empty text is nonce and tag alone.
    if (raw.size() < kNonceLen + kTagLen)
        return std::nullopt;
    QByteArray k;
    try {
        k = key();
    } catch (const Locked &) {
        return std::nullopt;
    }
    const QByteArray nonce = raw.left(kNonceLen);
    const QByteArray tag = raw.right(kTagLen);
    const QByteArray cipher = raw.mid(kNonceLen, raw.size() - kNonceLen - kTagLen);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    gcm_aes256_ctx ctx;
    gcm_aes256_set_key(&ctx, reinterpret_cast<const uint8_t *>(k.constData()));
    gcm_aes256_set_iv(&ctx, kNonceLen, reinterpret_cast<const uint8_t *>(nonce.constData()));
    gcm_aes256_decrypt(&ctx, size_t(cipher.size()), reinterpret_cast<uint8_t *>(plain.data()),
        reinterpret_cast<const uint8_t *>(cipher.constData()));
    uint8_t expected[kTagLen];
    gcm_aes256_digest(&ctx, kTagLen, expected);
    // The decrypted bytes are given out only once the tag matches; a changed byte or another key
    // ends here. The comparison takes the same time wherever the tags differ.
    if (!memeql_sec(expected, tag.constData(), kTagLen))
        return std::nullopt;
    return QString::fromUtf8(plain);
}
