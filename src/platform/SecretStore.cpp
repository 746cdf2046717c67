#include "platform/SecretStore.h"

#include "context/AppContext.h"
#include "context/CheckedSaveFile.h"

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

#include <qt6keychain/keychain.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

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
    if (RAND_bytes(reinterpret_cast<unsigned char *>(b.data()), n) != 1)
        throw std::runtime_error("no random bytes available");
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
} // namespace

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
    available = true;
    QByteArray stored;
    bool found = false;
    runKeychainJob([&](QEventLoop &loop) {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setAutoDelete(true);
        job->setKey(kKeyName);
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&, job] {
            if (job->error() == QKeychain::NoError) {
                stored = job->binaryData();
                found = true;
            }
            loop.quit();
        });
        job->start();
        return true;
    });
    if (found && stored.size() == kKeyLen)
        return stored;
    const QByteArray fresh = randomBytes(kKeyLen);
    bool written = false;
    runKeychainJob([&](QEventLoop &loop) {
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setAutoDelete(true);
        job->setKey(kKeyName);
        job->setBinaryData(fresh);
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&, job] {
            written = job->error() == QKeychain::NoError;
            loop.quit();
        });
        job->start();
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
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1
        && EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(k.constData()),
               reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(cipher.data()), &len,
               reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()))
            == 1;
    int fin = 0;
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(cipher.data()) + len, &fin) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("sealing a secret failed");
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
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1
        && EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(k.constData()),
               reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &len,
               reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size()))
            == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, const_cast<char *>(tag.constData())) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(plain.data()) + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    plain.truncate(len + fin);
    return QString::fromUtf8(plain);
}
