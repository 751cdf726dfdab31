/*
 * Stores each user file's till identity in row 1 of installation_identity and caches, per user,
 * what the last check found. check() compares the stored identity, machine id and device:inode
 * with the current ones. On a match it keeps the stored identity. Otherwise it writes a fresh
 * random one, appends the old identity to the comma-joined renewed_from list and sets notice, but
 * both only when the old identity had the eight-digit form. id() and renewedFrom() read only those
 * caches, so they stay empty for a user until check() has run for that user in this process.
 */
#include "installation.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// Empty until setMachineIdFiles is called, and machineId then falls back to the two system files.
QStringList &machineFiles() {
    static QStringList files;
    return files;
}
// user id -> the identity checked at the open of that user's file
QHash<int, QString> &checked() {
    static QHash<int, QString> ids;
    return ids;
}
// user id -> the identities that file carried before it was copied or moved
QHash<int, QStringList> &earlier() {
    static QHash<int, QStringList> ids;
    return ids;
}

// Always eight lower-case hexadecimal digits, zero-padded: a generated 0x2af3 gives "00002af3",
// which passes the form check in check().
QString freshId() { return QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0')); }
}  // namespace

void Installation::setMachineIdFiles(const QStringList &paths) { machineFiles() = paths; }

QString Installation::machineId() {
    const QStringList files = machineFiles().isEmpty()
                                  ? QStringList{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}
                                  : machineFiles();
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        // At most 256 bytes are read; a file that is empty or holds only whitespace is skipped
        // like one that cannot be opened.
        const QString id = QString::fromLatin1(f.read(256)).trimmed();
        if (!id.isEmpty()) return id;
    }
    return {};
}

QString Installation::fileIdentity(const QString &path) {
#ifdef Q_OS_UNIX
    struct stat st;
    // Any stat failure, such as a missing file, gives the empty identity; off Unix it is always
    // empty, so there the file part of check() compares empty with empty and matches.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return QStringLiteral("%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
#else
    Q_UNUSED(path);
    return {};
#endif
}

bool Installation::check(QSqlDatabase &db, const QString &path, int userId) {
    const QString machine = machineId(), file = fileIdentity(path);
    QSqlQuery q(db);
    QString kept, keptMachine, keptFile;
    QStringList before;
    bool found = false;
    if (q.exec(QStringLiteral("SELECT installation, machine, file, renewed_from FROM installation_identity WHERE id = 1")) &&
        q.next()) {
        found = true;
        kept = q.value(0).toString();
        keptMachine = q.value(1).toString();
        keptFile = q.value(2).toString();
        // SkipEmptyParts turns an empty column into an empty list rather than a list of one empty
        // entry.
        before = q.value(3).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}$"));
    // A stored identity not of the eight-digit form never matches, so such a file is given a new
    // identity as well.
    if (found && form.match(kept).hasMatch() && keptMachine == machine && keptFile == file) {
        checked()[userId] = kept;
        earlier()[userId] = before;
        return true;
    }
    // False both when no row exists and when the stored identity is malformed; then notice is
    // written as 0 and nothing is added to renewed_from.
    const bool copied = found && form.match(kept).hasMatch();
    // The sales made under the identity left behind belong to the till
    // that keeps it (the original, when this is a copy).
    if (copied && !before.contains(kept)) before << kept;
    QString made = freshId();
    while (made == kept || before.contains(made)) made = freshId();
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO installation_identity (id, installation, machine, file, notice, "
                             "renewed_from) VALUES (1, ?, ?, ?, ?, ?)"));
    q.addBindValue(made);
    q.addBindValue(machine);
    q.addBindValue(file);
    q.addBindValue(copied ? 1 : 0);
    q.addBindValue(before.join(QLatin1Char(',')));
    // On failure the caches are left as they were, so id() keeps whatever an earlier check gave
    // this user.
    if (!q.exec()) {
        qWarning().noquote() << "The till's identity could not be stored:" << q.lastError().text();
        return false;
    }
    if (copied)
        qWarning().noquote() << QStringLiteral("The database of user %1 was copied or moved (%2): this till takes a "
                                               "new identity, %3, for its next invoice numbers")
                                    .arg(userId)
                                    .arg(keptMachine != machine ? QStringLiteral("another machine")
                                                                : QStringLiteral("another file"))
                                    .arg(made);
    checked()[userId] = made;
    earlier()[userId] = before;
    return true;
}

QStringList Installation::renewedFrom() {
    const auto user = currentUserId();
    // Empty when nobody is signed in or no database is available, whatever the cache holds.
    if (!user || !DbProvider().database().isValid()) return {};
    return earlier().value(*user);
}

bool Installation::madeUnderEarlierIdentity(const QString &invoiceNo) {
    // "<user>_<date>T<time>_<till>_<sale id>": the till's part
    const QStringList parts = invoiceNo.split(QLatin1Char('_'));
    if (parts.size() != 4) return false;
    return renewedFrom().contains(parts[2]);
}

QString Installation::id() {
    const auto user = currentUserId();
    if (!user || !DbProvider().database().isValid()) return {};
    return checked().value(*user);
}

bool Installation::takeRenewalNotice() {
    QSqlDatabase db = DbProvider().database();
    if (!db.isValid()) return false;
    QSqlQuery q(db);
    // The condition notice = 1 makes clearing and testing one step: a second call changes no row
    // and returns false.
    if (!q.exec(QStringLiteral("UPDATE installation_identity SET notice = 0 WHERE id = 1 AND notice = 1"))) return false;
    return q.numRowsAffected() > 0;
}

QString Installation::renewalText() { return translate(QStringLiteral("till_identity_renewed")); }
