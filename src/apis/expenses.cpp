/*
 * Implements the expenses client over Api's authorized GET and POST. Categories come from the
 * reply's "data" list, a new expense is posted and its reply handed back as it came, and the list
 * address is built as a query. Failures are logged with only the status or the transport's
 * message, never a body.
 */
#include "apis/expenses.h"
#include <QDebug>

// Takes the first text it finds, in this order: error.message, then error itself, then the
// top-level message; when none is a string the result is empty. For {"error":5,"message":"y"} the
// first two checks fail, so it gives "y".
QString ExpenseApi::reasonOf(const Json &reply) {
    const Json error = jsonMember(reply, "error");
    if (error.is_object() && jsonMember(error, "message").is_string()) return qs(error["message"].get<std::string>());
    if (error.is_string()) return qs(error.get<std::string>());
    const Json message = jsonMember(reply, "message");
    return message.is_string() ? qs(message.get<std::string>()) : QString();
}

QCoro::Task<ExpenseApi::Categories> ExpenseApi::get() {
    const QUrl url(endpoint(QStringLiteral("/expense-categories")));
    HttpResult r = co_await getAuthorized(url);
    Categories out;
    if (!r.reply) {
        qWarning().noquote() << "Expense categories request failed:" << (r.failure ? r.failure->message : QString());
        out.failed = true;
        out.failure = LoadFailure::of(r);
        co_return out;
    }
    // A failing status is a refusal, whatever its body holds.
    const std::optional<Json> body = r.reply->ok() ? r.reply->json() : std::nullopt;
    const Json data = body ? jsonMember(*body, "data") : Json(nullptr);
    if (!data.is_array()) {
        qWarning().noquote() << "Expense categories reply holds no \"data\" list; status" << r.reply->status;
        out.failed = true;
        out.failure = LoadFailure::of(r);
        co_return out;
    }
    // Entries that are not objects are skipped without a warning. If every entry is skipped,
    // failed stays false and the list is simply empty.
    for (const Json &c : data)
        if (c.is_object()) out.list.push_back(c);
    co_return out;
}

QCoro::Task<HttpResult> ExpenseApi::create(const Json &payload) {
    const QUrl url(endpoint(QStringLiteral("/expense")));
    const Json body = payload;  // copied before the first suspension
    HttpResult r = co_await sendAuthorized("POST", url, body);
    // Only the log differs between no reply and a failing status; r is returned unchanged in both
    // cases.
    if (!r.reply) qWarning().noquote() << "Expense not confirmed, no reply:" << (r.failure ? r.failure->message : QString());
    else if (!r.reply->ok()) qWarning().noquote() << "Expense: status" << r.reply->status;
    co_return r;
}

QString ExpenseApi::listAddress(qint64 locationId, const QString &from, const QString &to) const {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("location_id"), QString::number(locationId));
    query.addQueryItem(QStringLiteral("start_date"), from);
    query.addQueryItem(QStringLiteral("end_date"), to);
    query.addQueryItem(QStringLiteral("per_page"), QStringLiteral("50"));
    QUrl url(endpoint(QStringLiteral("/expense")));
    url.setQuery(query);
    return url.toString();
}
