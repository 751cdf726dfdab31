#include "apis/expenses.h"
#include <QDebug>

namespace {
// The reason a refusal gives: error.message, error (a text), or message.
QString reasonOf(const Json &reply) {
    const Json error = jsonMember(reply, "error");
    if (error.is_object() && jsonMember(error, "message").is_string()) return qs(error["message"].get<std::string>());
    if (error.is_string()) return qs(error.get<std::string>());
    const Json message = jsonMember(reply, "message");
    return message.is_string() ? qs(message.get<std::string>()) : QString();
}
}  // namespace

QCoro::Task<ExpenseApi::Categories> ExpenseApi::get() {
    const QUrl url(endpoint(QStringLiteral("/expense-categories")));
    HttpResult r = co_await getAuthorized(url);
    Categories out;
    if (!r.reply) {
        qWarning().noquote() << "Expense categories request failed:" << (r.failure ? r.failure->message : QString());
        out.failed = true;
        co_return out;
    }
    const std::optional<Json> body = r.reply->json();
    const Json data = body ? jsonMember(*body, "data") : Json(nullptr);
    if (!data.is_array()) {
        qWarning().noquote() << "Expense categories reply holds no \"data\" list; status" << r.reply->status;
        out.failed = true;
        co_return out;
    }
    for (const Json &c : data)
        if (c.is_object()) out.list.push_back(c);
    co_return out;
}

QCoro::Task<ExpenseApi::Submission> ExpenseApi::create(const Json &payload) {
    const QUrl url(endpoint(QStringLiteral("/expense")));
    const Json body = payload;  // copied before the first suspension
    HttpResult r = co_await sendAuthorized("POST", url, body);
    Submission out;
    if (!r.reply) {
        qWarning().noquote() << "Expense not confirmed, no reply:" << (r.failure ? r.failure->message : QString());
        co_return out;  // Unknown
    }
    const int status = r.reply->status;
    const std::optional<Json> reply = r.reply->json();
    if (reply) out.reply = *reply;
    const bool object = reply && reply->is_object();
    if (object && r.reply->ok() && !reply->contains("error")) {
        out.kind = Submission::Kind::Accepted;
        co_return out;
    }
    if ((status >= 400 && status < 500) || (object && reply->contains("error") && status < 500)) {
        out.kind = Submission::Kind::Refused;
        out.message = object ? reasonOf(*reply) : QString();
        qWarning().noquote() << "Expense refused; status" << status << out.message;
        co_return out;
    }
    qWarning().noquote() << "Expense not confirmed; status" << status << (object ? "" : "(the reply is no JSON object)");
    co_return out;  // Unknown
}
