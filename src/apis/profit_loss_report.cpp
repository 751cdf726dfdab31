#include "apis/profit_loss_report.h"

QCoro::Task<ProfitLossReportService::Result> ProfitLossReportService::getProfitLossReport() {
    const DataReply r = co_await getDataMember(QStringLiteral("/profit-loss-report"));
    Result out;
    if (!r.error.isEmpty()) {
        out.error = r.error;
        co_return out;
    }
    QString why;
    auto report = ProfitLossReportModel::fromJson(r.data, &why);
    if (!report) {
        out.error = failed(QStringLiteral("the reply (status %1): %2").arg(r.status).arg(why));
        co_return out;
    }
    out.report = std::move(*report);
    co_return out;
}
