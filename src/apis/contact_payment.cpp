/*
 * Fetches a customer's due and posts contact payments. getCustomerDue makes an authorized GET and
 * reduces the reply through sellDue to a due text, or to a LoadFailure that says why there is
 * none. postContactPayment only logs a missing reply or a non-2xx status and hands back the result
 * unchanged. paymentsAddress builds the address of a customer's payment list.
 */
#include "apis/contact_payment.h"
#include "api_end_points.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcContactPayment, "tillvoro.contact_payment")

QCoro::Task<ContactPaymentApi::Due> ContactPaymentApi::getCustomerDue(qint64 customerId) {
    // The id is appended straight to the end point: customer 42 gives customerDue() followed by
    // "42".
    const QUrl url(ApiEndPoints::customerDue() + QString::number(customerId));
    const HttpResult result = co_await getAuthorized(url);
    if (!result.reply) {
        qCWarning(lcContactPayment).noquote() << "Failed to load the due of customer" << customerId << ":"
                                              << result.failure->message;
        co_return Due{std::nullopt, LoadFailure::of(result)};
    }
    // An error reply vouches for no due, whatever its body holds.
    const std::optional<Json> body = result.reply->ok() ? result.reply->json() : std::nullopt;
    const std::optional<QString> due = body ? sellDue(*body) : std::nullopt;
    if (!due) {
        qCWarning(lcContactPayment).noquote() << "The due of customer" << customerId << "was not given: Status"
                                              << result.reply->status;
        // A 2xx reply without a readable due counts as a broken reply; a non-2xx reply is reported
        // from its status.
        co_return Due{std::nullopt, result.reply->ok() ? LoadFailure::brokenReply(QStringLiteral("no sell_due in the reply"))
                                                       : LoadFailure::ofReply(*result.reply)};
    }
    co_return Due{due, {}};
}

QCoro::Task<HttpResult> ContactPaymentApi::postContactPayment(Json body) {
    const QUrl url(ApiEndPoints::addContactPayment());
    HttpResult result = co_await sendAuthorized("POST", url, std::move(body));
    if (!result.reply)
        qCWarning(lcContactPayment).noquote() << "Contact payment without a reply:" << result.failure->message;
    else if (!result.reply->ok())
        qCWarning(lcContactPayment).noquote() << "Contact payment: Status" << result.reply->status;
    co_return result;
}

QString ContactPaymentApi::paymentsAddress(qint64 customerId) {
    // For example, customer 7 gives addContactPayment() followed by "?contact_id=7&per_page=50".
    return ApiEndPoints::addContactPayment() + QStringLiteral("?contact_id=%1&per_page=50").arg(customerId);
}

std::optional<QString> ContactPaymentApi::sellDue(const Json &reply) {
    const Json data = jsonMember(reply, "data");
    if (!data.is_array() || data.empty()) return std::nullopt;
    const Json due = jsonMember(data[0], "sell_due");
    // A number is kept as its JSON text, so 12.5 gives "12.5".
    if (due.is_number()) return qs(due.dump());
    if (!due.is_string()) return std::nullopt;
    const QString text = qs(due.get<std::string>()).trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A text that does not parse, or parses to infinity or NaN, gives no due; otherwise the
    // trimmed text is returned as sent, not reformatted.
    if (!ok || !qIsFinite(value)) return std::nullopt;
    return text;
}
