#include "products_service.h"
#include "api_end_points.h"
#include "helpers/api_handler/api_error_handler.h"
#include "helpers/api_handler/dio_service_helper.h"
#include "models/system.h"
#include <QDebug>

QCoro::Task<ApiResponse> ProductsService::getProducts(int locationId, int page) {
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "ERROR no access token is stored";
        co_return ApiResponse::ofError(QStringLiteral("No access token is stored; please sign in again"));
    }
    QUrlQuery query;
    query.addQueryItem("location_id", QString::number(locationId));
    query.addQueryItem("page", QString::number(page));
    query.addQueryItem("per_page", QStringLiteral("10"));
    const QString path = ApiEndPoints::products();
    const HeaderList headers = getHeader(*token);
    HttpResult result = co_await DioServiceHelper::getData(path, headers, query);
    if (!result.reply) {
        qWarning().noquote() << "ERROR" << result.failure->message;
        co_return ApiResponse::ofError(ApiErrorHandler::getMessage(*result.failure));
    }
    co_return ApiResponse::ofReply(*result.reply);
}

ProductsService::Page ProductsService::readPage(const ApiResponse &response) {
    Page out;
    if (!response.response) {
        out.error = response.error.value_or(QStringLiteral("No reply"));
        return out;
    }
    if (response.response->status != 200) {
        out.error = QStringLiteral("Failed to load data - status code: %1").arg(response.response->status);
        return out;
    }
    const auto body = response.response->json();
    if (!body) {
        out.error = QStringLiteral("The product list reply is not JSON");
        return out;
    }
    QString error;
    out.page = ProductItemModel::fromJson(*body, &error);
    if (!out.page) out.error = QStringLiteral("The product list reply is malformed: ") + error;
    return out;
}
