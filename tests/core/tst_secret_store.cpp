// Where the access token's key lives: without a keychain on the session bus
// (as in every test run) the key file, made on first use with owner-only
// permissions; a key held from the keychain in its place; a key file made
// before always kept.
#include "test_env.h"
#include "test_registry.h"
#include "platform/secret_store.h"
#include "platform/token_protection.h"
#include <QFile>
#include <QFileInfo>
#include <QTest>

class SecretStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init() { TestEnv::reset(); }
    void cleanup() { TokenProtection::setKey({}); }

    // No keychain: the choice is made at once, without asking anyone, and
    // the token goes under the key file.
    void withoutKeychainTheFile() {
        QVERIFY(!SecretStore::available());
        QVERIFY(!QFileInfo::exists(TokenProtection::keyFile()));
        QCoro::waitFor(SecretStore::chooseTokenKey());
        QVERIFY(!TokenProtection::hasHeldKey());
        const QString stored = TokenProtection::protect("token-123");
        QVERIFY(TokenProtection::isProtected(stored));
        const QFileInfo key(TokenProtection::keyFile());
        QVERIFY(key.exists());
        QCOMPARE(key.size(), 32);
        QCOMPARE(key.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                       QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        QCOMPARE(TokenProtection::unprotect(stored), std::optional<QString>("token-123"));
    }

    // A key from the keychain takes the file's place: no file is made, the
    // token opens with that key only.
    void heldKeyInPlaceOfTheFile() {
        const QByteArray key = TokenProtection::newKey();
        QCOMPARE(key.size(), 32);
        TokenProtection::setKey(key);
        QVERIFY(TokenProtection::hasHeldKey());
        const QString stored = TokenProtection::protect("token-456");
        QVERIFY(!QFileInfo::exists(TokenProtection::keyFile()));
        QCOMPARE(TokenProtection::unprotect(stored), std::optional<QString>("token-456"));
        TokenProtection::setKey(TokenProtection::newKey());  // another keychain's key
        QCOMPARE(TokenProtection::unprotect(stored), std::nullopt);
        TokenProtection::setKey("too short");  // a malformed entry: the file again
        QVERIFY(!TokenProtection::hasHeldKey());
    }

    // A till with a key file keeps it, keychain or not.
    void keyFileKept() {
        const QString stored = TokenProtection::protect("token-789");
        QVERIFY(QFileInfo::exists(TokenProtection::keyFile()));
        QCoro::waitFor(SecretStore::chooseTokenKey());
        QVERIFY(!TokenProtection::hasHeldKey());
        QCOMPARE(TokenProtection::unprotect(stored), std::optional<QString>("token-789"));
    }
};

TILLVORO_TEST(SecretStoreTest, "secret_store")
#include "tst_secret_store.moc"
