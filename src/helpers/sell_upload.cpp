// The sale upload: Sell::createApiSell() and Sell::deleteSale() send the
// local sales to the server and store what it answers, so they live above
// both the sale tables and the sale server client.
#include "models/sell.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/sale_totals.h"
#include "apis/http.h"
#include "money.h"
#include "config.h"
#include "apis/sell_api.h"
#include "apis/session_watch.h"
#include "models/database.h"
#include "models/installation.h"
#include "models/payment_database.h"
#include "models/sale_record.h"
#include "models/sale_store.h"
#include "models/sell_database.h"
#include "models/system.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QPair>
#include <QSet>
#include <algorithm>

namespace {

// Sales whose upload is under way, per user: a second upload of one of them
// (say a sync of all during the upload right after a save) leaves it alone.
QSet<QPair<int, qint64>> &uploadsInFlight() {
    static QSet<QPair<int, qint64>> set;
    return set;
}

class InFlight {
public:
    InFlight(int user, qint64 sellId) : key_(user, sellId) {
        acquired_ = !uploadsInFlight().contains(key_);
        if (acquired_) uploadsInFlight().insert(key_);
    }
    ~InFlight() {
        if (acquired_) uploadsInFlight().remove(key_);
    }
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
    bool acquired() const { return acquired_; }

private:
    QPair<int, qint64> key_;
    bool acquired_ = false;
};

// The server's payment lines as local rows, or nullopt when the member is
// missing or not a list of maps with storable values (the local lines then stay).
std::optional<QList<Json>> serverPaymentLines(const Json &reply, qint64 sellId) {
    if (!reply.is_object() || !reply.contains("payment_lines")) return std::nullopt;
    const Json &lines = reply["payment_lines"];
    if (!lines.is_array()) {
        if (!lines.is_null()) qWarning().noquote() << "The payment lines of the reply are not a list; the local payment lines stay";
        return std::nullopt;
    }
    QList<Json> out;
    for (const Json &l : lines) {
        if (!l.is_object()) {
            qWarning().noquote() << "A payment line of the reply is not a map; the local payment lines stay";
            return std::nullopt;
        }
        Json isReturn = jsonMember(l, "is_return");
        Json row{{"sell_id", sellId},
                 {"method", jsonMember(l, "method")},
                 {"amount", jsonMember(l, "amount")},
                 {"note", jsonMember(l, "note")},
                 {"payment_id", jsonMember(l, "id")},
                 {"is_return", isReturn.is_null() ? Json(0) : isReturn},
                 {"account_id", jsonMember(l, "account_id")}};
        if (!saledb::checkColumns(row, PaymentDatabase::columns()).isEmpty()) {
            qWarning().noquote() << "A payment line of the reply has values that cannot be stored; the local payment lines stay";
            return std::nullopt;
        }
        out << row;
    }
    return out;
}

// Writes what a successful upload gives, in one transaction: the sale's sync
// columns and, when the reply carries them, the server's payment lines in
// place of the local ones; the outcome is known, so the create mark goes.
// The payments a body carries (a create body holds them in its one sale).
Json sentPayments(const Json &body) {
    if (body.contains("sells")) return body["sells"][0].value("payments", Json());
    return Json{{"payments", body.value("payments", Json())}, {"change_return_id", body.value("change_return_id", Json())}};
}

// `sent` is the body the reply answers (null: nothing to compare). When the
// cashier changed the sale while the request was out, the reply does not
// cover the change: the sale keeps is_synced 0 so the next upload sends it,
// and the local payment lines stay unless they are still the ones sent.
DbResult<bool> storeUploadResult(qint64 sellId, const Json &sellColumns,
                                 std::optional<QList<Json>> paymentLines, const Json &sent = nullptr) {
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return DbResult<bool>::failure(error);
    saledb::Transaction tx(*db);
    if (!tx.begun()) return DbResult<bool>::failure(tx.error());
    SellDatabase sells;
    Json columns = sellColumns;
    if (!sent.is_null()) {
        auto current = SaleStore::load(sellId);
        if (!current) return current.as<bool>();
        if (!*current) return DbResult<bool>::success(true);  // deleted meanwhile
        const Json now = sent.contains("sells") ? Sell::createBody(**current) : Sell::updateBody(**current);
        if (now != sent) {
            qInfo().noquote() << QStringLiteral("Sale %1 changed during its upload; it is sent again").arg(sellId);
            columns.erase("is_synced");
            if (sentPayments(now) != sentPayments(sent)) paymentLines.reset();
        }
    }
    auto updated = sells.updateSells(sellId, columns);
    if (!updated) return updated.as<bool>();
    auto cleared = sells.clearCreateStarted(sellId);
    if (!cleared) return cleared;
    // The server holds the sale as sent: an earlier uncertain update is
    // overtaken, and an earlier delete did not take effect.
    for (const char *method : {"PUT", "DELETE"}) {
        auto done = sells.clearSendStarted(sellId, QLatin1String(method));
        if (!done) return done;
    }
    if (paymentLines) {
        PaymentDatabase payments;
        auto removed = payments.remove(sellId);
        if (!removed) return removed.as<bool>();
        for (const Json &row : *paymentLines) {
            auto stored = payments.store(row);
            if (!stored) return stored.as<bool>();
        }
    }
    if (!tx.commit()) return DbResult<bool>::failure(tx.error());
    return DbResult<bool>::success(true);
}

QString replyError(const Json &reply) {
    QString text = jsonText(reply, "error");
    if (reply.contains("status")) text += QStringLiteral(" (status %1)").arg(jsonText(reply, "status"));
    return text;
}

enum class Step { Next, Stop };

// How long after a send that got no answer the server may still be at
// work on it: nothing more is sent for that sale before then. Updates and
// deletes wait twice the transfer time-out; a create is looked up instead,
// and sent again only when a lookup made the server's working time
// (Config::serverWorkMinutes) after it still does not find it.
int g_graceOverride = -1;
qint64 g_serverWorkOverride = -1;
qint64 graceMs() { return g_graceOverride >= 0 ? g_graceOverride : 2 * qint64(Http::timeoutMs()); }
qint64 serverWorkMs() {
    return g_serverWorkOverride >= 0 ? g_serverWorkOverride : qint64(Config::serverWorkMinutes) * 60 * 1000;
}

QString clockText(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("HH:mm:ss"));
}

// The time (ms since the epoch) before which nothing more may be sent for a
// sale with these uncertain updates or deletes; 0 when it may be sent now.
// The time since each send is measured so that a clock put back or forward
// never shortens the wait (SendTime). An uncertain create is settled by a
// lookup (createResendFrom).
qint64 waitUntil(const QMap<QString, SendTime> &sends) {
    qint64 until = 0;
    for (auto it = sends.begin(); it != sends.end(); ++it)
        if (it.key() != QLatin1String("POST")) until = qMax(until, it.value().waitUntil(graceMs()));
    return until;
}

// A create whose connection was cut before any answer, and before the
// client's time-out (SendTime::cut), was not kept waiting at the server: if
// the server took it at all, it makes it at its own pace. Its hold is
// derived from how quickly the server answers now (SellApi::paceMs, the
// lookup's own pages included): kCutPaceFactor times its slowest recent
// answer, at least the floor, never more than the working time. With no
// answer seen yet the working time holds.
constexpr qint64 kCutHoldFloorMs = 10000;
constexpr qint64 kCutPaceFactor = 20;
qint64 g_cutFloorOverride = -1;
qint64 cutHoldMs() {
    const qint64 pace = SellApi::paceMs();
    if (pace < 0) return serverWorkMs();
    const qint64 floor = g_cutFloorOverride >= 0 ? g_cutFloorOverride : kCutHoldFloorMs;
    return qMin(serverWorkMs(), qMax(floor, kCutPaceFactor * pace));
}

// A create that got no answer at `started` (answered: the server did answer,
// so it is done with it) and that a lookup did not find: the time from which
// it may be taken as never made, or 0 when it may be now.
// - Its time-out ran out while the server kept the connection (slow): the
//   server was seen to be slow with this very request, and the full working
//   time holds.
// - Its connection was cut before any answer (cut), or no outcome was
//   recorded because the client died while it was out (the mark alone): the
//   till saw no sign that the server was slow with it. Its send time is
//   known (monotonic time and boot id in the mark), so it waits the hold
//   derived from the server's pace as measured now, after the restart
//   (cutHoldMs, stated at the first lookup and kept): a server that answers
//   quickly and has not listed the sale well after that hold never made it.
// Marks of files kept before the outcome was recorded count as slow.
bool heldByPace(const SendTime &started) { return !started.slow; }
qint64 createResendFrom(const SendTime &started) {
    if (!heldByPace(started)) return started.waitUntil(serverWorkMs());
    return started.waitUntil(started.holdMs >= 0 ? qMin(started.holdMs, serverWorkMs()) : cutHoldMs());
}

// How long a sale deleted here stays among the deletes to check after its
// create ran into the time-out: the server was slower than the client
// allows, and may be slower than its working time too.
constexpr qint64 kDeletedCheckMs = 24LL * 3600 * 1000;

// The signed-in session, as the refusals of a send are kept by it: a digest
// of the stored token (never the token itself).
QString sessionDigest() {
    return QString::fromLatin1(
        QCryptographicHash::hash(Api::storedToken().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

bool refusedToUser(const Json &reply) {
    const auto status = jsonInt(reply, "status");
    return reply.contains("error") && (status == 401 || status == 403);
}

QString waitText(qint64 until) {
    return QStringLiteral("an earlier send may still be at the server; it is checked after %1").arg(clockText(until));
}

QString createWaitText(qint64 from) {
    return QStringLiteral("its create got no answer, and the server does not show the sale yet: it may still be "
                          "making it. The sale is looked up again at every sync and sent again only if the server "
                          "still does not have it after %1")
        .arg(clockText(from));
}

// Records what a reply of a send proves: a refusal or a proof ends the
// mark; an answer that proves nothing lets the next upload check at once;
// without an answer the mark keeps its time, for the grace period.
DbResult<bool> settleSend(qint64 sellId, const QString &method, SellApi::Outcome outcome) {
    SellDatabase sells;
    switch (outcome) {
    case SellApi::Outcome::Done:
    case SellApi::Outcome::Refused:
    case SellApi::Outcome::NotSent:
        return method == "POST" ? sells.clearCreateStarted(sellId) : sells.clearSendStarted(sellId, method);
    case SellApi::Outcome::Uncertain:
    case SellApi::Outcome::Unreadable: return sells.settleSendStarted(sellId, method);
    case SellApi::Outcome::NoAnswer: break;
    }
    return DbResult<bool>::success(true);
}

// Looks a sale whose earlier create has an unknown outcome up on the server,
// by what that create sent. A database failure fails the lookup with
// databaseError set.
QCoro::Task<SellLookup> lookUpOnServer(qint64 sellId, const Json &sentRef, QString &databaseError) {
    const Json sent = sentRef;
    auto claimed = SellDatabase().serverIds();
    if (!claimed) {
        databaseError = claimed.error;
        co_return SellLookup{SellLookup::Result::Failed, 0, databaseError, {}, {}};
    }
    SellApi api;
    SellLookup found = co_await api.find(sent, *claimed, sellId);
    co_return found;
}

// Names the server sales that hold the sale's own number with other
// contents, once a run: they are left as they are.
void noteCollisions(SellUploadReport &report, qint64 sellId, const QList<qint64> &ids, const QString &invoiceNo) {
    if (ids.isEmpty()) return;
    for (const SellUploadReport::Failure &f : report.collisions)
        if (f.sellId == sellId) return;
    QStringList names;
    for (qint64 id : ids) names << QString::number(id);
    const QString why = QStringLiteral("the server holds sale %1 under its invoice number with other contents; "
                                       "that sale is kept as it is")
                            .arg(names.join(", "));
    qWarning().noquote() << QStringLiteral("Sale %1: %2").arg(sellId).arg(why);
    report.collisions << SellUploadReport::Failure{sellId, why, false, invoiceNo};
}

// What the recovery of an unclear create found.
struct Recovered {
    qint64 serverId = 0;  // 0: the server does not have it and is no longer making it
    Json serverSale;      // the server's sale as listed, when found
    bool late = false;    // not found after the working time of a create that got no answer
};

// Recovers a sale whose earlier create has an unknown outcome; when the server
// has it, its id is stored (the sale stays unsynced). `known` is the lookup
// pass's finding for it, when the pass looked for it. Before the sale may be
// sent again after the working time of a create that got no answer, one last
// lookup is made (the pass's may be some time old). Returns nullopt when the
// run cannot go on with this sale (report written; stop set when the whole
// run must end).
QCoro::Task<std::optional<Recovered>> recoverCreate(qint64 sellId, const Json &sentRef, SendTime started, int user,
                                                    std::optional<SellLookup> known, bool knownIsLast,
                                                    SellUploadReport &report, bool &stop) {
    const Json sent = sentRef;
    const QString invoiceNo = jsonText(sent, "invoice_no");
    SellLookup found;
    for (bool last = false;; last = true) {
        QString databaseError;
        if (known && !last) {
            found = *known;
        } else {
            found = co_await lookUpOnServer(sellId, sent, databaseError);
        }
        if (!databaseError.isEmpty()) {
            report.databaseError = databaseError;
            stop = true;
            co_return std::nullopt;
        }
        if (currentUserId().value_or(0) != user) {
            report.failed << SellUploadReport::Failure{sellId, QStringLiteral("the signed-in user changed during the upload")};
            stop = true;
            co_return std::nullopt;
        }
        noteCollisions(report, sellId, found.collisions, invoiceNo);
        if (found.result == SellLookup::Result::Failed) {
            report.failed << SellUploadReport::Failure{
                sellId, QStringLiteral("an earlier send may have reached the server, which could not be asked: ") + found.error,
                true, invoiceNo};
            co_return std::nullopt;
        }
        if (found.result == SellLookup::Result::Found) break;
        if (const qint64 from = createResendFrom(started)) {
            const QString why = createWaitText(from);
            qInfo().noquote() << QStringLiteral("Sale %1 is not sent yet: %2").arg(sellId).arg(why);
            report.waiting << SellUploadReport::Failure{sellId, why, true, invoiceNo, from};
            co_return std::nullopt;
        }
        if (started.answered()) {
            qInfo().noquote() << QStringLiteral("Sale %1 is not on the server; it is sent again").arg(sellId);
            co_return Recovered{};
        }
        if (last || !known || knownIsLast) {
            qWarning().noquote() << QStringLiteral("Sale %1 is not on the server after %2; it is sent again (should "
                                                   "the server still make the first, it holds two)")
                                        .arg(sellId)
                                        .arg(heldByPace(started) ? QStringLiteral("the hold of a create that had no sign of a slow server")
                                                         : QStringLiteral("its working time"));
            co_return Recovered{0, Json(), true};
        }
    }
    qInfo().noquote() << QStringLiteral("Sale %1 reached the server earlier as %2").arg(sellId).arg(found.serverId);
    auto stored = storeUploadResult(sellId, Json{{"transaction_id", found.serverId}}, std::nullopt);
    if (!stored) {
        report.databaseError = stored.error;
        stop = true;
        co_return std::nullopt;
    }
    co_return Recovered{found.serverId, found.sale, false};
}

// The server's payment line ids put on the local lines after an update
// whose outcome was not known: a local line keeps its id when the server
// still has that line, else it takes the id of a server line of the same
// method and amount that no other local line holds, else none (it is sent
// as a new line). The change-return line takes the server's.
DbResult<bool> adoptServerPaymentIds(qint64 sellId, const Json &serverSale) {
    struct ServerLine {
        qint64 id;
        QString method;
        qint64 units;  // the amount at the business precision
        bool taken = false;
    };
    QList<ServerLine> paid;
    std::optional<qint64> returnId;
    const Json lines = jsonMember(serverSale, "payment_lines");
    if (lines.is_array())
        for (const Json &l : lines) {
            const auto id = jsonInt(l, "id");
            if (!id) continue;
            if (jsonNumber(l, "is_return") == 1) {
                if (!returnId) returnId = id;
                continue;
            }
            paid << ServerLine{*id, jsonText(l, "method"), Money::read(l, "amount").units()};
        }
    PaymentDatabase payments;
    auto local = payments.get(sellId, true);
    if (!local) return local.as<bool>();
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return DbResult<bool>::failure(error);
    saledb::Transaction tx(*db);
    if (!tx.begun()) return DbResult<bool>::failure(tx.error());
    QList<const Json *> open;
    for (const Json &l : *local) {
        if (jsonNumber(l, "is_return") == 1) continue;
        const auto pid = jsonInt(l, "payment_id");
        auto held = std::find_if(paid.begin(), paid.end(), [&](const ServerLine &s) { return pid && !s.taken && s.id == *pid; });
        if (held != paid.end()) held->taken = true;
        else open << &l;
    }
    for (const Json *l : open) {
        auto same = std::find_if(paid.begin(), paid.end(), [&](const ServerLine &s) {
            return !s.taken && s.method == jsonText(*l, "method") && s.units == Money::read(*l, "amount").units();
        });
        Json id = nullptr;
        if (same != paid.end()) {
            same->taken = true;
            id = same->id;
        }
        auto r = payments.updateEditedPaymentLine(jsonInt(*l, "id").value_or(0), Json{{"payment_id", id}});
        if (!r) return r.as<bool>();
    }
    for (const Json &l : *local) {
        if (jsonNumber(l, "is_return") != 1) continue;
        auto r = payments.updateEditedPaymentLine(jsonInt(l, "id").value_or(0),
                                                  Json{{"payment_id", returnId ? Json(*returnId) : Json(nullptr)}});
        if (!r) return r.as<bool>();
    }
    if (!tx.commit()) return DbResult<bool>::failure(tx.error());
    return DbResult<bool>::success(true);
}

// The server no longer has a sale that was created there. When this client's
// own delete of it may have reached the server, that delete took effect and
// the local copy goes too; otherwise it was deleted elsewhere: the sale stays
// for the cashier to send anew or drop. Returns Stop on a database failure.
Step goneFromServer(qint64 sellId, const QMap<QString, SendTime> &sends, SellUploadReport &report) {
    SellDatabase sells;
    if (sends.contains("DELETE")) {
        auto removed = sells.deleteSell(sellId);
        if (!removed) {
            report.databaseError = removed.error;
            return Step::Stop;
        }
        qInfo().noquote() << QStringLiteral("Sale %1: its earlier delete had reached the server; deleted here too").arg(sellId);
        report.deleted << sellId;
        return Step::Next;
    }
    auto cleared = sells.clearSendStarted(sellId, QStringLiteral("PUT"));
    if (!cleared) {
        report.databaseError = cleared.error;
        return Step::Stop;
    }
    qWarning().noquote() << QStringLiteral("Sale %1 was deleted on the server; it waits for the cashier").arg(sellId);
    report.gone << SellUploadReport::Failure{sellId, QStringLiteral("the sale was deleted on the server")};
    return Step::Next;
}

// The server's payment line ids put on the sale's local lines
// (adoptServerPaymentIds), and those lines read again into `sale` for the
// update body. Empty, or the database failure.
QString takeServerPaymentIds(SaleRecord &sale, const Json &serverSale) {
    auto adopted = adoptServerPaymentIds(sale.id, serverSale);
    if (!adopted) return adopted.error;
    auto again = SaleStore::load(sale.id);
    if (!again) return again.error;
    if (!*again) return QStringLiteral("the sale %1 went during its upload").arg(sale.id);
    sale.payments = (*again)->payments;
    return {};
}

// The server has the sale its create sent (found by a lookup). When the
// local sale is still what that create sent, nothing more goes out: it is
// settled with the server's payment lines and receipt. Otherwise its
// payment lines take the server's ids, so that the update that follows
// names the lines the server holds. Returns the step when the sale is done
// with, nullopt when the update is to go out.
QCoro::Task<Step> takeVerdict(SellApi &api, qint64 sellId, const Json &replyRef, SellUploadReport &report,
                              bool *settleOpen = nullptr);

QCoro::Task<std::optional<Step>> settleFound(qint64 sellId, SaleRecord &sale, const Json &markRef, const Json &listedRef,
                                             int user, SellUploadReport &report) {
    const Json mark = markRef;
    Json serverSale = listedRef;
    const qint64 serverId = sale.transactionId.value_or(0);
    if (!jsonMember(serverSale, "payment_lines").is_array()) {
        SellApi api;
        const SellRead copy = co_await api.read(serverId, sellId);
        if (currentUserId().value_or(0) != user) {
            report.failed << SellUploadReport::Failure{sellId, QStringLiteral("the signed-in user changed during the upload")};
            co_return Step::Stop;
        }
        if (copy.result != SellRead::Result::Found) {
            report.failed << SellUploadReport::Failure{
                sellId, QStringLiteral("the server's copy of the sale could not be read: ") + copy.error, true,
                sale.invoiceNo.value_or(QString())};
            co_return Step::Next;
        }
        serverSale = copy.sale;
    }
    Json sentItem = mark;
    sentItem.erase("expected_total");
    if (Sell::createBody(sale)["sells"][0] == sentItem) {
        Json columns{{"is_synced", 1}, {"transaction_id", serverId}, {"invoice_url", jsonMember(serverSale, "invoice_url")}};
        if (!saledb::toBindValue(columns["invoice_url"])) columns["invoice_url"] = nullptr;
        auto stored = storeUploadResult(sellId, columns, serverPaymentLines(serverSale, sellId));
        if (!stored) {
            report.databaseError = stored.error;
            co_return Step::Stop;
        }
        qInfo().noquote() << QStringLiteral("Sale %1 is on the server as sent; nothing more is sent").arg(sellId);
        report.uploaded << sellId;
        // Found by what it is, its money is what the server's verdict says.
        SellApi api;
        co_return co_await takeVerdict(api, sellId, serverSale, report);
    }
    const QString failed = takeServerPaymentIds(sale, serverSale);
    if (!failed.isEmpty()) {
        report.databaseError = failed;
        co_return Step::Stop;
    }
    co_return std::nullopt;
}

// What a lookup looks for of a sale: what its create sent (its create mark)
// or, for a sale never sent from here, what its create would send.
Json lookupItem(const SaleRecord &sale) {
    auto pending = SellDatabase().createStarted(sale.id);
    if (pending && !pending->is_null()) return *pending;
    Json item = Sell::createBody(sale)["sells"][0];
    item["expected_total"] = sale.serverTotal(System().get(QStringLiteral("tax"))).toJson();
    return item;
}

// A sale made on the till this one's files were copied from (its number
// carries an earlier identity of the file): looked up on the server (the
// pass's finding in `known`, else a lookup of its own). Found, its server id
// is stored and set on `sale`, and `listed` holds the server's sale; not
// found, it is left to that till and named in the report; nothing is sent.
QCoro::Task<Step> takeFromOtherTill(SaleRecord &sale, const Json &itemRef, int user,
                                    const QMap<qint64, SellLookup> &knownRef, SellUploadReport &report, Json &listed) {
    const Json item = itemRef;
    const QMap<qint64, SellLookup> known = knownRef;
    const qint64 sellId = sale.id;
    const QString invoiceNo = sale.invoiceNo.value_or(QString());
    SellLookup found;
    if (known.contains(sellId)) {
        found = known.value(sellId);
    } else {
        QString databaseError;
        found = co_await lookUpOnServer(sellId, item, databaseError);
        if (!databaseError.isEmpty()) {
            report.databaseError = databaseError;
            co_return Step::Stop;
        }
    }
    if (currentUserId().value_or(0) != user) {
        report.failed << SellUploadReport::Failure{sellId, QStringLiteral("the signed-in user changed during the upload")};
        co_return Step::Stop;
    }
    noteCollisions(report, sellId, found.collisions, invoiceNo);
    if (found.result == SellLookup::Result::Failed) {
        report.failed << SellUploadReport::Failure{
            sellId, QStringLiteral("made on the till this one was copied from; whether the server has it could not be "
                                   "checked: ") + found.error,
            true, invoiceNo};
        co_return Step::Next;
    }
    if (found.result == SellLookup::Result::NotFound) {
        qInfo().noquote() << QStringLiteral("Sale %1 was made on the till this one's files were copied from and is not "
                                            "on the server: it is left to that till")
                                 .arg(sellId);
        report.otherTill << SellUploadReport::Failure{
            sellId, QStringLiteral("made on the till this one's files were copied from; the server does not have it, "
                                   "and that till sends it"),
            false, invoiceNo};
        co_return Step::Next;
    }
    qInfo().noquote() << QStringLiteral("Sale %1, made on the till this one was copied from, is on the server as %2")
                             .arg(sellId)
                             .arg(found.serverId);
    auto stored = storeUploadResult(sellId, Json{{"transaction_id", found.serverId}}, std::nullopt);
    if (!stored) {
        report.databaseError = stored.error;
        co_return Step::Stop;
    }
    sale.transactionId = found.serverId;
    listed = found.sale;
    co_return Step::Next;
}

// What a sale's payment lines hold less the change given back (the return
// line, or the sale's change before the server made one), exact.
Money paidNet(const SaleRecord &sale) {
    Money paid = Money::zero(SaleTotals::unitPriceDecimals());
    for (const SalePaymentRecord &p : sale.payments)
        if (!p.isChangeReturn()) paid += p.amount.value_or(Money::zero());
    return paid - sale.changeGiven();
}

// What a server's payment lines hold less the change given back, exact.
Money paidOnServer(const Json &lines) {
    Money paid = Money::zero(SaleTotals::storedPriceDecimals());
    for (const Json &l : lines) {
        const Money amount = Money::fromJson(jsonMember(l, "amount"), SaleTotals::storedPriceDecimals()).value_or(Money::zero());
        if (jsonNumber(l, "is_return") == 1) paid -= amount;
        else paid += amount;
    }
    return paid;
}

// A gap that rounding explains between the server's total and the till's
// leaves the server's total as the sale's one total: the till's record takes
// it as its invoice amount, and a sale left owing what it leaves due (the
// customer paid what the till took, the server asks the rest), so that the
// sales list, the dashboard's sums and the server agree. Its payment lines
// stay what the drawer took (a settling line, for a sale paid in full, is
// the server's own). Only a record still as `read` is rewritten: one the
// cashier changed meanwhile is sent again, and that upload's verdict
// settles it.
DbResult<bool> takeServerTotal(qint64 sellId, const SaleRecord &read, const Money &serverTotal) {
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return DbResult<bool>::failure(error);
    saledb::Transaction tx(*db);
    if (!tx.begun()) return DbResult<bool>::failure(tx.error());
    auto now = SaleStore::load(sellId);
    if (!now) return now.as<bool>();
    if (!*now || (*now)->unsynced() || (*now)->invoiceAmount != read.invoiceAmount ||
        (*now)->pendingAmount != read.pendingAmount)
        return DbResult<bool>::success(false);
    const Money tillTotal = read.invoiceAmount.value_or(Money::zero()).rounded();
    const Money total = serverTotal.rounded();
    Money pending = read.pendingAmount.value_or(Money::zero()).rounded();
    if (!pending.isZero()) pending = Money::max(Money::zero(), pending + (total - tillTotal));
    auto updated = SellDatabase().updateSells(
        sellId, Json{{"invoice_amount", ss(total.toString())}, {"pending_amount", ss(pending.toString())}});
    if (!updated) return updated.as<bool>();
    if (!tx.commit()) return DbResult<bool>::failure(tx.error());
    qInfo().noquote() << QStringLiteral("Sale %1 takes the server's total %2 (the till's %3), due %4")
                             .arg(sellId)
                             .arg(total.toString(), tillTotal.toString(), pending.toString());
    return DbResult<bool>::success(true);
}

// The server's verdict on a sale it has just taken: its total and payment
// status, from the reply where it carries them, else from one read of the
// sale. No read is made for a sale whose total no rounding rule can change
// (SaleRecord::roundingFree): the server's total is the till's. The server
// may work the total out by another rule than the till's: a gap that
// rounding explains (SaleTotals::withinRounding: half a smallest unit for
// each line, the order discount, the order tax and the shipping), either
// way, on a sale paid in full at the till is settled once, with an update
// that adds the difference as a payment line of its own ("other", noted
// "rounding", below 0 where the server's total is the lower), so that the
// server holds as paid exactly its own total and the cash lines keep what
// the drawer took; the till's record takes the server's total
// (takeServerTotal). A gap beyond rounding, either way and whether the sale
// was paid or left owing, is kept as the server has it, and the cashier is
// told both figures (SellUploadReport::totalsDiffer); so is a settling the
// server refuses. The settling update is marked
// before it leaves, as every update is; one whose outcome stays unknown (no
// answer, an unclear one, or none sent) is checked and sent again by the
// next sync of all sales (settleAgain), for which `settleOpen` says whether
// that settling is still to be done. Returns Stop on a database failure.
QCoro::Task<Step> takeVerdict(SellApi &api, qint64 sellId, const Json &replyRef, SellUploadReport &report,
                              bool *settleOpen) {
    const Json reply = replyRef;
    auto loaded = SaleStore::load(sellId);
    if (!loaded) {
        report.databaseError = loaded.error;
        co_return Step::Stop;
    }
    // gone, changed meanwhile (sent again next time), or nothing to pay
    if (!*loaded || (*loaded)->unsynced() || (*loaded)->quotation() || !(*loaded)->transactionId) co_return Step::Next;
    const SaleRecord sale = **loaded;
    const Json taxes = System().get(QStringLiteral("tax"));
    Json status = jsonMember(reply, "payment_status"), total = jsonMember(reply, "final_total");
    Json serverLines = jsonMember(reply, "payment_lines");
    if (status.is_null() || total.is_null()) {
        if (sale.roundingFree(taxes)) co_return Step::Next;
        const SellRead read = co_await api.read(*sale.transactionId, sellId);
        if (read.result != SellRead::Result::Found) {
            qInfo().noquote() << QStringLiteral("Sale %1: the server's total could not be read (%2)").arg(sellId).arg(read.error);
            if (settleOpen) *settleOpen = read.result == SellRead::Result::Failed;
            co_return Step::Next;
        }
        status = jsonMember(read.sale, "payment_status");
        total = jsonMember(read.sale, "final_total");
        serverLines = jsonMember(read.sale, "payment_lines");
    }
    const std::optional<Money> serverTotal = Money::fromJson(total, SaleTotals::storedPriceDecimals());
    if (!serverTotal) co_return Step::Next;
    const Money tillTotal = sale.invoiceAmount.value_or(Money::zero()).rounded();
    const QString invoiceNo = sale.invoiceNo.value_or(QString());
    const bool sameTotal = serverTotal->rounded() == tillTotal;
    const bool rounding = sameTotal || SaleTotals::withinRounding(*serverTotal - tillTotal, sale.roundingParts(taxes));
    // A sale left owing at the till is the server's to show as due.
    const bool owing = !sale.pendingAmount.value_or(Money::zero()).rounded().isZero();
    if (rounding && !sameTotal) {
        auto taken = takeServerTotal(sellId, sale, *serverTotal);
        if (!taken) {
            report.databaseError = taken.error;
            co_return Step::Stop;
        }
    }
    if (rounding && (owing || (sameTotal && status == Json("paid")))) co_return Step::Next;
    if (rounding) {
        // The server keeps payments at its 4 decimals: the line that settles
        // is the gap at those, up, so that what it holds as paid reaches its
        // total (a total kept to more decimals is met, not passed by a unit).
        // What the server holds as paid, from its own lines where it shows
        // them (an earlier settling it applied without an answer is there).
        const Money gap = *serverTotal - (serverLines.is_array() ? paidOnServer(serverLines) : paidNet(sale));
        const Money step = Money::fromUnits(1, SaleTotals::unitPriceDecimals());
        Money settle = gap.roundedTo(SaleTotals::unitPriceDecimals());
        if (settle < gap) settle += step;
        if (settle.isZero()) co_return Step::Next;
        Json body = Sell::updateBody(sale);
        body["payments"].push_back(Json{{"id", nullptr},
                                        {"sell_id", sellId},
                                        {"payment_id", nullptr},
                                        {"method", "other"},
                                        {"amount", settle.toJson()},
                                        {"note", "rounding"},
                                        {"account_id", nullptr},
                                        {"is_return", 0}});
        SellDatabase sells;
        auto marked = sells.markSendStarted(sellId, QStringLiteral("PUT"));
        if (!marked) {
            report.databaseError = marked.error;
            co_return Step::Stop;
        }
        const Json settledReply = co_await api.update(*sale.transactionId, Sell::bodyText(body), sellId);
        const SellApi::Outcome outcome = api.outcome(settledReply);
        // A proof or a refusal ends the mark; an answer that proves nothing
        // (or none sent) lets the next sync check at once; without an answer
        // the mark keeps its time, for the grace period.
        auto settled = outcome == SellApi::Outcome::Done || outcome == SellApi::Outcome::Refused
                           ? sells.clearSendStarted(sellId, QStringLiteral("PUT"))
                       : outcome == SellApi::Outcome::NoAnswer ? DbResult<bool>::success(true)
                                                               : sells.settleSendStarted(sellId, QStringLiteral("PUT"));
        if (!settled) {
            report.databaseError = settled.error;
            co_return Step::Stop;
        }
        if (outcome == SellApi::Outcome::Done) {
            // Unless the cashier changed the sale meanwhile, it holds the server's lines now.
            auto now = SaleStore::load(sellId);
            if (!now) {
                report.databaseError = now.error;
                co_return Step::Stop;
            }
            if (*now && Sell::updateBody(**now) == Sell::updateBody(sale)) {
                auto stored = storeUploadResult(sellId, Json{{"is_synced", 1}}, serverPaymentLines(settledReply, sellId));
                if (!stored) {
                    report.databaseError = stored.error;
                    co_return Step::Stop;
                }
            }
            if (jsonText(settledReply, "payment_status") == QLatin1String("paid") ||
                jsonMember(settledReply, "payment_status").is_null()) {
                qInfo().noquote() << QStringLiteral("Sale %1: the server's %2 settled with %3 of rounding")
                                         .arg(sellId).arg(serverTotal->toString(), settle.toString());
                report.settled << sellId;
                co_return Step::Next;
            }
        } else {
            const bool again = outcome != SellApi::Outcome::Refused;
            qWarning().noquote() << QStringLiteral("Sale %1: the rounding of %2 could not be settled on the server (%3)%4")
                                        .arg(sellId)
                                        .arg(settle.toString(), replyError(settledReply),
                                             again ? QStringLiteral("; it is checked and sent again at the next sync")
                                                   : QString());
            if (settleOpen) *settleOpen = again;
            if (again) co_return Step::Next;
            // refused: the gap stays on the server, and the cashier is told
        }
    }
    // Kept as the server has it (nothing more is sent to change it); the
    // till's sale keeps what it took (a gap beyond rounding is told, never
    // taken into the till's record), the server's sales list shows the
    // server's total and what it leaves due.
    const QString both = translate(QStringLiteral("sale_totals_both"))
                             .arg(invoiceNo, Helper::formatCurrency(*serverTotal), Helper::formatCurrency(tillTotal));
    qWarning().noquote() << QStringLiteral("Sale %1: the server's total %2 differs from the till's %3; kept as the server has it")
                                .arg(sellId).arg(serverTotal->toString(), tillTotal.toString());
    report.totalsDiffer << SellUploadReport::Failure{sellId, both, false, invoiceNo};
    co_return Step::Next;
}

// One sale of an upload. Returns Stop when the run must end. `tells`: the
// upload is a sync of all sales, whose report the cashier reads. `recheck`:
// the sale's create was just answered with a reply that could not be read;
// it is looked up at once, and not sent again in this run.
QCoro::Task<Step> uploadOne(qint64 sellId, int user, const QMap<qint64, SellLookup> &knownRef, SellUploadReport &report,
                            bool tells, bool recheck = false, const QSet<qint64> &lastLookedRef = {}) {
    const QMap<qint64, SellLookup> known = knownRef;
    const QSet<qint64> lastLooked = lastLookedRef;
    SellDatabase sells;
    // The sale with its lines and payments, read once: the checks and the
    // body are made from this record.
    auto found = SaleStore::load(sellId);
    if (!found) {
        report.databaseError = found.error;
        co_return Step::Stop;
    }
    if (!*found) co_return Step::Next;
    SaleRecord sale = **found;
    if (!sale.unsynced()) {
        report.alreadySynced << sellId;
        co_return Step::Next;
    }
    const QString damage = sale.damage();
    if (!damage.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Sale %1 is not sent: %2").arg(sellId).arg(damage);
        report.damaged << SellUploadReport::Failure{sellId, damage};
        co_return Step::Next;
    }
    const QString invoiceNo = sale.invoiceNo.value_or(QString());
    // The server refused this user the sale (401, 403): it is not sent again
    // in that session; another user, or the same after signing in again,
    // sends it.
    auto refusal = sells.sendRefused(sellId);
    if (!refusal) {
        report.databaseError = refusal.error;
        co_return Step::Stop;
    }
    if (*refusal) {
        if ((*refusal)->userId == user && (*refusal)->session == sessionDigest()) {
            // The session the server ended is still the stored one: the
            // cashier is asked again to sign in, as a refused request would.
            if ((*refusal)->status == 401) SessionWatch::instance().refused();
            // Named once by a sync of all sales (a refusal met by the upload
            // right after a save reached the counter as "not sent" only).
            if (tells && !(*refusal)->told) {
                auto told = sells.markRefusalTold(sellId);
                if (!told) {
                    report.databaseError = told.error;
                    co_return Step::Stop;
                }
                report.refused << SellUploadReport::Failure{
                    sellId, QStringLiteral("refused to this user earlier (status %1)").arg((*refusal)->status), false,
                    invoiceNo};
            } else {
                report.held << sellId;
            }
            co_return Step::Next;
        }
        auto cleared = sells.clearSendRefused(sellId);
        if (!cleared) {
            report.databaseError = cleared.error;
            co_return Step::Stop;
        }
    }
    // An earlier update or delete that got no answer may still be at work on
    // the server: nothing is sent before its grace period is over (a create
    // is looked up below).
    auto sends = sells.sendsStarted(sellId);
    if (!sends) {
        report.databaseError = sends.error;
        co_return Step::Stop;
    }
    if (const qint64 until = waitUntil(*sends)) {
        qInfo().noquote() << QStringLiteral("Sale %1 is not sent yet: %2").arg(sellId).arg(waitText(until));
        report.waiting << SellUploadReport::Failure{sellId, waitText(until), true, invoiceNo, until};
        co_return Step::Next;
    }

    // A sale made under the identity this till's file had before it was
    // copied or moved belongs to the till that kept that identity: it is
    // never created from here. Once the server shows it (that till sent
    // it), it is taken; until then it waits here, named to the cashier.
    if (!sale.transactionId && Installation::madeUnderEarlierIdentity(invoiceNo)) {
        const Json item = lookupItem(sale);
        Json listed;
        const Step step = co_await takeFromOtherTill(sale, item, user, known, report, listed);
        if (step == Step::Stop || !sale.transactionId) co_return step;
        if (const auto settled = co_await settleFound(sellId, sale, item, listed, user, report)) co_return *settled;
    }

    SellApi api;
    bool late = false;
    if (!sale.transactionId) {
        auto pending = sells.createStarted(sellId);
        if (!pending) {
            report.databaseError = pending.error;
            co_return Step::Stop;
        }
        if (!pending->is_null()) {
            bool stop = false;
            const auto lookup = known.constFind(sellId);
            const std::optional<SellLookup> listed =
                lookup == known.constEnd() ? std::nullopt : std::optional<SellLookup>(*lookup);
            const SendTime started = sends->value(QStringLiteral("POST"));
            const auto recovered = co_await recoverCreate(sellId, *pending, started, user, listed,
                                                          lastLooked.contains(sellId), report, stop);
            if (stop) co_return Step::Stop;
            if (!recovered) co_return Step::Next;
            if (recovered->serverId) {
                sale.transactionId = recovered->serverId;
                const auto settled = co_await settleFound(sellId, sale, *pending, recovered->serverSale, user, report);
                if (settled) co_return *settled;
            } else if (recheck) {
                report.failed << SellUploadReport::Failure{
                    sellId, QStringLiteral("the server's reply could not be read and it does not show the sale; it is "
                                           "looked up again at the next sync"),
                    true, invoiceNo};
                co_return Step::Next;
            } else {
                late = recovered->late;
            }
        }
    } else if (sends->contains("PUT")) {
        // The last update may have been applied: read the server's copy so
        // that the next one names the payment lines the server holds.
        const qint64 serverId = sale.transactionId.value_or(0);
        const SellRead copy = co_await api.read(serverId, sellId);
        if (currentUserId().value_or(0) != user) {
            report.failed << SellUploadReport::Failure{sellId, QStringLiteral("the signed-in user changed during the upload")};
            co_return Step::Stop;
        }
        if (copy.result == SellRead::Result::Failed) {
            report.failed << SellUploadReport::Failure{
                sellId, QStringLiteral("an earlier update may have reached the server, which could not be asked: ") + copy.error,
                true, invoiceNo};
            co_return Step::Next;
        }
        if (copy.result == SellRead::Result::Gone) co_return goneFromServer(sellId, *sends, report);
        const QString failed = takeServerPaymentIds(sale, copy.sale);
        if (!failed.isEmpty()) {
            report.databaseError = failed;
            co_return Step::Stop;
        }
    }

    const bool create = !sale.transactionId;
    const QString method = create ? QStringLiteral("POST") : QStringLiteral("PUT");
    // The one body sent, made once.
    const Json sent = create ? Sell::createBody(sale) : Sell::updateBody(sale);
    Json reply;
    if (create) {
        // Committed before the request leaves: whatever happens to the reply,
        // the next upload knows this sale may be on the server, and can tell
        // it by what was sent and the total the server will work out.
        Json mark = sent["sells"][0];
        mark["expected_total"] = sale.serverTotal(System().get(QStringLiteral("tax"))).toJson();
        auto marked = sells.markCreateStarted(sellId, mark);
        if (!marked) {
            report.databaseError = marked.error;
            co_return Step::Stop;
        }
        const QByteArray body = Sell::bodyText(sent);
        reply = co_await api.create(body, sellId);
    } else {
        auto marked = sells.markSendStarted(sellId, method);
        if (!marked) {
            report.databaseError = marked.error;
            co_return Step::Stop;
        }
        const QByteArray body = Sell::bodyText(sent);
        reply = co_await api.update(sale.transactionId.value_or(0), body, sellId);
    }
    // The reply belongs to the file the upload started on.
    if (currentUserId().value_or(0) != user) {
        report.failed << SellUploadReport::Failure{sellId, QStringLiteral("the signed-in user changed during the upload")};
        co_return Step::Stop;
    }
    const SellApi::Outcome outcome = api.outcome(reply);
    if (late && outcome != SellApi::Outcome::NotSent && outcome != SellApi::Outcome::Refused)
        report.sentLate << SellUploadReport::Failure{
            sellId, QStringLiteral("sent again after the server's working time; the server may hold two copies"), false,
            invoiceNo};
    if (reply.contains("error")) {
        if (!create && jsonInt(reply, "status") == 404) co_return goneFromServer(sellId, *sends, report);
        auto settled = settleSend(sellId, method, outcome);
        // Cut short before the time-out: the server kept nothing waiting.
        // Else the time-out ran out (or the connection failed otherwise) while
        // the server may have kept it: it may be slow with this request.
        if (settled && create && outcome == SellApi::Outcome::NoAnswer)
            settled = api.cut() ? sells.markCreateCut(sellId) : sells.markCreateSlow(sellId);
        if (settled && refusedToUser(reply))
            settled = sells.markSendRefused(sellId, user, sessionDigest(), int(jsonInt(reply, "status").value_or(0)), tells);
        if (!settled) {
            report.databaseError = settled.error;
            co_return Step::Stop;
        }
        if (refusedToUser(reply)) {
            qWarning().noquote() << QStringLiteral("Sale %1 was refused to this user (%2); it is not sent again until "
                                                   "the user signs in again or another user sends it")
                                        .arg(sellId)
                                        .arg(replyError(reply));
            report.refused << SellUploadReport::Failure{sellId, replyError(reply), false, invoiceNo};
            co_return Step::Next;
        }
        // A create whose reply came but could not be read: the server is done
        // with it, so it is looked up at once.
        if (create && outcome == SellApi::Outcome::Unreadable && !recheck)
            co_return co_await uploadOne(sellId, user, {}, report, tells, true);
        report.failed << SellUploadReport::Failure{
            sellId, outcome == SellApi::Outcome::NotSent
                        ? QStringLiteral("the server could not be reached, nothing was sent: the sale is sent at the next sync (%1)")
                              .arg(replyError(reply))
                        : replyError(reply)};
        co_return Step::Next;
    }

    Json columns{{"is_synced", 1}};
    if (create) {
        // Without a server id the sale cannot be updated or matched later.
        // The server answered, so it is done with it: it is looked up at once.
        const auto id = jsonInt(reply, "transaction_id");
        if (!id || *id <= 0) {
            qWarning().noquote() << QStringLiteral("Failed to create sell: the reply carries no sale id, sale %1").arg(sellId);
            auto settled = sells.settleSendStarted(sellId, method);
            if (!settled) {
                report.databaseError = settled.error;
                co_return Step::Stop;
            }
            if (!recheck) co_return co_await uploadOne(sellId, user, {}, report, tells, true);
            report.failed << SellUploadReport::Failure{sellId, QStringLiteral("the reply carries no sale id")};
            co_return Step::Next;
        }
        columns["transaction_id"] = *id;
    }
    columns["invoice_url"] = jsonMember(reply, "invoice_url");
    if (!saledb::toBindValue(columns["invoice_url"])) columns["invoice_url"] = nullptr;
    auto stored = storeUploadResult(sellId, columns, serverPaymentLines(reply, sellId), sent);
    if (!stored) {
        report.databaseError = stored.error;
        co_return Step::Stop;
    }
    report.uploaded << sellId;
    co_return co_await takeVerdict(api, sellId, reply, report);
}

// Synced sales whose settling update (the server's rounding) has an unknown
// outcome: once its grace period is over the server's verdict is read again,
// and the update sent again where the server still leaves the sale short.
QCoro::Task<> settleAgain(int user, SellUploadReport &report) {
    SellDatabase sells;
    auto ids = sells.settlesPending();
    if (!ids) {
        report.databaseError = ids.error;
        co_return;
    }
    for (qint64 id : *ids) {
        InFlight flight(user, id);
        if (!flight.acquired()) continue;
        auto sends = sells.sendsStarted(id);
        if (!sends) {
            report.databaseError = sends.error;
            co_return;
        }
        if (waitUntil(*sends)) continue;
        SellApi api;
        bool open = false;
        const Step step = co_await takeVerdict(api, id, Json::object(), report, &open);
        if (step == Step::Stop || currentUserId().value_or(0) != user) co_return;
        if (!open) {
            auto cleared = sells.clearSendStarted(id, QStringLiteral("PUT"));
            if (!cleared) {
                report.databaseError = cleared.error;
                co_return;
            }
        }
    }
}

// Sales deleted here whose create had an unknown outcome: their server
// copy, once a lookup finds it, is deleted; once the server can no longer
// be making it and the lookup still does not find it, nothing is left to do.
// A create that ran into the client's time-out came to a server slower than
// the client allows, which may be slower than its working time too: such a
// sale stays among the deletes to check for a day (kDeletedCheckMs), the
// cashier told once that the server may still show it. `lastLooked`: the
// sales whose finding in `known` is the last lookup, made after their wait.
QCoro::Task<Step> settleDeleted(const Json &rowsRef, const QMap<qint64, SellLookup> &knownRef,
                                const QSet<qint64> &lastLookedRef, int user, SellUploadReport &report) {
    const Json rows = rowsRef;
    const QMap<qint64, SellLookup> known = knownRef;
    const QSet<qint64> lastLooked = lastLookedRef;
    SellDatabase sells;
    for (const Json &row : rows) {
        const qint64 id = jsonInt(row, "sell_id").value_or(0);
        const SendTime started = SellDatabase::deleteSendTime(row);
        const QString invoiceNo = jsonText(row, "invoice_no");
        SellLookup found = known.value(id);
        noteCollisions(report, id, found.collisions, invoiceNo);
        if (found.result == SellLookup::Result::NotFound) {
            if (const qint64 from = createResendFrom(started)) {
                report.waiting << SellUploadReport::Failure{
                    id,
                    QStringLiteral("deleted here; its create got no answer and the server may still be making it: "
                                   "it is looked up at every sync until %1 and deleted there when found")
                        .arg(clockText(from)),
                    true, invoiceNo, from};
                continue;
            }
            // Its working time is over: one last lookup before it is
            // forgotten (unless the pass's walk for the last lookups made it).
            if (!started.answered() && !lastLooked.contains(id) && jsonInt(row, "told").value_or(0) != 1) {
                QString databaseError;
                found = co_await lookUpOnServer(id, row["sent"], databaseError);
                if (!databaseError.isEmpty()) {
                    report.databaseError = databaseError;
                    co_return Step::Stop;
                }
                if (currentUserId().value_or(0) != user) {
                    report.failed << SellUploadReport::Failure{id, QStringLiteral("the signed-in user changed during the upload")};
                    co_return Step::Stop;
                }
                noteCollisions(report, id, found.collisions, invoiceNo);
            }
        }
        if (found.result == SellLookup::Result::Failed) {
            report.waiting << SellUploadReport::Failure{
                id, QStringLiteral("deleted here; whether the server made it could not be checked: ") + found.error, true,
                invoiceNo};
            continue;
        }
        if (found.result == SellLookup::Result::Found) {
            SellApi api;
            const Json reply = co_await api.remove(found.serverId, id);
            if (currentUserId().value_or(0) != user) {
                report.failed << SellUploadReport::Failure{id, QStringLiteral("the signed-in user changed during the upload")};
                co_return Step::Stop;
            }
            if (reply.contains("error")) {
                report.failed << SellUploadReport::Failure{
                    id, QStringLiteral("a sale deleted here is still on the server: ") + replyError(reply), true,
                    invoiceNo};
                continue;
            }
            qInfo().noquote() << QStringLiteral("Sale %1, deleted here, was made on the server as %2; deleted there too")
                                     .arg(id)
                                     .arg(found.serverId);
            report.deletedOnServer << id;
        } else if (!started.answered() && !heldByPace(started)) {
            if (started.elapsedMs() < kDeletedCheckMs) {
                if (jsonInt(row, "told").value_or(0) != 1) {
                    qWarning().noquote() << QStringLiteral("Sale %1, deleted here, is not on the server after its working "
                                                           "time; it is looked up at every sync for a day, and deleted "
                                                           "there should the server still make it")
                                                .arg(id);
                    report.deletedMayAppear << SellUploadReport::Failure{
                        id, QStringLiteral("deleted here; the server, slower than the till's time-out, may still make it"),
                        false, invoiceNo};
                    auto told = sells.markDeleteTold(id);
                    if (!told) {
                        report.databaseError = told.error;
                        co_return Step::Stop;
                    }
                }
                continue;
            }
            qWarning().noquote() << QStringLiteral("Sale %1, deleted here, was not on the server a day after its create; "
                                                   "it is no longer looked up")
                                        .arg(id);
        }
        auto cleared = sells.clearDeletePending(id);
        if (!cleared) {
            report.databaseError = cleared.error;
            co_return Step::Stop;
        }
    }
    co_return Step::Next;
}

}  // namespace

QCoro::Task<SellUploadReport> Sell::createApiSell(std::optional<qint64> sellId, bool syncAll) {
    SellUploadReport report;
    const int user = currentUserId().value_or(0);
    SellDatabase sells;
    QList<qint64> ids;
    if (syncAll) {
        auto rows = SaleStore::rows(SaleStore::Rows::Unsynced);
        if (!rows) {
            report.databaseError = rows.error;
            co_return report;
        }
        for (const SaleRecord &row : *rows) ids << row.id;
    } else if (sellId) {
        ids << *sellId;
    }

    // One lookup pass for every sale whose create may have reached the
    // server, and for every sale deleted here whose create might have.
    // Sales made on the till this one's files were copied from are looked
    // up too (never created from here).
    QList<SellApi::LookupItem> checks;
    QMap<qint64, SendTime> startedOf;  // the creates that got no answer, by local id
    for (qint64 id : ids) {
        if (uploadsInFlight().contains(qMakePair(user, id))) continue;
        auto row = SaleStore::row(id);
        auto pending = sells.createStarted(id);
        if (!row || !pending) {
            report.databaseError = !row ? row.error : pending.error;
            co_return report;
        }
        if (!*row || (*row)->transactionId || !(*row)->unsynced()) continue;
        if (pending->is_null()) {
            if (!Installation::madeUnderEarlierIdentity((*row)->invoiceNo.value_or(QString()))) continue;
            auto whole = SaleStore::load(id);
            if (!whole) {
                report.databaseError = whole.error;
                co_return report;
            }
            if (*whole) checks << SellApi::LookupItem{id, lookupItem(**whole)};
            continue;
        }
        auto sends = sells.sendsStarted(id);
        if (!sends) {
            report.databaseError = sends.error;
            co_return report;
        }
        startedOf.insert(id, sends->value(QStringLiteral("POST")));
        checks << SellApi::LookupItem{id, *pending};
    }
    Json deleted = Json::array();
    QSet<qint64> toldDeletes;  // deleted sales whose server copy may still appear, already told
    if (syncAll) {
        auto rows = sells.deletesPending();
        if (!rows) {
            report.databaseError = rows.error;
            co_return report;
        }
        deleted = *rows;
        for (const Json &row : deleted) {
            const qint64 id = jsonInt(row, "sell_id").value_or(0);
            checks << SellApi::LookupItem{id, row["sent"]};
            startedOf.insert(id, SellDatabase::deleteSendTime(row));
            if (jsonInt(row, "told").value_or(0) == 1) toldDeletes << id;
        }
    }
    QMap<qint64, SellLookup> known;
    QSet<qint64> lastLooked;
    if (!checks.isEmpty()) {
        auto claimed = sells.serverIds();
        if (!claimed) {
            report.databaseError = claimed.error;
            co_return report;
        }
        SellApi api;
        known = co_await api.findAll(checks, *claimed);
        if (currentUserId().value_or(0) != user) {
            report.failed << SellUploadReport::Failure{0, QStringLiteral("the signed-in user changed during the upload")};
            co_return report;
        }
        // The hold of a create cut short is stated at the first lookup after
        // it, from the server's pace as the pass has just shown it, and
        // kept: the time the cashier is told does not move.
        for (auto it = startedOf.begin(); it != startedOf.end(); ++it) {
            if (!heldByPace(*it) || it->holdMs >= 0 || it->answered() || SellApi::paceMs() < 0) continue;
            it->holdMs = cutHoldMs();
            auto stated = sells.stateCreateHold(it.key(), it->holdMs);
            if (!stated) {
                report.databaseError = stated.error;
                co_return report;
            }
            for (Json &row : deleted)
                if (jsonInt(row, "sell_id") == it.key()) row["hold"] = it->holdMs;
        }
        // The sales the pass did not find whose create got no answer and
        // whose wait is over are sent again (or, deleted here, forgotten)
        // only after one last lookup: one more walk for all of them, so
        // that a create the server finished during the pass is still found.
        QList<SellApi::LookupItem> again;
        QList<qint64> held = *claimed;
        for (const SellApi::LookupItem &item : checks) {
            const SellLookup found = known.value(item.localId);
            if (found.result == SellLookup::Result::Found) held << found.serverId;
            if (found.result != SellLookup::Result::NotFound || !startedOf.contains(item.localId) ||
                toldDeletes.contains(item.localId))
                continue;
            const SendTime started = startedOf.value(item.localId);
            if (started.answered() || createResendFrom(started)) continue;
            again << item;
        }
        if (!again.isEmpty()) {
            const QMap<qint64, SellLookup> last = co_await api.findAll(again, held);
            if (currentUserId().value_or(0) != user) {
                report.failed << SellUploadReport::Failure{0, QStringLiteral("the signed-in user changed during the upload")};
                co_return report;
            }
            for (const SellApi::LookupItem &item : again) {
                known[item.localId] = last.value(item.localId);
                lastLooked << item.localId;
            }
        }
    }
    if (!deleted.empty()) {
        const Step step = co_await settleDeleted(deleted, known, lastLooked, user, report);
        if (step == Step::Stop) co_return report;
    }

    for (qint64 id : ids) {
        InFlight mark(user, id);
        if (!mark.acquired()) {
            report.inProgress << id;
            continue;
        }
        // Each sale is read again just before it is sent: a single upload
        // may have finished it since the list was read.
        const Step step = co_await uploadOne(id, user, known, report, syncAll, false, lastLooked);
        if (step == Step::Stop) co_return report;
    }
    if (syncAll) co_await settleAgain(user, report);
    co_return report;
}

QCoro::Task<SellDeleteResult> Sell::deleteSale(qint64 sellId) {
    SellDeleteResult out;
    const int user = currentUserId().value_or(0);
    SellDatabase sells;
    auto found = SaleStore::row(sellId);
    if (!found) {
        out.error = found.error;
        co_return out;
    }
    if (!*found) {
        out.ok = true;
        co_return out;
    }
    // Not sent by another upload meanwhile.
    InFlight mark(user, sellId);
    if (!mark.acquired()) {
        out.error = QStringLiteral("the sale is being uploaded");
        co_return out;
    }
    // An update or delete of this sale that got no answer may still be at
    // work on the server: the delete waits for it.
    auto sends = sells.sendsStarted(sellId);
    if (!sends) {
        out.error = sends.error;
        co_return out;
    }
    if (const qint64 until = waitUntil(*sends)) {
        out.error = waitText(until);
        out.waiting = true;
        co_return out;
    }
    std::optional<qint64> serverId = (*found)->transactionId;
    if (!serverId) {
        auto pending = sells.createStarted(sellId);
        if (!pending) {
            out.error = pending.error;
            co_return out;
        }
        if (!pending->is_null()) {
            // A create that may have reached the server (or may still be
            // made there, a create finishing after the time-out): found, its
            // server copy goes first; otherwise the sale goes here and what
            // its create sent is kept, so a later sync deletes the server's
            // copy once a lookup finds it.
            QString databaseError;
            const SellLookup lookup = co_await lookUpOnServer(sellId, *pending, databaseError);
            if (!databaseError.isEmpty()) {
                out.error = databaseError;
                co_return out;
            }
            if (currentUserId().value_or(0) != user) {
                out.error = QStringLiteral("the signed-in user changed during the delete");
                co_return out;
            }
            if (lookup.result == SellLookup::Result::Found) {
                serverId = lookup.serverId;
            } else if (lookup.result == SellLookup::Result::Failed ||
                       !sends->value(QStringLiteral("POST")).answered()) {
                // Not found while a create that got no answer may still be
                // made (even after its working time): a later sync looks
                // once more and deletes it there when found.
                auto kept = sells.deleteKeepingServerCheck(sellId);
                if (!kept) {
                    out.error = kept.error;
                    co_return out;
                }
                qInfo().noquote() << QStringLiteral("Sale %1 deleted here; its server copy, should the server have "
                                                    "made it, is deleted at a later sync")
                                         .arg(sellId);
                out.ok = true;
                out.serverCheckPending = true;
                co_return out;
            }
        }
    }
    if (serverId) {
        // Committed before the request leaves: should its answer be lost,
        // a later update's 404 is known to mean this delete took effect.
        const QString method = QStringLiteral("DELETE");
        auto marked = sells.markSendStarted(sellId, method);
        if (!marked) {
            out.error = marked.error;
            co_return out;
        }
        SellApi api;
        const Json reply = co_await api.remove(*serverId, sellId);
        if (currentUserId().value_or(0) != user) {
            out.error = QStringLiteral("the signed-in user changed during the delete");
            co_return out;
        }
        if (reply.contains("error")) {
            const SellApi::Outcome outcome = api.outcome(reply);
            auto settled = settleSend(sellId, method, outcome);
            out.error = settled ? replyError(reply) : settled.error;
            out.serverOutcome = SellApi::outcomeName(outcome);
            co_return out;
        }
        out.onServer = true;
    }
    auto removed = sells.deleteSell(sellId);
    if (!removed) {
        out.error = removed.error;
        co_return out;
    }
    out.ok = true;
    co_return out;
}

void Sell::setGracePeriodMs(int ms) { g_graceOverride = ms; }
int Sell::gracePeriodMs() { return int(graceMs()); }

void Sell::setServerWorkMs(qint64 ms) { g_serverWorkOverride = ms; }
void Sell::setCutHoldFloorMs(qint64 ms) { g_cutFloorOverride = ms; }
qint64 Sell::cutHoldMs() { return ::cutHoldMs(); }
qint64 Sell::serverWorkMs() { return ::serverWorkMs(); }
