/*
 * Requests one page of a location's products and turns a reply into a page model or a message;
 * getProducts sends, readPage reads, and the caller hands the first one's answer to the second.
 */
#include "products_service.h"
#include "api_end_points.h"

QCoro::Task<ApiResponse> ProductsService::getProducts(int locationId, int page) {
    QUrlQuery query;
    query.addQueryItem("location_id", QString::number(locationId));
    query.addQueryItem("page", QString::number(page));
    query.addQueryItem("per_page", QStringLiteral("10"));
    const QString path = ApiEndPoints::products();
    ApiResponse response = co_await getData(path, query);
    co_return response;
}

ProductsService::Page ProductsService::readPage(const ApiResponse &response) {
    Page out;
    if (!response.response) {
        out.error = response.error.value_or(QStringLiteral("No reply"));
        return out;
    }
    // Only exactly 200 is read; any other status, a 2xx one included, becomes the status message.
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
    // fromJson reports its first fault through error; on failure page stays empty, so no partial
    // page is returned.
    out.page = ProductItemModel::fromJson(*body, &error);
    if (!out.page) out.error = QStringLiteral("The product list reply is malformed: ") + error;
    return out;
}
