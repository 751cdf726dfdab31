#include "apis/product_stock_report.h"
#include <QDebug>

QCoro::Task<ProductStockReportService::Result> ProductStockReportService::getProductStockReport() {
    const HttpResult r = co_await getAuthorized(QUrl(endpoint(QStringLiteral("/product-stock-report"))));
    Result out;
    auto fail = [&out](const QString &why) {
        qWarning().noquote() << "ERROR" << why;
        out.error = why;
        return out;
    };
    if (!r.reply) co_return fail(r.failure ? r.failure->message : QStringLiteral("no reply"));
    const std::optional<Json> body = r.reply->json();
    if (!body) co_return fail(QStringLiteral("the reply (status %1) is not JSON").arg(r.reply->status));
    const Json data = jsonMember(*body, "data");
    if (!data.is_array()) co_return fail(QStringLiteral("the reply (status %1) holds no \"data\" list").arg(r.reply->status));
    QList<ProductStockReportModel> lines;
    lines.reserve(qsizetype(data.size()));
    for (size_t i = 0; i < data.size(); ++i) {
        QString why;
        auto line = ProductStockReportModel::fromJson(data[i], &why);
        if (!line) co_return fail(QStringLiteral("data[%1]: %2").arg(i).arg(why));
        lines.push_back(std::move(*line));
    }
    out.lines = std::move(lines);
    co_return out;
}
