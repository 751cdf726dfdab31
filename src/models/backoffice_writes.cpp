/*
 * Keeps the local record of back-office writes in the "backoffice_writes" table through saledb's
 * select and change calls, with each write's typed form stored beside it in
 * "backoffice_write_forms" under the write's id. Every read goes through writeRows, which selects
 * kWriteColumns and turns each row into a BackOfficeWriteRow. Every single-row update goes through
 * writeChange, which reports whether any row was touched. add records a write before it is sent;
 * sentAgain, answered, notSent and markAsked move its send state; confirm or drop settle it;
 * forgetConfirmedBefore prunes settled writes and forms left without a write.
 */
#include "models/backoffice_writes.h"
#include <QDateTime>
#include <QUuid>

namespace {
// Missing integer columns read as 0, except sent_mono, which reads as -1 like the struct's
// default. An identity text that does not parse becomes an empty object. A form that is absent,
// unparsable or not a map becomes null, so callers test form.is_object().
BackOfficeWriteRow writeRowOf(const Json &row) {
    BackOfficeWriteRow w;
    w.id = jsonInt(row, "id").value_or(0);
    w.kind = jsonText(row, "kind");
    w.ref = jsonText(row, "ref");
    // Parsing with exceptions off yields a discarded value instead of throwing on bad text.
    w.identity = Json::parse(jsonText(row, "identity").toStdString(), nullptr, false);
    if (w.identity.is_discarded()) w.identity = Json::object();
    w.madeAt = jsonInt(row, "made_at").value_or(0);
    w.sentAt = jsonInt(row, "sent_at").value_or(0);
    w.sentMono = jsonInt(row, "sent_mono").value_or(-1);
    w.sentBoot = jsonText(row, "sent_boot");
    w.confirmed = jsonInt(row, "confirmed").value_or(0) != 0;
    w.asked = jsonInt(row, "asked").value_or(0) != 0;
    w.serverId = jsonText(row, "server_id");
    const QString form = jsonText(row, "form");
    if (!form.isEmpty()) {
        w.form = Json::parse(form.toStdString(), nullptr, false);
        if (w.form.is_discarded() || !w.form.is_object()) w.form = nullptr;
    }
    return w;
}

DbResult<QList<BackOfficeWriteRow>> writeRows(const QString &sql, const QVariantList &binds) {
    auto r = saledb::select(sql, binds);
    // A database failure is passed on with its message, retyped for the list.
    if (!r) return r.as<QList<BackOfficeWriteRow>>();
    QList<BackOfficeWriteRow> out;
    for (const Json &row : *r) out.append(writeRowOf(row));
    return DbResult<QList<BackOfficeWriteRow>>::success(out);
}

DbResult<bool> writeChange(const QString &sql, const QVariantList &binds) {
    auto r = saledb::change(sql, binds);
    if (!r) return r.as<bool>();
    // True only when at least one row changed, so updating an id that no longer exists gives
    // success(false) rather than a failure.
    return DbResult<bool>::success(*r > 0);
}

// The form comes from a correlated subquery, so a write without a stored form reads with form
// NULL.
const QString kWriteColumns = QStringLiteral("id, kind, ref, identity, made_at, sent_at, sent_mono, sent_boot, confirmed, asked, server_id, "
                                             "(SELECT form FROM backoffice_write_forms WHERE write_id = backoffice_writes.id) AS form");
}  // namespace

// The same text is written by add and compared by pending, so a match needs both identities to
// dump to exactly the same text.
QString BackOfficeWrites::identityText(const Json &identity) { return qs(identity.dump()); }

QString BackOfficeWrites::newRef() {
    // Id128 gives 32 hexadecimal digits without braces or dashes; only the first twelve are kept
    // after "TD-".
    return QStringLiteral("TD-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// The identity is matched as text. When several unconfirmed writes share kind and identity, ORDER
// BY id returns the oldest.
DbResult<std::optional<BackOfficeWriteRow>> BackOfficeWrites::pending(const QString &kind, const Json &identity) {
    auto r = writeRows(QStringLiteral("SELECT %1 FROM backoffice_writes WHERE kind = ? AND identity = ? AND confirmed = 0 "
                                      "ORDER BY id LIMIT 1")
                           .arg(kWriteColumns),
                       {kind, identityText(identity)});
    if (!r) return r.as<std::optional<BackOfficeWriteRow>>();
    std::optional<BackOfficeWriteRow> out;
    if (!r->isEmpty()) out = r->first();
    return DbResult<std::optional<BackOfficeWriteRow>>::success(out);
}

DbResult<QList<BackOfficeWriteRow>> BackOfficeWrites::allPending(const QString &kind) {
    return writeRows(
        QStringLiteral("SELECT %1 FROM backoffice_writes WHERE kind = ? AND confirmed = 0 ORDER BY id").arg(kWriteColumns),
        {kind});
}

DbResult<QList<BackOfficeWriteRow>> BackOfficeWrites::confirmedSince(const QString &kind, qint64 sinceMs) {
    return writeRows(QStringLiteral("SELECT %1 FROM backoffice_writes WHERE kind = ? AND confirmed = 1 AND made_at >= ? "
                                    "ORDER BY id")
                         .arg(kWriteColumns),
                     {kind, sinceMs});
}

// made_at takes the wall clock at insert and the sent columns take SendTime::now(); confirmed
// starts at 0. The new row id is read back by its ref, so each call needs a fresh ref from newRef.
DbResult<qint64> BackOfficeWrites::add(const QString &kind, const QString &ref, const Json &identity, const Json &form) {
    const SendTime sent = SendTime::now();
    auto r = saledb::change(QStringLiteral("INSERT INTO backoffice_writes (kind, ref, identity, made_at, sent_at, sent_mono, "
                                           "sent_boot, confirmed) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                            {kind, ref, identityText(identity), QDateTime::currentMSecsSinceEpoch(), sent.wall, sent.mono,
                             sent.boot});
    if (!r) return r.as<qint64>();
    auto id = saledb::select(QStringLiteral("SELECT id FROM backoffice_writes WHERE ref = ?"), {ref});
    if (!id) return id.as<qint64>();
    // An insert that reported success but whose ref cannot be found again is returned as a
    // failure.
    if (id->empty()) return DbResult<qint64>::failure(QStringLiteral("the write %1 was not stored").arg(ref));
    const qint64 rowId = jsonInt((*id)[0], "id").value_or(0);
    // A null or non-map form stores nothing.
    if (form.is_object()) {
        // Without its form the write is still made once; only the reopened
        // screen cannot offer it again.
        (void)saledb::change(QStringLiteral("INSERT OR REPLACE INTO backoffice_write_forms (write_id, form) VALUES (?, ?)"),
                             {rowId, identityText(form)});
    }
    return DbResult<qint64>::success(rowId);
}

// Walks allPending, which is oldest first, from its end, so the highest id whose form is a map and
// that fits accepts wins. Example: pending ids 3, 5 and 8, with forms on 3 and 5 and none on 8,
// returns 5 when fits is empty.
DbResult<std::optional<BackOfficeWriteRow>> BackOfficeWrites::newestPending(const QString &kind,
                                                                            const std::function<bool(const Json &)> &fits) {
    auto r = allPending(kind);
    if (!r) return r.as<std::optional<BackOfficeWriteRow>>();
    std::optional<BackOfficeWriteRow> out;
    for (auto it = r->crbegin(); it != r->crend() && !out; ++it)
        if (it->form.is_object() && (!fits || fits(it->form))) out = *it;
    return DbResult<std::optional<BackOfficeWriteRow>>::success(out);
}

// Stamps a fresh send and clears asked. made_at is left alone, so confirmedSince still dates the
// write by its first send.
DbResult<bool> BackOfficeWrites::sentAgain(qint64 id) {
    const SendTime sent = SendTime::now();
    return writeChange(QStringLiteral("UPDATE backoffice_writes SET sent_at = ?, sent_mono = ?, sent_boot = ?, asked = 0 WHERE id = ?"),
                       {sent.wall, sent.mono, sent.boot, id});
}

// Only sent_at changes; sent_mono and sent_boot keep the values of the last send.
DbResult<bool> BackOfficeWrites::answered(qint64 id) {
    return writeChange(QStringLiteral("UPDATE backoffice_writes SET sent_at = 0 WHERE id = ?"), {id});
}

DbResult<bool> BackOfficeWrites::markAsked(qint64 id) {
    return writeChange(QStringLiteral("UPDATE backoffice_writes SET asked = 1 WHERE id = ?"), {id});
}

DbResult<bool> BackOfficeWrites::notSent(qint64 id) {
    return writeChange(QStringLiteral("UPDATE backoffice_writes SET sent_at = -1 WHERE id = ?"), {id});
}

// An empty serverId is stored as NULL rather than as empty text.
DbResult<bool> BackOfficeWrites::confirm(qint64 id, const QString &serverId) {
    // A settled write is no longer offered again (only pending ones are);
    // its form stays while it is kept, for the lookups of later writes.
    return writeChange(QStringLiteral("UPDATE backoffice_writes SET confirmed = 1, sent_at = 0, asked = 0, server_id = ? WHERE id = ?"),
                       {serverId.isEmpty() ? QVariant() : QVariant(serverId), id});
}

// The form goes first and that delete's outcome is ignored; the result returned is the write's own
// delete.
DbResult<bool> BackOfficeWrites::drop(qint64 id) {
    (void)saledb::change(QStringLiteral("DELETE FROM backoffice_write_forms WHERE write_id = ?"), {id});
    return writeChange(QStringLiteral("DELETE FROM backoffice_writes WHERE id = ?"), {id});
}

// Returns the count of writes deleted by the first statement. The second statement removes every
// form whose write no longer exists, including forms left by earlier deletes, and its outcome is
// not reported.
DbResult<int> BackOfficeWrites::forgetConfirmedBefore(qint64 beforeMs) {
    // Pending writes are never removed here, however old they are.
    auto r = saledb::change(QStringLiteral("DELETE FROM backoffice_writes WHERE confirmed = 1 AND made_at < ?"), {beforeMs});
    (void)saledb::change(QStringLiteral("DELETE FROM backoffice_write_forms WHERE write_id NOT IN (SELECT id FROM backoffice_writes)"));
    return r;
}
