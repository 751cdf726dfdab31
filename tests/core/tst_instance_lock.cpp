// The one-client-per-user lock: a lock whose process is gone is taken over,
// whoever wrote the file; a living client's lock, or one of another
// machine, is left alone.
#include "test_env.h"
#include "test_registry.h"
#include "platform/app_log.h"
#include "platform/instance_lock.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // Without XDG_RUNTIME_DIR the socket goes into a folder of the user's
    // own (owner only), never the shared temporary folder; the hand-over
    // works there.
    void withoutRuntimeFolder() {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        InstanceLock held(path_);
        QVERIFY(held.tryLock());
        int raised = 0;
        const bool answering = held.answerSecondStarts([&](const QByteArray &) { ++raised; });
        const QString socket = held.socketPath();
        bool answered = false;
        InstanceLock second(path_);
        std::unique_ptr<QThread> asking(QThread::create([&] { answered = second.handOver(); }));
        asking->start();
        QTRY_VERIFY(asking->isFinished());
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(answering);
        QVERIFY(!socket.isEmpty());
        const QFileInfo folder(QFileInfo(socket).absolutePath());
        QVERIFY2(folder.absoluteFilePath() != QFileInfo(QDir::tempPath()).absoluteFilePath(), qPrintable(socket));
        // The state folder's own, unless that is too deep for a socket's path
        // (then a short folder of the user's own).
        const QString stateRun = AppLog::stateFolder() + "/run";
        if (QFile::encodeName(stateRun).size() + 36 <= 107) QCOMPARE(folder.absoluteFilePath(), stateRun);
        else QVERIFY2(folder.fileName() == "tillvoro-desk-" + QString::number(::geteuid()), qPrintable(socket));
        QCOMPARE(folder.ownerId(), uint(::geteuid()));
        QCOMPARE(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(answered);
        QCOMPARE(raised, 1);
    }

    // A socket at the hand-over's place that another user's process holds
    // gets neither the token nor the question: the second start does not
    // take its answer for the holder's.
    void foreignSocketRefused() {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() ||
            !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("needs root, setpriv and python3 to listen as another user");
        InstanceLock held(path_);
        QVERIFY(held.tryLock());
        InstanceLock second(path_);
        const QString socket = second.socketPath();
        QVERIFY(!socket.isEmpty());
        // The other user's process listens in a folder it may write, and its
        // socket is then moved to the hand-over's place.
        // On the socket's own file system (so that it can be moved), in a
        // folder the other user can reach.
        const auto deviceOf = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_dev) : qint64(-1);
        };
        QString base = QDir::tempPath();
        for (const QString candidate : {QStringLiteral("/dev/shm"), QStringLiteral("/tmp")})
            if (deviceOf(candidate) == deviceOf(QFileInfo(socket).absolutePath())) base = candidate;
        QTemporaryDir shared(base + "/tillvoro-foreign-XXXXXX");
        QVERIFY(shared.isValid());
        QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777));
        const QString foreign = shared.path() + "/s";
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.setWorkingDirectory(shared.path());
        const QString script = QStringLiteral(
            "import socket,sys\n"
            "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(4)\n"
            "print('ready', flush=True)\n"
            "c,_=s.accept(); c.settimeout(5)\n"
            "got=b''\n"
            "try:\n"
            "  got=c.recv(200)\n"
            "  c.sendall(b'raised\\n')\n"
            "except Exception: pass\n"
            "print('got', got.decode(errors='replace').strip() or '-', flush=True)\n");
        // As the user "nobody" (setpriv, of util-linux).
        other.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"),
                                                QStringLiteral("-c"), script, foreign});
        QVERIFY(other.waitForStarted());
        QByteArray said;
        while (!said.contains("ready") && other.waitForReadyRead(20000)) said += other.readAllStandardOutput();
        QVERIFY2(said.contains("ready"), said.constData());
        QFile::remove(socket);
        QVERIFY(QFile::rename(foreign, socket));
        qputenv("XDG_ACTIVATION_TOKEN", "launch-99_TIME1");
        const bool answered = second.handOver();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QVERIFY(!answered);
        QVERIFY(other.waitForFinished(20000));
        said += other.readAllStandardOutput();
        QVERIFY2(said.contains("got -"), said.constData());
        QFile::remove(socket);
    }

    // Connections that say nothing are closed after a short while; and when
    // accepting one fails (no file left to open) the holder listens again
    // as soon as files are free, so a later start still hands over.
    void idleConnectionsAndFailedAccept() {
        InstanceLock held(path_);
        QVERIFY(held.tryLock());
        int raised = 0;
        QVERIFY(held.answerSecondStarts([&](const QByteArray &) { ++raised; }));
        QLocalSocket idle;
        idle.connectToServer(held.socketPath());
        QVERIFY(idle.waitForConnected(5000));
        QTRY_VERIFY_WITH_TIMEOUT(idle.state() == QLocalSocket::UnconnectedState, 20000);

        // Use up the files the process may open, with connections.
        struct rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        struct rlimit low = before;
        low.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size() + 8);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int i = 0; i < 64; ++i) {
            auto c = std::make_unique<QLocalSocket>();
            c->connectToServer(held.socketPath());
            if (c->state() != QLocalSocket::ConnectedState) break;
            clients.push_back(std::move(c));
        }
        QVERIFY(!clients.empty());
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        clients.clear();
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);

        bool answered = false;
        InstanceLock second(path_);
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            std::unique_ptr<QThread> asking(QThread::create([&] { answered = second.handOver(); }));
            asking->start();
            while (!asking->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return answered;
        }()), 30000);
        QVERIFY(raised >= 1);
    }
};

TILLVORO_TEST(InstanceLockTest, "instance_lock")
#include "tst_instance_lock.moc"
