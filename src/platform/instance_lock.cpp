#include "instance_lock.h"
#include "platform/documents.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcInstance, "tillvoro.instance")

namespace {
// "raise" and, after a blank, the activation token; the answer "raised".
const QByteArray kRaise = "raise";
const QByteArray kRaised = "raised\n";

// A launcher's token: printable ASCII without blanks, as the desktops make them.
bool plausibleToken(const QByteArray &token) {
    if (token.isEmpty() || token.size() > 256) return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}
}  // namespace

InstanceLock::InstanceLock() : InstanceLock(defaultPath()) {}

InstanceLock::InstanceLock(const QString &path) : path_(path), lock_(path) {
    lock_.setStaleLockTime(0);  // a running client keeps its lock however long it runs
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock() {
    if (lock_.isLocked()) return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (lock_.tryLock(0)) return true;
    return lock_.error() == QLockFile::LockFailedError && removeIfStale() && lock_.tryLock(0);
}

bool InstanceLock::removeIfStale() {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // gone already (tryLock again), or unreadable: its writer is unknown
    // A living holder keeps an exclusive lock on the file (QLockFile does).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    QFile file;
    bool stale = false;
    qint64 pid = 0;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        const QList<QByteArray> lines = file.read(4096).split('\n');
        pid = lines.value(0).trimmed().toLongLong();
        const QByteArray host = lines.value(2).trimmed();
        const bool here = host.isEmpty() || host == QSysInfo::machineHostName().toLocal8Bit();
        if (pid > 0)
            stale = here && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        else  // written by a process that ended before it wrote its id
            stale = QFileInfo(path_).lastModified().secsTo(QDateTime::currentDateTime()) > 5;
        file.close();
    }
    if (stale) stale = ::unlink(QFile::encodeName(path_).constData()) == 0;
    ::close(fd);
    if (stale) qCInfo(lcInstance) << "took over the lock of process" << pid << "which is gone:" << path_;
    return stale;
#else
    return false;
#endif
}

qint64 InstanceLock::holder() const {
    qint64 pid = 0;
    QString host, app;
    return lock_.getLockInfo(&pid, &host, &app) ? pid : 0;
}

QString InstanceLock::socketPath() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(path_).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + "/tillvoro-desk-" + QString::fromLatin1(digest.left(16)) + ".sock";
}

bool InstanceLock::answerSecondStarts(std::function<void(const QByteArray &token)> raise) {
    if (!lock_.isLocked()) return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString socket = socketPath();
    QLocalServer::removeServer(socket);  // ours: we hold the lock, so a socket left there is of a client gone
    if (!server_->listen(socket)) {
        qCWarning(lcInstance) << "no hand-over socket:" << server_->errorString();
        server_.reset();
        return false;
    }
    QLocalServer *server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, raise = std::move(raise)] {
        while (QLocalSocket *peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, raise] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > 512) peer->abort();  // not a client of ours
                    return;
                }
                const QByteArray line = peer->readLine(512).chopped(1);
                const qsizetype blank = line.indexOf(' ');
                const QByteArray word = blank < 0 ? line : line.left(blank);
                const QByteArray token = blank < 0 ? QByteArray() : line.mid(blank + 1);
                if (word == kRaise && (token.isEmpty() || plausibleToken(token))) {
                    qCInfo(lcInstance) << "a second start handed over: raising the window";
                    raise(token);
                    peer->write(kRaised);
                    peer->flush();
                }
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

bool InstanceLock::handOver() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(2000)) return false;
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty()) token = qgetenv("DESKTOP_STARTUP_ID");
    socket.write(plausibleToken(token) ? kRaise + ' ' + token + '\n' : kRaise + '\n');
    if (!socket.waitForBytesWritten(2000)) return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(5000)) answer += socket.readAll();
    return answer.startsWith(kRaised);
}

QString InstanceLock::defaultPath() {
    const QString documents = Documents::path();
    if (!documents.isEmpty()) return documents + "DudEder.lock";
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/DudEder.lock";
}
