#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// This till's own identity among the tills of the business: eight lower-case
// hexadecimal digits that every invoice number it makes carries
// (Sell::invoiceNumber). It is kept in the user's file beside what a copy of
// that file cannot bring along: the machine's id (/etc/machine-id, or
// /var/lib/dbus/machine-id) and the file's own identity (its device and
// inode). It is checked each time the file is opened; when either no longer
// fits (the folder was copied to another till, restored from a backup, or
// moved to another machine), a new identity is made before the next sale and
// the cashier is told once (takeRenewalNotice). A file from before this
// check, which cannot tell whether it was copied, takes a new one too,
// without a notice. Sales made earlier keep their numbers.
class Installation {
public:
    // Run by DbProvider right after it opened (and upgraded) the file at
    // `path` for that user; false when the identity could not be written.
    static bool check(QSqlDatabase &db, const QString &path, int userId);
    // The identity of the signed-in user's file (opened when needed); empty
    // when the file cannot be opened.
    static QString id();
    // True once after the identity of the signed-in user's file was renewed
    // because the file was copied or moved; the mark goes with the call.
    static bool takeRenewalNotice();
    // What the cashier is told then, in the current language.
    static QString renewalText();
    // The identities the signed-in user's file had before it was copied or
    // moved (oldest first; empty for a file never copied). Sales numbered
    // under them were made on the till that keeps that identity: this one
    // never creates them on the server, it only takes them once the server
    // shows them (Sell::createApiSell).
    static QStringList renewedFrom();
    // The invoice number (of the business-wide form) carries one of those.
    static bool madeUnderEarlierIdentity(const QString &invoiceNo);

    // The machine's id: the first of these files that holds one (tests
    // point it elsewhere; empty: the system's files).
    static void setMachineIdFiles(const QStringList &paths);
    static QString machineId();
    // "<device>:<inode>" of the file, or empty when it cannot be read.
    static QString fileIdentity(const QString &path);
};
