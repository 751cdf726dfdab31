#pragma once
#include "json.h"
#include "models/db_result.h"
#include "models/send_clock.h"
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The back-office writes of this user whose outcome the server has not
// proved yet, and the ones it confirmed lately, in the user's file (table
// "backoffice_writes"). A write is recorded before it is sent, with what
// identifies it: its kind ("expense", "contact_payment", ...), the fields
// that make it unique (its identity, a JSON map without the time of the
// send), the reference this client made for it and the times. It stays
// pending until a reply proves the outcome or a lookup on the server finds
// it; a confirmed write keeps the server id it got (when the reply named
// one), so a later lookup never takes that record for another write.
struct BackOfficeWriteRow {
    qint64 id = 0;
    QString kind;
    QString ref;        // the reference this client made ("TD-..."), sent where the server keeps one
    Json identity;      // the fields that make the write unique
    qint64 madeAt = 0;  // ms since the epoch: the write's first send
    // ms: the last send without an answer; 0 once an answer came; -1 when
    // no send of it can have reached the server (the connection was refused)
    qint64 sentAt = 0;
    // Beside sentAt, the monotonic time of that send and the boot it was in
    // (-1 and empty for sends recorded before these were kept).
    qint64 sentMono = -1;
    QString sentBoot;
    bool confirmed = false;
    // The user was asked what to do with it and closed the question without
    // an answer: the form that offers it again asks again at its opening.
    bool asked = false;
    QString serverId;   // the server record it ended as, when known
    Json form;          // what its form held as typed (a JSON map; null when none was kept)

    // The last send without an answer as a SendTime: how long ago it left,
    // never longer than it was, whichever way the wall clock was moved.
    SendTime lastSend() const { return SendTime{sentAt, sentMono, sentBoot}; }
};

class BackOfficeWrites {
public:
    // The pending write of that kind and identity, if any.
    static DbResult<std::optional<BackOfficeWriteRow>> pending(const QString &kind, const Json &identity);
    // Every pending write of a kind, oldest first.
    static DbResult<QList<BackOfficeWriteRow>> allPending(const QString &kind);
    // The confirmed writes of a kind made since `sinceMs` (their server ids
    // and identities: records a lookup must not take for another write).
    static DbResult<QList<BackOfficeWriteRow>> confirmedSince(const QString &kind, qint64 sinceMs);
    // A new pending write, sent now, with what its form held; its row id.
    static DbResult<qint64> add(const QString &kind, const QString &ref, const Json &identity, const Json &form = nullptr);
    // The newest pending write of a kind whose form `fits` takes (every one
    // when none is given), with its form; nullopt when there is none.
    static DbResult<std::optional<BackOfficeWriteRow>> newestPending(const QString &kind,
                                                                     const std::function<bool(const Json &form)> &fits = {});
    // Sent again now (after a lookup said it is not on the server).
    static DbResult<bool> sentAgain(qint64 id);
    // An answer came that proves nothing: the server is done with the
    // request, so the next try looks it up at once.
    static DbResult<bool> answered(qint64 id);
    // The send never reached the server: the next press sends it at once.
    static DbResult<bool> notSent(qint64 id);
    // Its question was closed without an answer (BackOfficeWriteRow::asked).
    static DbResult<bool> markAsked(qint64 id);
    // Confirmed by the reply or found by a lookup, as that server record.
    static DbResult<bool> confirm(qint64 id, const QString &serverId);
    // Refused: the server did not take it; the record goes.
    static DbResult<bool> drop(qint64 id);
    // The confirmed writes older than `beforeMs` go (pending ones stay).
    static DbResult<int> forgetConfirmedBefore(qint64 beforeMs);

    // A fresh client reference: "TD-" and twelve hexadecimal digits.
    static QString newRef();
    // The identity as stored and compared (compact JSON, member order kept).
    static QString identityText(const Json &identity);
};
