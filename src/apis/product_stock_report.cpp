#include "apis/product_stock_report.h"

QCoro::Task<ProductStockReportService::Result> ProductStockReportService::getProductStockReport() {
    const DataReply r = co_await getDataMember(QStringLiteral("/product-stock-report"));
    Result out;
    if (!r.error.isEmpty()) {
        out.error = r.error;
        co_return out;
    }
    if (!r.data.is_array()) {
        out.error = failed(QStringLiteral("the reply (status %1) holds no \"data\" list").arg(r.status));
        co_return out;
    }
    QList<ProductStockReportModel> lines;
    lines.reserve(qsizetype(r.data.size()));
    for (size_t i = 0; i < r.data.size(); ++i) {
        QString why;
        auto line = ProductStockReportModel::fromJson(r.data[i], &why);
        if (!line) {
            out.error = failed(QStringLiteral("data[%1]: %2").arg(i).arg(why));
            co_return out;
        }
        lines.push_back(std::move(*line));
    }
    out.lines = std::move(lines);
    co_return out;
}
