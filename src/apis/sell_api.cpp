#include "sell_api.h"
#include "models/list_changes.h"
#include "models/database.h"
#include "models/sale_totals.h"
#include "models/sell.h"
#include "money.h"
#include "log_mask.h"
#include <QDate>
#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QUrlQuery>
#include <algorithm>
#include <tuple>

namespace {
Json exception(const QString &why) { return Json{{"error", ss("Exception occurred: " + why)}}; }

QString saleRef(qint64 localId) { return localId > 0 ? QStringLiteral("sale %1").arg(localId) : QStringLiteral("sale"); }

QString transportError(const HttpResult &r) {
    if (r.failure && !r.failure->message.isEmpty()) return LogMask::mask(r.failure->message);
    return QStringLiteral("no reply from the server");
}

// The error map of a request that got no reply or a status other than 200,
// logged as "<failed>: Status N, <method> <path>, sale L" or "Error in
// SellApi.<op>: <method> <path>, sale L: why". Nothing the server wrote (its
// message, its body) goes to the log: any of it may hold card data.
std::optional<Json> failureOf(const HttpResult &r, const char *op, const char *failed, const QString &where,
                              qint64 localId) {
    if (!r.reply) {
        const QString why = transportError(r);
        const bool notSent = r.failure && r.failure->notSent;
        qWarning().noquote() << QStringLiteral("Error in SellApi.%1: %2, %3: %4%5")
                                    .arg(QLatin1String(op), where, saleRef(localId), why,
                                         notSent ? QStringLiteral(" (nothing was sent)") : QString());
        return exception(why);
    }
    if (r.reply->status == 200) return std::nullopt;
    qWarning().noquote() << QStringLiteral("%1: Status %2, %3, %4")
                                .arg(QLatin1String(failed))
                                .arg(r.reply->status)
                                .arg(where, saleRef(localId));
    return Json{{"error", failed}, {"status", r.reply->status}};
}

// The error map of a readable reply whose body does not have the expected form.
Json unexpected(const char *op, qint64 localId, const QString &why) {
    qWarning().noquote() << QStringLiteral("Error in SellApi.%1: %2: %3").arg(QLatin1String(op), saleRef(localId), why);
    return exception(why);
}

// A 200 whose body does not show that the request took effect.
Json notShown(const char *op, const char *failed, qint64 localId) {
    qWarning().noquote() << QStringLiteral("%1: Status 200, %2: the reply does not show the sale (%3 not proven)")
                                .arg(QLatin1String(failed), saleRef(localId), QLatin1String(op));
    return Json{{"error", failed}, {"status", 200}};
}

// (product, variation, quantity) of each line, sorted, to compare a sale's
// lines; without the products when `products` is false.
using LineKey = std::tuple<qint64, qint64, qint64>;
QList<LineKey> lineKeys(const Json &lines, bool products = true) {
    QList<LineKey> out;
    if (!lines.is_array()) return out;
    for (const Json &l : lines)
        out << LineKey{products ? jsonInt(l, "product_id").value_or(0) : 0, jsonInt(l, "variation_id").value_or(0),
                       qRound64(jsonNumber(l, "quantity") * 10000)};
    std::sort(out.begin(), out.end());
    return out;
}

// Every line names its product.
bool linesNameProducts(const Json &lines) {
    for (const Json &l : lines)
        if (!jsonInt(l, "product_id")) return false;
    return true;
}

// A sale's date and time as "yyyy-MM-dd HH:mm:ss" (a "T" between them read as a blank).
QString dateTimeKey(const Json &sale) {
    QString when = jsonText(sale, "transaction_date").left(19);
    if (when.size() > 10 && when[10] == QLatin1Char('T')) when[10] = QLatin1Char(' ');
    return when;
}

// A total as exactly as the Money type holds it; nullopt when absent.
std::optional<Money> totalOf(const Json &v) {
    if (v.is_null()) return std::nullopt;
    return Money::fromJson(v, 6);
}

// The figures of a sent sale item that rounding may have moved.
int roundingPartsOf(const Json &sent) {
    const Json &products = jsonMember(sent, "products");
    const auto nonZero = [&](const char *key) {
        const auto d = Decimal::fromJson(jsonMember(sent, key));
        return d && !d->isZero();
    };
    return SaleTotals::roundingParts(products.is_array() ? int(products.size()) : 0, nonZero("discount_amount"),
                                     nonZero("tax_rate_id"), nonZero("shipping_charges"));
}

// The amounts of the payment lines that are not change returns, in units of
// the business precision, sorted.
QList<qint64> paymentKeys(const Json &payments) {
    QList<qint64> out;
    if (!payments.is_array()) return out;
    for (const Json &p : payments)
        if (jsonNumber(p, "is_return") != 1) out << Money::read(p, "amount").units();
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

QString SellApi::outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::NotSent: return QStringLiteral("not_reached");
    case Outcome::Refused: return QStringLiteral("refused");
    default: return QStringLiteral("unclear");
    }
}

namespace {
// The times of the server's last answers, newest last.
QList<qint64> &paceSamples() {
    static QList<qint64> samples;
    return samples;
}
constexpr int kPaceSamples = 8;
}  // namespace

void SellApi::notePace(const HttpResult &r, qint64 ms) {
    qint64 sample = -1;
    if (r.reply) sample = ms;
    else if (r.failure && (r.failure->kind == HttpFailure::Kind::ConnectionTimeout ||
                           r.failure->kind == HttpFailure::Kind::SendTimeout ||
                           r.failure->kind == HttpFailure::Kind::ReceiveTimeout))
        sample = qMax<qint64>(ms, Http::timeoutMs());
    if (sample < 0) return;
    QList<qint64> &samples = paceSamples();
    samples << sample;
    while (samples.size() > kPaceSamples) samples.removeFirst();
}

qint64 SellApi::paceMs() {
    const QList<qint64> &samples = paceSamples();
    if (samples.isEmpty()) return -1;
    return *std::max_element(samples.begin(), samples.end());
}

void SellApi::resetPace() { paceSamples().clear(); }

SellApi::Outcome SellApi::outcomeOf(const Json &reply) {
    if (!reply.is_object() || !reply.contains("error")) return Outcome::Done;
    const auto status = jsonInt(reply, "status");
    if (!status) return Outcome::NoAnswer;
    // A time-out at a proxy, a conflict (say the same sale being written
    // twice), "too early", a rate limit and server errors can all come after
    // the server applied the request: they prove nothing.
    if (HttpReply::provesNothing(*status)) return Outcome::Uncertain;
    if (*status >= 400) return Outcome::Refused;
    return Outcome::Uncertain;  // a 2xx that does not show the sale, or anything else
}

QCoro::Task<HttpResult> SellApi::sendText(const QByteArray &methodRef, const QString &pathRef,
                                          const QByteArray &bodyRef) {
    const QByteArray method = methodRef;
    const QUrl url(endpoint(pathRef));
    const QByteArray body = bodyRef;
    QElapsedTimer took;
    took.start();
    HttpResult r = co_await sendAuthorizedText(method, url, body);
    notePace(r, took.elapsed());
    // Answered or not, the server's list may hold the write by now.
    ListChanges::mark(ListChanges::List::Sales);
    notSent_ = !r.reply && r.failure && r.failure->notSent;
    cut_ = !r.reply && r.failure && !r.failure->notSent && r.failure->kind == HttpFailure::Kind::ConnectionError;
    // A reply with a status whose body is then found unreadable (cut short,
    // not JSON, another shape): the server is done with the request.
    replied_ = r.reply.has_value();
    co_return r;
}

SellApi::Outcome SellApi::outcome(const Json &reply) const {
    if (!reply.is_object() || !reply.contains("error")) return Outcome::Done;
    if (notSent_) return Outcome::NotSent;
    if (replied_ && !reply.contains("status")) return Outcome::Unreadable;
    return outcomeOf(reply);
}

// The server's own total and payment status of the sale, where its reply
// carries them.
static Json withVerdict(Json out, const Json &sale) {
    for (const char *key : {"final_total", "payment_status"})
        if (!jsonMember(sale, key).is_null()) out[key] = jsonMember(sale, key);
    return out;
}

QCoro::Task<Json> SellApi::create(const QByteArray &bodyRef, qint64 localId) {
    const QByteArray body = bodyRef;
    const QByteArray method = "POST";
    const QString path = QStringLiteral("/sell");
    HttpResult r = co_await sendText(method, path, body);
    if (auto failure = failureOf(r, "create", "Failed to create sell", "POST " + QUrl(endpoint(path)).path(), localId)) co_return *failure;
    const auto decoded = r.reply->json();
    if (!decoded) co_return unexpected("create", localId, QStringLiteral("the reply is not JSON"));
    if (!decoded->is_array() || decoded->empty()) {
        qWarning().noquote() << "Invalid API response format: " + saleRef(localId);
        co_return Json{{"error", "Invalid API response format"}};
    }
    const Json &first = (*decoded)[0];
    if (!first.is_object())
        co_return unexpected("create", localId, QStringLiteral("the first sale of the reply is not a map"));
    if (first.contains("payment_lines"))
        co_return withVerdict(Json{{"transaction_id", jsonMember(first, "id")},
                                   {"payment_lines", first["payment_lines"]},
                                   {"invoice_url", jsonMember(first, "invoice_url")}},
                              first);
    if (!jsonMember(first, "is_quotation").is_null())
        co_return Json{{"transaction_id", jsonMember(first, "id")}, {"invoice_url", jsonMember(first, "invoice_url")}};
    const Json id = jsonMember(first, "id");
    co_return Json{{"transaction_id", id.is_null() ? Json(0) : id},
                   {"message", "No payment lines or quotation found"}};
}

QCoro::Task<Json> SellApi::update(qint64 serverId, const QByteArray &bodyRef, qint64 localId) {
    const QByteArray body = bodyRef;
    const QByteArray method = "PUT";
    const QString path = QStringLiteral("/sell/%1").arg(serverId);
    HttpResult r = co_await sendText(method, path, body);
    if (auto failure = failureOf(r, "update", "Failed to update sell", "PUT " + QUrl(endpoint(path)).path(), localId)) co_return *failure;
    const auto decoded = r.reply->json();
    if (!decoded) co_return unexpected("update", localId, QStringLiteral("the reply is not JSON"));
    if (!decoded->is_object()) co_return unexpected("update", localId, QStringLiteral("the reply is not a map"));
    // Only the updated sale itself proves the update.
    if (jsonInt(*decoded, "id") != serverId) co_return notShown("update", "Failed to update sell", localId);
    Json out = Json::object();
    // Without the member the server said nothing about the payments, so the
    // local lines stay; an empty list does empty them.
    if (decoded->contains("payment_lines") && !(*decoded)["payment_lines"].is_null())
        out["payment_lines"] = (*decoded)["payment_lines"];
    const Json url = jsonMember(*decoded, "invoice_url");
    out["invoice_url"] = url.is_null() ? Json("") : url;
    co_return withVerdict(out, *decoded);
}

QCoro::Task<Json> SellApi::remove(qint64 serverId, qint64 localId) {
    const QByteArray method = "DELETE";
    const QString path = QStringLiteral("/sell/%1").arg(serverId);
    const QByteArray noBody;
    HttpResult r = co_await sendText(method, path, noBody);
    // Not found: the sale is gone already (say an earlier delete whose reply was lost).
    if (r.reply && r.reply->status == 404) {
        qInfo().noquote() << QStringLiteral("Sale %1 is not on the server (404): taken as deleted").arg(serverId);
        co_return Json{{"message", "Sell deleted successfully"}};
    }
    if (auto failure = failureOf(r, "delete", "Failed to delete sell", "DELETE " + QUrl(endpoint(path)).path(), localId)) co_return *failure;
    const auto decoded = r.reply->json();
    if (!decoded) co_return unexpected("delete", localId, QStringLiteral("the reply is not JSON"));
    if (!decoded->is_object() && !decoded->is_null())
        co_return unexpected("delete", localId, QStringLiteral("the reply is not a map"));
    if (decoded->is_null()) co_return Json{{"message", "Sell deleted successfully"}};
    // Proof that the sale went: the server says so, or names the sale.
    const bool said = jsonMember(*decoded, "success") == Json(true) || jsonInt(*decoded, "id") == serverId;
    if (!said) co_return notShown("delete", "Failed to delete sell", localId);
    co_return *decoded;
}

QCoro::Task<SellLookup> SellApi::find(const Json &sentRef, const QList<qint64> &claimedRef, qint64 localId) {
    const QList<LookupItem> items{LookupItem{localId, sentRef}};
    const QList<qint64> claimed = claimedRef;
    const QMap<qint64, SellLookup> found = co_await findAll(items, claimed);
    co_return found.value(localId);
}

namespace {
// One sale the lookup pass looks for, and what it has found of it so far.
struct Sought {
    qint64 localId = 0;
    QString invoice;
    std::optional<qint64> location, contact;
    QString when;  // "yyyy-MM-dd HH:mm:ss"
    QDate day;
    bool unique = false;
    Json sentLines;  // the lines the create sent
    QList<qint64> payments;
    std::optional<Money> total;   // what the till worked out, exact
    int roundingParts = 0;        // its figures rounding may have moved (SaleTotals::roundingParts)
    QList<qint64> candidates;     // older numbers: every server sale that matches
    QList<qint64> collisions;     // business-wide numbers: same number, other contents
    QHash<qint64, Json> records;  // the matching server sales as listed
    bool settled = false;

    // The server sale holds what the sale's create sent, where the list
    // gives it: the branch, the date to the minute, the lines (product,
    // variation, quantity). No server's rounding changes any of these.
    bool sameContents(const Json &record) const {
        const auto recordLocation = jsonInt(record, "location_id");
        if (recordLocation && recordLocation != location) return false;
        const QString recordWhen = dateTimeKey(record);
        if (recordWhen.size() >= 16 && recordWhen.left(16) != when.left(16)) return false;
        if (const Json &listed = jsonMember(record, "sell_lines"); listed.is_array()) {
            const bool products = linesNameProducts(listed);
            if (lineKeys(listed, products) != lineKeys(sentLines, products)) return false;
        }
        return true;
    }
    // Its amounts agree too, where the list gives them: the total within
    // what the rounding of another rule explains, the payment amounts.
    bool sameAmounts(const Json &record) const {
        const auto listed = totalOf(jsonMember(record, "final_total"));
        if (listed && total && !SaleTotals::withinRounding(*listed - *total, roundingParts)) return false;
        if (jsonMember(record, "payment_lines").is_array() && paymentKeys(record["payment_lines"]) != payments)
            return false;
        return true;
    }
};

// Older numbers are settled once the walk is past the sale's time (every
// server sale of that time has been read): the oldest match that no local
// sale, and no sale settled before it, holds.
void settleOlder(Sought &s, QSet<qint64> &taken, QMap<qint64, SellLookup> &out) {
    std::sort(s.candidates.begin(), s.candidates.end());
    SellLookup r;
    r.result = SellLookup::Result::NotFound;
    for (qint64 id : s.candidates)
        if (!taken.contains(id)) {
            r.result = SellLookup::Result::Found;
            r.serverId = id;
            r.sale = s.records.value(id);
            taken.insert(id);
            break;
        }
    out[s.localId] = r;
    s.settled = true;
}
}  // namespace

QCoro::Task<QMap<qint64, SellLookup>> SellApi::findAll(const QList<LookupItem> &itemsRef,
                                                        const QList<qint64> &claimedRef) {
    const QList<LookupItem> items = itemsRef;
    QSet<qint64> taken(claimedRef.begin(), claimedRef.end());
    QMap<qint64, SellLookup> out;
    QList<Sought> sought;
    for (const LookupItem &item : items) {
        Sought s;
        s.localId = item.localId;
        s.invoice = jsonText(item.sent, "invoice_no");
        s.location = jsonInt(item.sent, "location_id");
        s.contact = jsonInt(item.sent, "contact_id");
        s.when = dateTimeKey(item.sent);
        s.day = QDate::fromString(s.when.left(10), QStringLiteral("yyyy-MM-dd"));
        s.unique = Sell::isUniqueInvoiceNo(s.invoice);
        s.sentLines = jsonMember(item.sent, "products");
        s.payments = paymentKeys(jsonMember(item.sent, "payments"));
        s.total = totalOf(jsonMember(item.sent, "expected_total"));
        s.roundingParts = roundingPartsOf(item.sent);
        if (s.invoice.isEmpty() || !s.location || !s.day.isValid()) {
            out[s.localId].error = QStringLiteral("the sale has no invoice number, branch or date to look it up by");
            continue;
        }
        sought << s;
    }
    if (sought.isEmpty()) co_return out;
    // Older numbers first by local id: twins share their matches in the
    // order they were made.
    std::sort(sought.begin(), sought.end(), [](const Sought &x, const Sought &y) { return x.localId < y.localId; });
    QHash<QString, QList<int>> byNumber;
    for (int i = 0; i < sought.size(); ++i) byNumber[sought[i].invoice] << i;

    // One walk over the union of the sales' windows, as narrow as the sales
    // list allows: the user who sold them (also what a user who may see only
    // their own sales is answered for), their branch and customer when they
    // all share one, their first to their last day; the largest page.
    QDate first = sought[0].day, last = sought[0].day;
    bool oneLocation = true, oneContact = true;
    for (const Sought &s : sought) {
        first = qMin(first, s.day);
        last = qMax(last, s.day);
        oneLocation = oneLocation && s.location == sought[0].location;
        oneContact = oneContact && s.contact && s.contact == sought[0].contact;
    }
    QUrlQuery query;
    query.addQueryItem("order_by_date", "desc");
    if (const auto user = currentUserId()) query.addQueryItem("user_id", QString::number(*user));
    if (oneLocation) query.addQueryItem("location_id", QString::number(*sought[0].location));
    if (oneContact) query.addQueryItem("contact_id", QString::number(*sought[0].contact));
    query.addQueryItem("start_date", first.toString(Qt::ISODate));
    query.addQueryItem("end_date", last.toString(Qt::ISODate));
    query.addQueryItem("per_page", QString::number(kLookupPageSize));
    QUrl url(endpoint("/sell"));
    url.setQuery(query);

    auto open = [&] {
        for (const Sought &s : sought)
            if (!s.settled) return true;
        return false;
    };
    QSet<QString> visited;
    QString error;
    int pages = 0;
    while (open()) {
        visited.insert(url.toString());
        QElapsedTimer took;
        took.start();
        HttpResult r = co_await getAuthorized(url);
        notePace(r, took.elapsed());
        ++pages;
        if (!r.reply) {
            error = transportError(r);
            break;
        }
        if (!r.reply->ok()) {
            error = QStringLiteral("the sales list answered status %1").arg(r.reply->status);
            break;
        }
        const auto body = r.reply->json();
        if (!body || !body->is_object() || !jsonMember(*body, "data").is_array()) {
            error = QStringLiteral("the sales list reply is not a page of sales");
            break;
        }
        QString oldest;  // newest first: the oldest time read so far
        for (const Json &record : (*body)["data"]) {
            const QString recordWhen = dateTimeKey(record);
            if (recordWhen.size() == 19 && (oldest.isEmpty() || recordWhen < oldest)) oldest = recordWhen;
            const auto id = jsonInt(record, "id");
            if (!id || *id <= 0 || taken.contains(*id)) continue;
            const auto hit = byNumber.constFind(jsonText(record, "invoice_no"));
            if (hit == byNumber.constEnd()) continue;
            for (int i : *hit) {
                Sought &s = sought[i];
                if (s.settled) continue;
                // A number of the business-wide form carries this till's
                // identity and the sale's own local id: only this till sends
                // it, so the sale under it is this one, whatever total the
                // server worked out or payments it shows (those settle money
                // later, never who made the sale). Other contents (another
                // branch, minute or lines) are a sale that met this number
                // elsewhere (a till copied before it took its own identity),
                // kept as it is.
                if (s.unique) {
                    if (!s.sameContents(record)) {
                        if (!s.collisions.contains(*id)) s.collisions << *id;
                        continue;
                    }
                    out[s.localId] = SellLookup{SellLookup::Result::Found, *id, {}, record, s.collisions};
                    s.settled = true;
                    taken.insert(*id);
                    break;
                }
                const auto recordContact = jsonInt(record, "contact_id");
                if (recordContact && s.contact && recordContact != s.contact) continue;
                if (!s.sameContents(record) || !s.sameAmounts(record)) continue;
                s.candidates << *id;
                s.records.insert(*id, record);
            }
        }
        const Json next = jsonMember(jsonMember(*body, "links"), "next");
        const bool lastPage = !next.is_string() || next.get<std::string>().empty();
        // Past a sale's time (or at the end of the list) every server sale
        // that could be it has been read.
        for (Sought &s : sought) {
            if (s.settled || !(lastPage || (!oldest.isEmpty() && s.when.size() == 19 && oldest < s.when))) continue;
            if (s.unique) {
                out[s.localId] = SellLookup{SellLookup::Result::NotFound, 0, {}, {}, s.collisions};
                s.settled = true;
            } else {
                settleOlder(s, taken, out);
            }
        }
        if (lastPage || !open()) break;
        url = pageAddress(qs(next.get<std::string>()), url);
        if (visited.contains(url.toString())) {
            error = QStringLiteral("the sales list leads back to a page already read");
            break;
        }
    }
    qInfo().noquote() << QStringLiteral("Sale lookup: %1 sales looked for, %2 pages read").arg(sought.size()).arg(pages);
    for (Sought &s : sought) {
        if (s.settled) continue;
        if (!s.unique && !s.candidates.isEmpty()) {  // a later page failed, but the sale was found
            settleOlder(s, taken, out);
            continue;
        }
        out[s.localId].error = error;
        qWarning().noquote() << QStringLiteral("Error in SellApi.find: %1: %2").arg(saleRef(s.localId), error);
    }
    co_return out;
}

QCoro::Task<SellRead> SellApi::read(qint64 serverId, qint64 localId) {
    SellRead out;
    const QUrl url(endpoint(QStringLiteral("/sell/%1").arg(serverId)));
    QElapsedTimer took;
    took.start();
    HttpResult r = co_await getAuthorized(url);
    notePace(r, took.elapsed());
    if (!r.reply) {
        out.error = transportError(r);
    } else if (r.reply->status == 404) {
        out.result = SellRead::Result::Gone;
        co_return out;
    } else if (!r.reply->ok()) {
        out.error = QStringLiteral("the sale answered status %1").arg(r.reply->status);
    } else {
        // {"data": [sale]}, {"data": sale} or the sale itself.
        const auto body = r.reply->json();
        Json sale = body ? *body : Json();
        if (sale.is_object() && sale.contains("data")) sale = sale["data"];
        if (sale.is_array()) sale = sale.empty() ? Json() : sale[0];
        if (sale.is_object() && jsonInt(sale, "id") == serverId) {
            out.result = SellRead::Result::Found;
            out.sale = sale;
            co_return out;
        }
        out.error = QStringLiteral("the reply does not show the sale");
    }
    qWarning().noquote() << QStringLiteral("Error in SellApi.read: %1: %2").arg(saleRef(localId), out.error);
    co_return out;
}
