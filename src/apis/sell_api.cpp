#include "sell_api.h"
#include "models/database.h"
#include "models/sell.h"
#include "money.h"
#include <QDate>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <algorithm>

namespace {
Json exception(const QString &why) { return Json{{"error", ss("Exception occurred: " + why)}}; }

QString saleRef(qint64 localId) { return localId > 0 ? QStringLiteral("sale %1").arg(localId) : QStringLiteral("sale"); }

// The server's own error text of a failing reply ("message", else a text
// "error"), never the body as such.
QString serverMessage(const HttpReply &reply) {
    const auto body = reply.json();
    if (!body || !body->is_object()) return {};
    for (const char *key : {"message", "error"})
        if (jsonMember(*body, key).is_string()) return SellApi::scrub(jsonText(*body, key)).left(300);
    return {};
}

QString transportError(const HttpResult &r) {
    if (r.failure && !r.failure->message.isEmpty()) return r.failure->message;
    return QStringLiteral("no reply from the server");
}

// The error map of a request that got no reply or a status other than 200,
// logged as "<failed>: Status N, sale L: message" or "Error in SellApi.<op>:
// sale L: why"; nullopt when the reply can be read.
std::optional<Json> failureOf(const HttpResult &r, const char *op, const char *failed, qint64 localId) {
    if (!r.reply) {
        const QString why = transportError(r);
        qWarning().noquote() << QStringLiteral("Error in SellApi.%1: %2: %3").arg(QLatin1String(op), saleRef(localId), why);
        return exception(why);
    }
    if (r.reply->status == 200) return std::nullopt;
    const QString message = serverMessage(*r.reply);
    qWarning().noquote() << QStringLiteral("%1: Status %2, %3%4")
                                .arg(QLatin1String(failed))
                                .arg(r.reply->status)
                                .arg(saleRef(localId), message.isEmpty() ? QString() : ": " + message);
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

// (variation, quantity) pairs, sorted, to compare a sale's lines.
QList<QPair<qint64, qint64>> lineKeys(const Json &lines) {
    QList<QPair<qint64, qint64>> out;
    if (!lines.is_array()) return out;
    for (const Json &l : lines)
        out << qMakePair(jsonInt(l, "variation_id").value_or(0), qRound64(jsonNumber(l, "quantity") * 10000));
    std::sort(out.begin(), out.end());
    return out;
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

QList<QPair<qsizetype, qsizetype>> SellApi::cardNumberSpans(const QString &text) {
    // Runs of digit groups, each group after at most two separators (blanks,
    // dots, dashes, slashes): "4111.1111.1111.1111", "4111  1111 ...".
    static const QRegularExpression run(QStringLiteral("\\d+(?:[ ./-]{1,2}\\d+)*"));
    static const QRegularExpression group(QStringLiteral("\\d+"));
    QList<QPair<qsizetype, qsizetype>> out;
    for (auto m = run.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        struct Group {
            qsizetype start, end;
            QString digits;
        };
        QList<Group> groups;
        for (auto g = group.globalMatch(hit.captured()); g.hasNext();) {
            const auto d = g.next();
            groups << Group{hit.capturedStart() + d.capturedStart(), hit.capturedStart() + d.capturedEnd(), d.captured()};
        }
        // Every stretch of whole groups with 13 to 19 digits that passes the
        // check; the first (and longest) from each group on wins.
        for (qsizetype i = 0; i < groups.size(); ++i) {
            QString digits;
            qsizetype found = -1;
            for (qsizetype j = i; j < groups.size() && digits.size() + groups[j].digits.size() <= 19; ++j) {
                digits += groups[j].digits;
                if (digits.size() >= 13 && passesLuhn(digits)) found = j;
            }
            if (found < 0) continue;
            out << qMakePair(groups[i].start, groups[found].end);
            i = found;
        }
    }
    return out;
}

QString SellApi::scrub(const QString &text) {
    QString out;
    qsizetype from = 0;
    for (const auto &[start, end] : cardNumberSpans(text)) {
        out += text.mid(from, start - from) + QStringLiteral("***");
        from = end;
    }
    return out + text.mid(from);
}

bool SellApi::passesLuhn(const QString &digits) {
    if (digits.isEmpty()) return false;
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].digitValue();
        if (d < 0) return false;
        if (twice && (d *= 2) > 9) d -= 9;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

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
    HttpResult r = co_await sendAuthorizedText(method, url, body);
    co_return r;
}

QCoro::Task<Json> SellApi::create(const QByteArray &bodyRef, qint64 localId) {
    const QByteArray body = bodyRef;
    const QByteArray method = "POST";
    const QString path = QStringLiteral("/sell");
    HttpResult r = co_await sendText(method, path, body);
    if (auto failure = failureOf(r, "create", "Failed to create sell", localId)) co_return *failure;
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
        co_return Json{{"transaction_id", jsonMember(first, "id")},
                       {"payment_lines", first["payment_lines"]},
                       {"invoice_url", jsonMember(first, "invoice_url")}};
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
    if (auto failure = failureOf(r, "update", "Failed to update sell", localId)) co_return *failure;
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
    co_return out;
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
    if (auto failure = failureOf(r, "delete", "Failed to delete sell", localId)) co_return *failure;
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
    const Json sell = sentRef;
    const auto localLines = lineKeys(jsonMember(sell, "products"));
    const auto localPayments = paymentKeys(jsonMember(sell, "payments"));
    const QList<qint64> claimed = claimedRef;
    SellLookup out;
    const QString invoice = jsonText(sell, "invoice_no");
    const auto location = jsonInt(sell, "location_id");
    const auto contact = jsonInt(sell, "contact_id");
    const QString when = jsonText(sell, "transaction_date").left(19);
    const QDate day = QDate::fromString(when.left(10), QStringLiteral("yyyy-MM-dd"));
    if (invoice.isEmpty() || !location || !day.isValid()) {
        out.error = QStringLiteral("the sale has no invoice number, branch or date to look it up by");
        co_return out;
    }
    // As narrow as the sales list allows: the branch, the customer, the
    // sale's own day and the user who sold it (also what a user who may see
    // only their own sales is answered for).
    QUrlQuery query;
    query.addQueryItem("order_by_date", "desc");
    if (const auto user = currentUserId()) query.addQueryItem("user_id", QString::number(*user));
    query.addQueryItem("location_id", QString::number(*location));
    if (contact) query.addQueryItem("contact_id", QString::number(*contact));
    query.addQueryItem("start_date", day.toString(Qt::ISODate));
    query.addQueryItem("end_date", day.toString(Qt::ISODate));
    QUrl url(endpoint("/sell"));
    url.setQuery(query);

    // A number of the unique form names one sale: the first match is it. An
    // older number may be shared by sales of one minute: the oldest
    // unclaimed match is taken, as before.
    const bool unique = Sell::isUniqueInvoiceNo(invoice);
    QSet<QString> visited;
    qint64 best = 0;
    for (;;) {
        visited.insert(url.toString());
        HttpResult r = co_await getAuthorized(url);
        if (!r.reply) {
            out.error = transportError(r);
            break;
        }
        if (!r.reply->ok()) {
            out.error = QStringLiteral("the sales list answered status %1").arg(r.reply->status);
            break;
        }
        const auto body = r.reply->json();
        if (!body || !body->is_object() || !jsonMember(*body, "data").is_array()) {
            out.error = QStringLiteral("the sales list reply is not a page of sales");
            break;
        }
        bool pastIt = false;  // newest first: the page reached sales older than this one
        for (const Json &record : (*body)["data"]) {
            const QString recordWhen = jsonText(record, "transaction_date").left(19);
            if (recordWhen.size() == 19 && when.size() == 19 && recordWhen < when) pastIt = true;
            const auto id = jsonInt(record, "id");
            if (!id || *id <= 0 || claimed.contains(*id)) continue;
            if (jsonText(record, "invoice_no") != invoice) continue;
            const auto recordLocation = jsonInt(record, "location_id");
            if (recordLocation && recordLocation != location) continue;
            const auto recordContact = jsonInt(record, "contact_id");
            if (recordContact && contact && recordContact != contact) continue;
            if (jsonMember(record, "sell_lines").is_array() && lineKeys(record["sell_lines"]) != localLines) continue;
            if (jsonMember(record, "payment_lines").is_array() && paymentKeys(record["payment_lines"]) != localPayments)
                continue;
            if (!best || *id < best) best = *id;
            if (unique) break;
        }
        const Json next = jsonMember(jsonMember(*body, "links"), "next");
        const bool last = !next.is_string() || next.get<std::string>().empty();
        if ((unique && best) || pastIt || last) {
            out.result = best ? SellLookup::Result::Found : SellLookup::Result::NotFound;
            out.serverId = best;
            co_return out;
        }
        url = pageAddress(qs(next.get<std::string>()), url);
        if (visited.contains(url.toString())) {
            out.error = QStringLiteral("the sales list leads back to a page already read");
            break;
        }
    }
    if (best) {  // a later page failed, but the sale was found
        out.result = SellLookup::Result::Found;
        out.serverId = best;
        co_return out;
    }
    qWarning().noquote() << QStringLiteral("Error in SellApi.find: %1: %2").arg(saleRef(localId), out.error);
    co_return out;
}

QCoro::Task<SellRead> SellApi::read(qint64 serverId, qint64 localId) {
    SellRead out;
    const QUrl url(endpoint(QStringLiteral("/sell/%1").arg(serverId)));
    HttpResult r = co_await getAuthorized(url);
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
