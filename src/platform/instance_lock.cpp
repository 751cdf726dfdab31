#include "instance_lock.h"
#include "platform/documents.h"
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

InstanceLock::InstanceLock() : InstanceLock(defaultPath()) {}

InstanceLock::InstanceLock(const QString &path) : path_(path), lock_(path) {
    lock_.setStaleLockTime(0);  // a running client keeps its lock however long it runs
}

bool InstanceLock::tryLock() {
    if (lock_.isLocked()) return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    return lock_.tryLock(0);
}

qint64 InstanceLock::holder() const {
    qint64 pid = 0;
    QString host, app;
    return lock_.getLockInfo(&pid, &host, &app) ? pid : 0;
}

QString InstanceLock::defaultPath() {
    const QString documents = Documents::path();
    if (!documents.isEmpty()) return documents + "DudEder.lock";
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/DudEder.lock";
}
