#include "apis/field_force.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFieldForce, "tillvoro.field_force")

QCoro::Task<std::optional<int>> FieldForceApi::post(QString path, Json body) {
    const QUrl url(endpoint(path));
    const HttpResult result = co_await sendAuthorized("POST", url, std::move(body));
    if (!result.reply) {
        qCWarning(lcFieldForce).noquote() << "No reply to" << path << ":" << result.failure->message;
        co_return std::nullopt;
    }
    if (!result.reply->ok()) qCWarning(lcFieldForce).noquote() << path << "refused: Status" << result.reply->status;
    // The back end answers with JSON: a success status over anything else (a
    // proxy's page, a cut body) does not prove the visit was saved.
    if (result.reply->ok() && !result.reply->json()) {
        qCWarning(lcFieldForce).noquote() << path << ": Status" << result.reply->status << "without JSON";
        co_return std::nullopt;
    }
    co_return result.reply->status;
}

QCoro::Task<std::optional<int>> FieldForceApi::create(Json body) {
    std::optional<int> status = co_await post(QStringLiteral("/field-force/create"), std::move(body));
    co_return status;
}

QCoro::Task<std::optional<int>> FieldForceApi::update(Json body, qint64 visitId) {
    std::optional<int> status =
        co_await post(QStringLiteral("/field-force/update-visit-status/") + QString::number(visitId), std::move(body));
    co_return status;
}
