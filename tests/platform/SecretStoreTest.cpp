#include "platform/SecretStore.h"
#include "fs/FsEntities.h"
#include "platform/KeyringLib.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// A keyring in memory that answers, fails (a cancelled unlock prompt), or holds its answers until
// the test releases them (a prompt answered late). Its jobs run on the store's keyring thread.
class FakeKeyring : public KeyringLib
{
public:
    enum Mode { answer, fail, hold };

    void read(const QString &, const QString &, QObject *context, std::function<void(Answer)> done) override
    {
        std::unique_lock lock(m_mutex);
        ++m_reads;
        m_held.push_back([this, done = std::move(done)] {
            std::optional<QByteArray> entry;
            Mode mode;
            {
                std::lock_guard lock(m_mutex);
                entry = m_entry;
                mode = m_mode == hold ? answer : m_mode;
            }
            if (mode == fail)
                done(Answer { Answer::failed, {} });
            else
                done(entry ? Answer { Answer::found, *entry } : Answer { Answer::missing, {} });
        });
        m_context = context;
        const bool now = m_mode != hold;
        lock.unlock();
        if (now)
            flush();
    }
    void write(
        const QString &, const QString &, const QByteArray &data, QObject *, std::function<void(bool)> done) override
    {
        bool ok;
        {
            std::lock_guard lock(m_mutex);
            ok = m_mode == answer && m_takesWrites;
            if (ok)
                m_entry = data;
            ++m_writes;
        }
        done(ok);
    }

    void setMode(Mode mode)
    {
        std::lock_guard lock(m_mutex);
        m_mode = mode;
    }
    void refuseWrites()
    {
        std::lock_guard lock(m_mutex);
        m_takesWrites = false;
    }
    // Answers the held reads on the keyring's thread.
    void release()
    {
        QObject *context;
        {
            std::lock_guard lock(m_mutex);
            m_mode = answer;
            context = m_context;
        }
        if (context)
            QMetaObject::invokeMethod(context, [this] { flush(); });
    }
    std::optional<QByteArray> entry()
    {
        std::lock_guard lock(m_mutex);
        return m_entry;
    }
    int reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    int writes()
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    void flush()
    {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(m_mutex);
            held.swap(m_held);
        }
        for (auto &h : held)
            h();
    }

    std::mutex m_mutex;
    Mode m_mode = answer;
    bool m_takesWrites = true;
    std::optional<QByteArray> m_entry;
    std::vector<std::function<void()>> m_held;
    QObject *m_context = nullptr;
    int m_reads = 0, m_writes = 0;
};

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SecretStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { FsEntities::initDirsSync(); }
};

TEST_F(SecretStoreTest, SealsAndOpensWithAPrivateKeyFile)
{
    SecretStore s(QString(), false);
    struct Case {
        const char *name;
        QString plain;
    };
    const Case cases[] = { { "ascii", QStringLiteral("hunter2") }, { "unicode", QStringLiteral("密码🔑 ü") },
        { "long", QString(5000, QLatin1Char('x')) } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sealed = s.protect(c.plain);
        EXPECT_TRUE(SecretStore::isProtected(sealed));
        EXPECT_FALSE(sealed.contains(c.plain.left(6)));
        EXPECT_NE(sealed, s.protect(c.plain)); // a fresh nonce each time
        EXPECT_EQ(s.unprotect(sealed), c.plain);
    }
    EXPECT_EQ(s.backend(), QStringLiteral("file"));
    const QString keyFile = FsEntities::support() + QStringLiteral("/secret.key");
    ASSERT_TRUE(QFileInfo::exists(keyFile));
    EXPECT_EQ(QFileInfo(keyFile).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    // The key survives a restart: a new load reads the same file.
    const QString sealed = s.protect(QStringLiteral("again"));
    SecretStore restarted(QString(), false);
    EXPECT_EQ(restarted.unprotect(sealed), QStringLiteral("again"));
}

TEST_F(SecretStoreTest, UnsealedTamperedAndForeignValues)
{
    SecretStore s(QString(), false);
    EXPECT_EQ(s.unprotect(QStringLiteral("plain-old")), QStringLiteral("plain-old"));
    const QString sealed = s.protect(QStringLiteral("value"));
    QString tampered = sealed;
    tampered[tampered.size() - 3]
        = tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_FALSE(s.unprotect(tampered).has_value());
    EXPECT_FALSE(s.unprotect(QStringLiteral("enc1:")).has_value());
    EXPECT_FALSE(s.unprotect(QStringLiteral("enc1:!!!")).has_value());
    SecretStore otherUser(QDir::tempPath() + QStringLiteral("/other-user.key"), false);
    EXPECT_FALSE(otherUser.unprotect(sealed).has_value());
}

// The sealed form is plain AES-256-GCM: a value sealed by another implementation under the same
// key opens, and one changed bit of its tag does not.
TEST_F(SecretStoreTest, OpensAValueSealedElsewhere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keyFile = dir.filePath(QStringLiteral("known-answer.key"));
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="); // the bytes 0..31
    file.close();
    SecretStore s(keyFile, false);
    // Nonce 100..111, then the cipher text and the tag.
    const QString sealed = QStringLiteral("enc1:ZGVmZ2hpamtsbW5vO36/ChyNdvxbBDCav19KGO1E4aoKkqafHgPeICKtjCervmNNQQ==");
    EXPECT_EQ(s.unprotect(sealed), QStringLiteral("sealed before: 密码"));
    QString badTag = sealed;
    badTag[badTag.size() - 4] = QLatin1Char('M');
    EXPECT_FALSE(s.unprotect(badTag).has_value());
}

class KeyringTest : public SecretStoreTest
{
protected:
    // A session of the app: with the fake keyring, or without any.
    std::unique_ptr<SecretStore> session(bool withKeyring = true)
    {
        auto s = std::make_unique<SecretStore>(keyFile, withKeyring ? &keyring : nullptr);
        s->setKeyringWait(std::chrono::milliseconds(200));
        s->setNoticeHandler([this](SecretStore::Notice n) {
            std::lock_guard lock(noticeMutex);
            notices << (n == SecretStore::Notice::locked ? QStringLiteral("locked") : QStringLiteral("unlocked"));
        });
        return s;
    }
    QStringList takeNotices()
    {
        std::lock_guard lock(noticeMutex);
        return std::exchange(notices, {});
    }

    QTemporaryDir dir;
    QString keyFile = dir.filePath(QStringLiteral("secret.key"));
    FakeKeyring keyring;
    std::mutex noticeMutex;
    QStringList notices;
};

// A keyring that fails or answers late never gets a fresh key written over the one it holds:
// the secrets stay sealed, the user is told once, and they open when the keyring gives the key.
TEST_F(KeyringTest, AFailedOrLateKeyringReadKeepsTheKeyAndTheSecretsSealed)
{
    const QString sealed = session()->protect(QStringLiteral("webdav-password"));
    const std::optional<QByteArray> key = keyring.entry();
    ASSERT_TRUE(key.has_value());
    const QByteArray record = fileText(keyFile);
    EXPECT_TRUE(record.startsWith("keyring:")) << "the key file names the keyring, it holds no key";
    EXPECT_FALSE(record.contains(key->toBase64()));

    for (const FakeKeyring::Mode mode : { FakeKeyring::fail, FakeKeyring::hold }) {
        SCOPED_TRACE(mode == FakeKeyring::fail ? "cancelled prompt" : "late answer");
        keyring.setMode(mode);
        const int readsBefore = keyring.reads();
        auto restarted = session();
        EXPECT_EQ(restarted->unprotect(sealed), std::nullopt);
        EXPECT_EQ(restarted->backend(), QStringLiteral("locked"));
        EXPECT_THROW(restarted->protect(QStringLiteral("new")), SecretStore::Locked);
        EXPECT_EQ(keyring.entry(), key);
        EXPECT_EQ(keyring.writes(), 1) << "only the first key was ever written";
        EXPECT_EQ(fileText(keyFile), record);
        EXPECT_EQ(takeNotices(), QStringList { QStringLiteral("locked") });
        if (mode == FakeKeyring::hold) {
            EXPECT_EQ(keyring.reads(), readsBefore + 1) << "a pending read is not asked again";
            keyring.release();
            EXPECT_TRUE(testsupport::waitUntil([&] { return restarted->backend() == QLatin1String("keyring"); }));
        } else {
            keyring.setMode(FakeKeyring::answer);
        }
        EXPECT_EQ(restarted->unprotect(sealed), QStringLiteral("webdav-password"));
        EXPECT_EQ(takeNotices(), QStringList { QStringLiteral("unlocked") });
    }
}

// The key file decides for every session, so a session without a keyring and one with it use
// one key; moving the key between the forms is a deliberate step that keeps every secret.
TEST_F(KeyringTest, SessionsWithAndWithoutAKeyringShareOneKey)
{
    const QString fromFile = session(false)->protect(QStringLiteral("made without keyring"));
    auto withKeyring = session();
    EXPECT_EQ(withKeyring->unprotect(fromFile), QStringLiteral("made without keyring"));
    EXPECT_EQ(withKeyring->backend(), QStringLiteral("file"));
    EXPECT_EQ(keyring.reads(), 0) << "a key file with the key is used as it is";
    EXPECT_FALSE(keyring.entry().has_value());

    EXPECT_EQ(withKeyring->moveKeyTo(SecretStore::Form::keyring), QString());
    EXPECT_TRUE(fileText(keyFile).startsWith("keyring:"));
    const QString fromKeyring = withKeyring->protect(QStringLiteral("made with keyring"));
    auto again = session();
    EXPECT_EQ(again->unprotect(fromFile), QStringLiteral("made without keyring"));
    EXPECT_EQ(again->unprotect(fromKeyring), QStringLiteral("made with keyring"));

    // Without the keyring the key is out of reach: sealed, told, and no second key is made.
    auto without = session(false);
    EXPECT_EQ(without->unprotect(fromKeyring), std::nullopt);
    EXPECT_THROW(without->protect(QStringLiteral("x")), SecretStore::Locked);
    EXPECT_TRUE(fileText(keyFile).startsWith("keyring:"));
    EXPECT_EQ(takeNotices(), QStringList { QStringLiteral("locked") });

    EXPECT_EQ(again->moveKeyTo(SecretStore::Form::file), QString());
    auto fileAgain = session(false);
    EXPECT_EQ(fileAgain->unprotect(fromKeyring), QStringLiteral("made with keyring"));
    EXPECT_EQ(fileAgain->unprotect(fromFile), QStringLiteral("made without keyring"));
    EXPECT_EQ(QFileInfo(keyFile).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());

    // A move the keyring refuses leaves the key where it was.
    keyring.setMode(FakeKeyring::fail);
    EXPECT_FALSE(session()->moveKeyTo(SecretStore::Form::keyring).isEmpty());
    EXPECT_EQ(session(false)->unprotect(fromFile), QStringLiteral("made without keyring"));
}

// Where no key file is: a key only the keyring holds (an older version's) is adopted and recorded;
// a keyring that refuses the first key leaves it in the file.
TEST_F(KeyringTest, AKeyOnlyTheKeyringHoldsIsRecordedAndARefusedWriteKeepsTheFile)
{
    const QString sealed = session()->protect(QStringLiteral("old"));
    QFile::remove(keyFile);
    EXPECT_EQ(session()->unprotect(sealed), QStringLiteral("old"));
    EXPECT_TRUE(fileText(keyFile).startsWith("keyring:"));
    EXPECT_EQ(session(false)->unprotect(sealed), std::nullopt) << "no second key beside the keyring's";

    // Nothing stored, and the keyring does not answer: no key is made, as one may exist there.
    QFile::remove(keyFile);
    keyring.setMode(FakeKeyring::fail);
    EXPECT_THROW(session()->protect(QStringLiteral("x")), SecretStore::Locked);
    EXPECT_FALSE(QFileInfo::exists(keyFile));

    FakeKeyring refusing;
    refusing.refuseWrites();
    SecretStore s(dir.filePath(QStringLiteral("other.key")), &refusing);
    const QString inFile = s.protect(QStringLiteral("kept"));
    EXPECT_EQ(s.backend(), QStringLiteral("file"));
    EXPECT_EQ(SecretStore(dir.filePath(QStringLiteral("other.key")), false).unprotect(inFile), QStringLiteral("kept"));
}

// The keyring's library is a plugin the store loads only when a keyring answers, which no test
// runs; its loading and interface are checked here.
TEST_F(SecretStoreTest, TheKeyringPluginLoads)
{
    EXPECT_NO_THROW(KeyringLib::get());
}

} // namespace
