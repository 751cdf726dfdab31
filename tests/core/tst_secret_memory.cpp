// Secrets kept out of core dumps and wiped after use.
#include "test_env.h"
#include "test_registry.h"
#include "platform/secret_memory.h"
#include <QTest>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class SecretMemoryTest : public QObject {
    Q_OBJECT
private slots:
    // The program's first step: a core limit of 0 (soft and hard) and the
    // process not dumpable. Tried in a child process, so this one keeps its
    // own limits (the test's crash reports need them).
    void coreDumpsOff() {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            rlimit some{1 << 20, RLIM_INFINITY};
            setrlimit(RLIMIT_CORE, &some);  // core files allowed, as a shell may leave them
            const bool reported = SecretMemory::disableCoreDumps();
            rlimit now{};
            getrlimit(RLIMIT_CORE, &now);
            const bool off = reported && now.rlim_cur == 0 && now.rlim_max == 0 && prctl(PR_GET_DUMPABLE) == 0;
            _exit(off ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A wiped buffer is let go empty; a copy shared with another keeps the
    // other's text whole.
    void wipe() {
        QByteArray secret("password 1234");
        SecretMemory::wipe(secret);
        QVERIFY(secret.isEmpty());
        QByteArray kept("client secret");
        QByteArray shared = kept;
        SecretMemory::wipe(shared);
        QVERIFY(shared.isEmpty());
        QCOMPARE(kept, QByteArray("client secret"));
        QString text = QStringLiteral("token");
        SecretMemory::wipe(text);
        QVERIFY(text.isEmpty());
    }
};

TILLVORO_TEST(SecretMemoryTest, "secret_memory")
#include "tst_secret_memory.moc"
