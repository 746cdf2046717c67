#include "platform/SecretStore.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"
#include "platform/KeyringLib.h"

#include "core/PluginLoad.h"

#include "fs/FsEntities.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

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
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("no random bytes available");
        done += std::max<ssize_t>(got, 0);
    }
    return b;
}

// Runs a keychain job on a helper thread with its own event loop, so any thread may ask.
template <typename Setup> bool runKeychainJob(Setup setup)
{
    QThread thread;
    QObject context;
    context.moveToThread(&thread);
    thread.start();
    bool ok = false;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            QEventLoop loop;
            QTimer timeout;
            timeout.setSingleShot(true);
            QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            ok = setup(loop);
            if (ok) {
                timeout.start(5000);
                loop.exec();
            }
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return ok;
}

struct PluginError : std::runtime_error {
    explicit PluginError(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};
} // namespace

KeyringLib &KeyringLib::get()
{
    static KeyringLib *lib = &appPlugin<KeyringLib, PluginError>(QStringLiteral(READER_KEYRING_PLUGIN_NAME),
        QStringLiteral(READER_KEYRING_PLUGIN_DIR), QStringLiteral("the keyring is"));
    return *lib;
}

SecretStore::SecretStore(QString keyFile, bool useKeyring)
    : m_keyFile(std::move(keyFile))
    , m_forceFile(!useKeyring)
{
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

QString SecretStore::backend()
{
    key();
    std::lock_guard lock(m_mutex);
    return m_backend;
}

QByteArray SecretStore::key()
{
    std::lock_guard lock(m_mutex);
    if (!m_key.isEmpty())
        return m_key;
    if (!m_forceFile) {
        bool available = false;
        QByteArray k = loadFromKeyring(available);
        if (k.size() == kKeyLen) {
            m_key = k;
            m_backend = QStringLiteral("keyring");
            return m_key;
        }
    }
    m_key = loadFromFile();
    m_backend = QStringLiteral("file");
    return m_key;
}

QByteArray SecretStore::loadFromKeyring(bool &available)
{
    available = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
        return {};
    KeyringLib *keyring = nullptr;
    try {
        keyring = &KeyringLib::get();
    } catch (const std::exception &e) {
        qCWarning(lcSecret).noquote() << "-->" << e.what() << "; using the key file";
        return {};
    }
    available = true;
    std::optional<QByteArray> stored;
    runKeychainJob([&](QEventLoop &loop) {
        keyring->read(kService, kKeyName, &loop, [&](std::optional<QByteArray> data) {
            stored = std::move(data);
            loop.quit();
        });
        return true;
    });
    if (stored && stored->size() == kKeyLen)
        return *stored;
    const QByteArray fresh = randomBytes(kKeyLen);
    bool written = false;
    runKeychainJob([&](QEventLoop &loop) {
        keyring->write(kService, kKeyName, fresh, &loop, [&](bool ok) {
            written = ok;
            loop.quit();
        });
        return true;
    });
    if (!written) {
        qCWarning(lcSecret) << "--> keyring refused the key; using the key file";
        return {};
    }
    return fresh;
}

QByteArray SecretStore::loadFromFile()
{
    QString path = m_keyFile;
    if (path.isEmpty()) {
        QString dir = FsEntities::support();
        if (dir.isEmpty())
            dir = QDir::homePath() + QStringLiteral("/.local/share/") + FsEntities::kDataFolderName;
        QDir().mkpath(dir);
        path = dir + QStringLiteral("/secret.key");
    }
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray k = QByteArray::fromBase64(in.readAll().trimmed());
        if (k.size() == kKeyLen)
            return k;
    }
    const QByteArray fresh = randomBytes(kKeyLen);
    // A key that did not reach the disk whole is never used: what it sealed could not be opened again.
    const QString error
        = CheckedSaveFile::writeWhole(path, fresh.toBase64(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return fresh;
}

QString SecretStore::protect(const QString &plain)
{
    const QByteArray k = key();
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
    return QLatin1String(kPrefix) + QString::fromLatin1(QByteArray(nonce + cipher + tag).toBase64());
}

std::optional<QString> SecretStore::unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(int(strlen(kPrefix))).toLatin1());
    if (raw.size() < kNonceLen + kTagLen)
        return std::nullopt;
    const QByteArray k = key();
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
    if (!memeql_sec(expected, tag.constData(), kTagLen))
        return std::nullopt;
    return QString::fromUtf8(plain);
}
