#include "sell_api.h"
#include <QDebug>

namespace {
Json exception(const QString &why) { return Json{{"error", ss("Exception occurred: " + why)}}; }

// Card data that payment lines may carry, and the receipt address (anyone
// holding it can read the receipt), never reach the log.
void mask(Json &j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if ((it.key() == "card_number" || it.key() == "card_security" || it.key() == "invoice_url") &&
                !it->is_null())
                *it = "***";
            else
                mask(*it);
        }
    } else if (j.is_array()) {
        for (Json &e : j) mask(e);
    }
}

QString transportError(const HttpResult &r) {
    if (r.failure && !r.failure->message.isEmpty()) return r.failure->message;
    return QStringLiteral("no reply from the server");
}
// The error map of a request that got no reply or a status other than 200,
// logged as "<failed>: Status N, Body: ..." or "Error in SellApi.<op>: ...";
// nullopt when the reply can be read.
std::optional<Json> failureOf(const HttpResult &r, const char *op, const char *failed) {
    if (!r.reply) {
        const QString why = transportError(r);
        qWarning().noquote() << QStringLiteral("Error in SellApi.%1: ").arg(QLatin1String(op)) + why;
        return exception(why);
    }
    if (r.reply->status == 200) return std::nullopt;
    qWarning().noquote() << QStringLiteral("%1: Status %2, Body: %3")
                                .arg(QLatin1String(failed))
                                .arg(r.reply->status)
                                .arg(SellApi::forLog(r.reply->body));
    return Json{{"error", failed}, {"status", r.reply->status}};
}

// The error map of a readable reply whose body does not have the expected form.
Json unexpected(const char *op, const QString &why) {
    qWarning().noquote() << QStringLiteral("Error in SellApi.%1: ").arg(QLatin1String(op)) + why;
    return exception(why);
}
}  // namespace

QString SellApi::forLog(const Json &value) {
    Json copy = value;
    mask(copy);
    return qs(copy.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString SellApi::forLog(const QByteArray &body) {
    if (auto j = parseJson(body)) return forLog(*j);
    return QString::fromUtf8(body);
}

QCoro::Task<HttpResult> SellApi::sendText(const QByteArray &methodRef, const QString &pathRef,
                                          const QByteArray &bodyRef) {
    HttpRequest req;
    req.method = methodRef;
    req.url = QUrl(endpoint(pathRef));
    req.headers = forOrigin(req.url, getHeader(storedToken()));
    req.body = bodyRef;
    HttpResult r = co_await Http::send(req);
    co_return r;
}

QCoro::Task<Json> SellApi::create(const QByteArray &bodyRef) {
    const QByteArray body = bodyRef;
    const QByteArray method = "POST";
    const QString path = QStringLiteral("/sell");
    HttpResult r = co_await sendText(method, path, body);
    if (auto failure = failureOf(r, "create", "Failed to create sell")) co_return *failure;
    const auto decoded = r.reply->json();
    if (!decoded) co_return unexpected("create", QStringLiteral("the reply is not JSON"));
    qDebug().noquote() << "API response: " + forLog(*decoded);
    if (!decoded->is_array() || decoded->empty()) {
        qWarning().noquote() << "Invalid API response format: " + forLog(*decoded);
        co_return Json{{"error", "Invalid API response format"}};
    }
    const Json &first = (*decoded)[0];
    if (!first.is_object()) co_return unexpected("create", QStringLiteral("the first sale of the reply is not a map"));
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

QCoro::Task<Json> SellApi::update(qint64 serverId, const QByteArray &bodyRef) {
    const QByteArray body = bodyRef;
    const QByteArray method = "PUT";
    const QString path = QStringLiteral("/sell/%1").arg(serverId);
    HttpResult r = co_await sendText(method, path, body);
    if (auto failure = failureOf(r, "update", "Failed to update sell")) co_return *failure;
    const auto decoded = r.reply->json();
    if (!decoded) co_return unexpected("update", QStringLiteral("the reply is not JSON"));
    if (!decoded->is_object()) co_return unexpected("update", QStringLiteral("the reply is not a map"));
    Json out = Json::object();
    // Without the member the server said nothing about the payments, so the
    // local lines stay; an empty list does empty them.
    if (decoded->contains("payment_lines") && !(*decoded)["payment_lines"].is_null())
        out["payment_lines"] = (*decoded)["payment_lines"];
    const Json url = jsonMember(*decoded, "invoice_url");
    out["invoice_url"] = url.is_null() ? Json("") : url;
    co_return out;
}

QCoro::Task<Json> SellApi::remove(qint64 serverId) {
    const QByteArray method = "DELETE";
    const QString path = QStringLiteral("/sell/%1").arg(serverId);
    const QByteArray noBody;
    HttpResult r = co_await sendText(method, path, noBody);
    if (auto failure = failureOf(r, "delete", "Failed to delete sell")) co_return *failure;
    const auto decoded = r.reply->json();
    if (!decoded) co_return unexpected("delete", QStringLiteral("the reply is not JSON"));
    if (!decoded->is_object() && !decoded->is_null()) co_return unexpected("delete", QStringLiteral("the reply is not a map"));
    if (decoded->is_null()) co_return Json{{"message", "Sell deleted successfully"}};
    co_return *decoded;
}
