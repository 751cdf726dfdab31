/*
 * Sends field-force visits through one private POST helper. The helper marks the visits list
 * changed, logs only the path with the status or the transport's message, and returns the result
 * unchanged; the list address is built by inserting arguments into a string.
 */
#include "apis/field_force.h"
#include "models/list_changes.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFieldForce, "tillvoro.field_force")

QCoro::Task<HttpResult> FieldForceApi::post(QString path, Json body) {
    const QUrl url(endpoint(path));
    HttpResult result = co_await sendAuthorized("POST", url, std::move(body));
    // Answered or not, the server's list may hold the visit by now.
    ListChanges::mark(ListChanges::List::Visits);
    if (!result.reply) qCWarning(lcFieldForce).noquote() << "No reply to" << path << ":" << result.failure->message;
    else if (!result.reply->ok()) qCWarning(lcFieldForce).noquote() << path << ": Status" << result.reply->status;
    co_return result;
}

QCoro::Task<HttpResult> FieldForceApi::create(Json body) {
    HttpResult r = co_await post(QStringLiteral("/field-force/create"), std::move(body));
    co_return r;
}

QCoro::Task<HttpResult> FieldForceApi::update(Json body, qint64 visitId) {
    // Update differs from create only in its path: visit id 42 gives
    // "/field-force/update-visit-status/42".
    HttpResult r = co_await post(QStringLiteral("/field-force/update-visit-status/") + QString::number(visitId), std::move(body));
    co_return r;
}

QString FieldForceApi::listAddress(qint64 userId, const QString &from, const QString &to) const {
    return endpoint(QStringLiteral("/field-force?assigned_to=%1&start_date=%2&end_date=%3&per_page=50").arg(userId).arg(from, to));
}
