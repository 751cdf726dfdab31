#include "apis/product_stock_report.h"

QCoro::Task<ProductStockReportService::Result> ProductStockReportService::getProductStockReport() {
    DataReply reply = co_await getDataMember(QStringLiteral("/product-stock-report"));
    Result out;
    if (reply.error.isEmpty() && !reply.data.is_array())
        reply.failedReply(QStringLiteral("the reply (status %1) holds no \"data\" list").arg(reply.status));
    if (!reply.error.isEmpty()) {
        out.error = reply.error;
        out.failure = reply.failure.value_or(LoadFailure::brokenReply(reply.error));
        co_return out;
    }
    QList<ProductStockReportModel> lines;
    lines.reserve(qsizetype(reply.data.size()));
    for (size_t i = 0; i < reply.data.size(); ++i) {
        QString why;
        auto line = ProductStockReportModel::fromJson(reply.data[i], &why);
        if (!line) {
            out.error = failed(QStringLiteral("data[%1]: %2").arg(i).arg(why));
            out.failure = LoadFailure::brokenReply(out.error);
            co_return out;
        }
        lines.push_back(std::move(*line));
    }
    out.lines = std::move(lines);
    co_return out;
}
