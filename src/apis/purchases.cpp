#include "apis/purchases.h"
#include "models/list_changes.h"
#include "api_end_points.h"
#include "apis/api_handler/api_error_handler.h"
#include "apis/api_handler/dio_service_helper.h"
#include "models/database.h"
#include "models/system.h"
#include <QDebug>

QString PurchasesService::businessId() {
    const Json business = System().get(QStringLiteral("business"));
    const Json first = business.is_array() && !business.empty() ? business[0] : business;
    return jsonText(first, "id");
}

QCoro::Task<ApiResponse> PurchasesService::getPurchases() {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("user_id"), QString::number(currentUserId().value_or(0)));
    query.addQueryItem(QStringLiteral("business_id"), businessId());
    const QString path = ApiEndPoints::purchases();
    ApiResponse response = co_await getData(path, query);
    co_return response;
}

QCoro::Task<ApiResponse> PurchasesService::getSuppliers() {
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "ERROR no access token is stored";
        co_return ApiResponse::ofError(QStringLiteral("No access token is stored; please sign in again"));
    }
    HttpRequest request;
    request.url = QUrl(endpoint(QStringLiteral("/contactapi?type=supplier&per_page=50")));
    request.headers = Api::forOrigin(request.url, {{"content-Type", "application/json"},
                                                   {"Authorization", "Bearer " + token->toUtf8()}});
    const HttpResult result = co_await Http::send(request);
    if (!result.reply) {
        qWarning().noquote() << "ERROR" << result.failure->message;
        co_return ApiResponse::ofFailure(*result.failure);
    }
    co_return ApiResponse::ofReply(*result.reply);
}

QCoro::Task<HttpResult> PurchasesService::addPurchases(Json body) {
    const Json sent = std::move(body);
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "ERROR no access token is stored";
        HttpResult none;
        none.failure = HttpFailure{HttpFailure::Kind::Unexpected, QStringLiteral("no access token is stored"), std::nullopt};
        co_return none;
    }
    HttpResult result = co_await DioServiceHelper::post(ApiEndPoints::purchases(), sent, getHeader(*token));
    // Answered or not, the server's list may hold the purchase by now.
    ListChanges::mark(ListChanges::List::Purchases);
    // The failure's text names the status or the transport's reason, never the body.
    if (!result.reply) qWarning().noquote() << "ERROR" << result.failure->message;
    // A failing status is a reply too: the caller tells a refusal from a
    // server failure by it.
    if (!result.reply && result.failure && result.failure->reply) result.reply = result.failure->reply;
    co_return result;
}
