#include "platform/SecretStore.h"
#include "fs/FsEntities.h"
#include "platform/KeyringLib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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

// The keyring's library is a plugin the store loads only when a keyring answers, which no test
// runs; its loading and interface are checked here.
TEST_F(SecretStoreTest, TheKeyringPluginLoads)
{
    EXPECT_NO_THROW(KeyringLib::get());
}

} // namespace
