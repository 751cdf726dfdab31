#pragma once
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One running client per user account: a lock file beside the user
// databases. Two clients of one account would each upload the unsynced
// sales (the guard against a second upload of a sale lives in one process)
// and so post them twice. The lock goes with the process, also when it is
// killed: a lock whose process is gone is taken over, whoever wrote it.
//
// The holder also answers on a local socket named after the lock (in a
// folder of the user's own, owner only, and talking only to processes of
// the same user): a second start asks it to raise its window and leaves.
class InstanceLock {
public:
    InstanceLock();  // at defaultPath()
    explicit InstanceLock(const QString &path);
    ~InstanceLock();

    // True when this process now holds the lock (or held it already).
    bool tryLock();
    bool isLocked() const { return lock_.isLocked(); }
    // The process id of the client that holds it (0 when unknown).
    qint64 holder() const;
    const QString &path() const { return path_; }

    // Holder: answers second starts by calling raise with the second
    // start's activation token (empty when it had none). False when the
    // socket cannot be opened (the program runs on, without the hand-over).
    bool answerSecondStarts(std::function<void(const QByteArray &token)> raise);
    // Second start: asks the holder to raise its window, handing it the
    // token its launcher gave it (XDG_ACTIVATION_TOKEN under Wayland,
    // DESKTOP_STARTUP_ID under X11), so that the desktop lets that window
    // come to the front; true once the holder said it did. Waits a few
    // seconds at most, also for a holder that does not answer.
    bool handOver() const;
    // The socket's path: the socket folder, "tillvoro-desk-", a digest of
    // the lock's path, ".sock" (empty when there is no folder of the user's own).
    QString socketPath() const;
    // The user's runtime folder; without XDG_RUNTIME_DIR the folder "run"
    // of the user's state folder, made owner-only. Empty when the folder is
    // not the user's own or others may enter it.
    static QString socketFolder();

    // The documents folder text + "DudEder.lock", beside the "DudEder<id>.db"
    // files it guards.
    static QString defaultPath();

private:
    // Removes the lock file when its process is gone: when no process holds
    // the file's lock and the process it names has ended (or it names none
    // and is older than a few seconds). Qt's own take-over opens the file
    // for writing, which fails on a file another account wrote.
    bool removeIfStale();

    QString path_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
};
