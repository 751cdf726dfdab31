#include "instance_lock.h"
#include "platform/app_log.h"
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
#include <QTimer>
#include <algorithm>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcInstance, "tillvoro.instance")

namespace {
// "raise" and, after a blank, the activation token; the answer "raised".
const QByteArray kRaise = "raise";
const QByteArray kRaised = "raised\n";

// How long a connection may stay without saying what it wants, and how many
// may be open at once: a second start says it at once, so anything slower
// is no client of ours, and idle connections cannot use up the files the
// process may open.
constexpr int kIdleMs = 2000;
constexpr int kMostPeers = 8;
// How often the holder looks whether its socket still listens (Qt's server
// stops for good when accepting a connection fails, e.g. at the file limit).
constexpr int kListenCheckMs = 1000;

// The user id of the process at the other end of a connected local socket
// (-1 when it cannot be told).
qint64 peerUid(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return -1;
    return qint64(cred.uid);
#else
    Q_UNUSED(descriptor);
    return -1;
#endif
}

// Whether the peer is a process of this user account.
bool peerIsOwnUser(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    return peerUid(descriptor) == qint64(::geteuid());
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

// A folder of this user alone: owned by the user, nobody else may enter it.
// sockaddr_un's path less its closing zero, and what a socket's own name
// ("/tillvoro-desk-<16 hex>.sock") takes of it.
constexpr int kSocketPathMost = 107;
constexpr int kSocketNameBytes = 36;

bool privateFolder(const QString &folder) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
#else
    return QFileInfo(folder).isDir();
#endif
}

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

QString InstanceLock::socketFolder() {
    // The session's runtime folder; without one (a session that sets no
    // XDG_RUNTIME_DIR) a folder of the user's own state, never the shared
    // temporary folder, where another account could take the name first.
    QString folder;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const auto ownerOnly = [](const QString &f) {
        QDir().mkpath(f);
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    if (folder.isEmpty()) {
        folder = AppLog::stateFolder() + "/run";
        ownerOnly(folder);
    }
    // A local socket's path holds at most kSocketPathMost bytes: a folder too
    // deep for it (a long home path) gives way to a short one of the user's
    // own in the temporary folder, owner only and checked below, as other
    // programs keep theirs.
    if (QFile::encodeName(folder).size() + kSocketNameBytes > kSocketPathMost) {
        const QString uid = QString::number(::geteuid());
        folder = QDir::tempPath() + "/tillvoro-desk-" + uid;
        if (QFile::encodeName(folder).size() + kSocketNameBytes > kSocketPathMost) folder = "/tmp/tillvoro-desk-" + uid;
        ownerOnly(folder);
    }
    if (!privateFolder(folder)) {
        qCWarning(lcInstance).noquote() << "no hand-over socket: the folder" << folder << "is not the user's own";
        return {};
    }
    return folder;
}

QString InstanceLock::socketPath() const {
    const QString folder = socketFolder();
    if (folder.isEmpty()) return {};
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(path_).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + "/tillvoro-desk-" + QString::fromLatin1(digest.left(16)) + ".sock";
}

bool InstanceLock::answerSecondStarts(std::function<void(const QByteArray &token)> raise) {
    if (!lock_.isLocked()) return false;
    const QString socket = socketPath();
    if (socket.isEmpty()) return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socket);  // ours: we hold the lock, so a socket left there is of a client gone
    if (!server_->listen(socket)) {
        qCWarning(lcInstance) << "no hand-over socket:" << server_->errorString();
        server_.reset();
        return false;
    }
    QLocalServer *server = server_.get();
    // Qt's server closes its socket for good when an accept fails (too many
    // files open): listen again as soon as it can.
    auto listenAgain = [server, socket] {
        if (server->socketDescriptor() != -1) return;
        server->close();
        QLocalServer::removeServer(socket);
        if (server->listen(socket)) qCInfo(lcInstance) << "the hand-over socket listens again";
    };
    auto *check = new QTimer(server);
    check->setInterval(kListenCheckMs);
    QObject::connect(check, &QTimer::timeout, server, listenAgain);
    check->start();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, listenAgain, raise = std::move(raise)] {
        while (QLocalSocket *peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QObject::destroyed, server, listenAgain);
            const int open = int(server->findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly).size());
            if (open > kMostPeers || !peerIsOwnUser(peer->socketDescriptor())) {
                if (open <= kMostPeers) qCWarning(lcInstance) << "a connection of another user on the hand-over socket was closed";
                peer->abort();
                peer->deleteLater();
                continue;
            }
            // A connection that says nothing is closed soon.
            QTimer::singleShot(kIdleMs, peer, [peer] {
                peer->abort();
                peer->deleteLater();
            });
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
    const QString path = socketPath();
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000)) return false;
    // Only a client of this user account gets the launcher's token.
    if (!peerIsOwnUser(socket.socketDescriptor())) {
        qCWarning(lcInstance).noquote() << "the hand-over socket" << path << "is held by another user; not used";
        socket.abort();
        return false;
    }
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
