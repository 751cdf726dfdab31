// The one-client-per-user lock: a lock whose process is gone is taken over,
// whoever wrote the file; a living client's lock, or one of another
// machine, is left alone.
#include "test_env.h"
#include "test_registry.h"
#include "platform/instance_lock.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTest>

namespace {
// The id of a process that has ended (started and waited for).
qint64 endedProcess() {
    QProcess p;
    p.start(QStringLiteral("/bin/true"), {});
    if (!p.waitForStarted()) return 0;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}
}  // namespace

class InstanceLockTest : public QObject {
    Q_OBJECT

    QString path_;

private slots:
    void init() {
        TestEnv::reset();
        path_ = TestEnv::dir() + "/locks/DocumentsDudEder.lock";
        QDir().mkpath(TestEnv::dir() + "/locks");
        QFile::remove(path_);
    }
    void cleanup() {
        QFile(path_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(path_);
    }

    // A lock file left by a client that is gone (QLockFile's lines: process
    // id, program, machine). A file the account may not write stands for
    // one another account left (QLockFile's own take-over opens it for
    // writing and gives up).
    void staleLockTakenOver_data() {
        QTest::addColumn<QString>("holder");  // "ended", "this process" or "" (none written)
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("taken");
        const QString here = QSysInfo::machineHostName();
        const QString self = QCoreApplication::applicationFilePath();
        QTest::newRow("ended client") << "ended" << "/usr/bin/tillvoro-desk" << here << true << 0 << true;
        QTest::newRow("ended client of another account")
            << "ended" << "/usr/bin/tillvoro-desk" << here << false << 0 << true;
        QTest::newRow("ended client, no machine written") << "ended" << "/usr/bin/tillvoro-desk" << "" << false << 0 << true;
        QTest::newRow("nothing written, long ago") << "" << "" << "" << false << 60 << true;
        QTest::newRow("nothing written, just now") << "" << "" << "" << false << 0 << false;
        QTest::newRow("living client") << "this process" << self << here << false << 0 << false;
        QTest::newRow("ended client of another machine")
            << "ended" << "/usr/bin/tillvoro-desk" << "till-2" << false << 0 << false;
    }
    void staleLockTakenOver() {
        QFETCH(QString, holder);
        QFETCH(QString, program);
        QFETCH(QString, machine);
        QFETCH(bool, writable);
        QFETCH(int, ageSeconds);
        QFETCH(bool, taken);
        qint64 pid = 0;
        if (holder == "ended") pid = endedProcess();
        if (holder == "this process") pid = QCoreApplication::applicationPid();
        QVERIFY(holder.isEmpty() || pid > 0);
        {
            QFile file(path_);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (pid) file.write(QStringLiteral("%1\n%2\n%3\n").arg(pid).arg(program, machine).toUtf8());
            file.flush();
            if (ageSeconds)
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                         QFileDevice::FileModificationTime));
            file.close();
            if (!writable) QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther));
        }
        InstanceLock lock(path_);
        QCOMPARE(lock.tryLock(), taken);
        QCOMPARE(lock.isLocked(), taken);
        if (taken) QCOMPARE(lock.holder(), QCoreApplication::applicationPid());
        else QVERIFY(QFile::exists(path_));  // left as it was
    }

    // A lock held in this process: a second lock of the path is refused and
    // removes nothing; once the first goes, the second takes it.
    void heldLockKept() {
        auto first = std::make_unique<InstanceLock>(path_);
        QVERIFY(first->tryLock());
        InstanceLock second(path_);
        QVERIFY(!second.tryLock());
        QCOMPARE(second.holder(), QCoreApplication::applicationPid());
        QVERIFY(first->isLocked());
        first.reset();
        QVERIFY(second.tryLock());
    }

    // The hand-over socket: the holder's raise runs once per second start,
    // and the asking side hears it; without a holder answering it hears nothing.
    void handOver() {
        InstanceLock held(path_);
        QVERIFY(held.tryLock());
        InstanceLock second(path_);
        QVERIFY(!second.tryLock());
        QVERIFY(!second.handOver());  // nobody answers yet
        int raised = 0;
        QByteArrayList tokens;
        QVERIFY(held.answerSecondStarts([&](const QByteArray &token) {
            ++raised;
            tokens << token;
        }));
        QCOMPARE(second.socketPath(), held.socketPath());
        QVERIFY(QFileInfo(held.socketPath()).absolutePath() ==
                QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        // The asking side waits on its socket; the holder answers from this
        // event loop, so the asking side runs on a thread here.
        // The launcher's token goes along; one with a blank or a control
        // character is not a launcher's and stays behind.
        const QByteArrayList given{"", "launch-77_TIME123", "two words", "bell\a"};
        qunsetenv("DESKTOP_STARTUP_ID");
        for (int round = 1; round <= int(given.size()); ++round) {
            qputenv("XDG_ACTIVATION_TOKEN", given[round - 1]);
            bool answered = false;
            std::unique_ptr<QThread> asking(QThread::create([&] { answered = second.handOver(); }));
            asking->start();
            QTRY_VERIFY(asking->isFinished());
            QVERIFY(answered);
            QCOMPARE(raised, round);
        }
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QCOMPARE(tokens, (QByteArrayList{"", "launch-77_TIME123", "", ""}));
    }
};

TILLVORO_TEST(InstanceLockTest, "instance_lock")
#include "tst_instance_lock.moc"
