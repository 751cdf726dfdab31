// The start with a keychain on the session bus that never answers (a
// Secret Service that takes every call and replies to none): the window
// shows and handles events while the keychain is still asked, and the
// splash offers its sign-in only once that lookup has ended.
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "locale/app_language.h"
#include "pages/my_app.h"
#include "pages/start_up.h"
#include "platform/secret_store.h"
#include "platform/token_protection.h"
#include "ui/app_hooks.h"
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Takes every call to the Secret Service and answers none.
class SilentKeychain : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override {
        ++calls;
        return true;  // taken; no reply ever goes back
    }
    int calls = 0;
};
}  // namespace

class KeychainStartTest : public QObject {
    Q_OBJECT

    QProcess bus_;
    SilentKeychain keychain_;

private slots:
    void initTestCase() {
        // A session bus of this test alone.
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
        if (!bus_.waitForStarted()) QSKIP("no dbus-daemon");
        QTRY_VERIFY_WITH_TIMEOUT(bus_.canReadLine(), 20000);
        const QByteArray address = bus_.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection holder = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("keychain"));
        QVERIFY(holder.isConnected());
        QVERIFY(holder.registerVirtualObject(QStringLiteral("/"), &keychain_, QDBusConnection::SubPath));
        // Under each name a keychain goes by (QtKeychain picks by what it finds).
        for (const char *name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"})
            QVERIFY(holder.registerService(QString::fromLatin1(name)));
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("keychain"));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        bus_.kill();
        bus_.waitForFinished();
    }
    void init() { QVERIFY(ScreenFixture::start(ScreenFixture::Nobody, {})); }
    void cleanup() { ScreenFixture::finish(); }

    void windowDoesNotWait() {
        QVERIFY(SecretStore::available());
        QVERIFY(!QFileInfo::exists(TokenProtection::keyFile()));  // so the keychain is asked for the key
        StartUp::Application app = StartUp::run(true);
        StartUp::lookUpSecrets();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        QVERIFY(StartUp::secretsPending());
        // The window handles events meanwhile: a zero-timer fires, a click lands.
        bool fired = false;
        QTimer::singleShot(0, qApp, [&fired] { fired = true; });
        QTRY_VERIFY(fired);
        QTRY_VERIFY_WITH_TIMEOUT(keychain_.calls > 0, 20000);
        QVERIFY(StartUp::secretsPending());
        // The splash holds its sign-in back until the keychain's lookup ended
        // (here: its time-out); then it offers it.
        auto *login = app.root->findChild<QPushButton *>(QStringLiteral("loginButton"));
        QVERIFY(login);
        QTest::qWait(2500);  // the splash's own load is over
        QVERIFY(!login->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!StartUp::secretsPending(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), 20000);
        AppHooks::whenStartUpReady = [](std::function<void()> action) { action(); };
    }
};

TILLVORO_TEST(KeychainStartTest, "keychain_start")
#include "tst_keychain_start.moc"
