#pragma once
#include <QLockFile>
#include <QString>

// One running client per user account: a lock file beside the user
// databases. Two clients of one account would each upload the unsynced
// sales (the guard against a second upload of a sale lives in one process)
// and so post them twice. The lock goes with the process, also when it is
// killed: a lock whose process is gone is taken over.
class InstanceLock {
public:
    InstanceLock();  // at defaultPath()
    explicit InstanceLock(const QString &path);

    // True when this process now holds the lock (or held it already).
    bool tryLock();
    bool isLocked() const { return lock_.isLocked(); }
    // The process id of the client that holds it (0 when unknown).
    qint64 holder() const;
    const QString &path() const { return path_; }

    // The documents folder text + "DudEder.lock", beside the "DudEder<id>.db"
    // files it guards.
    static QString defaultPath();

private:
    QString path_;
    QLockFile lock_;
};
