/*
 * Downloads the profit and loss figures and reads the reply's data member into the report model.
 */
#include "apis/profit_loss_report.h"

QCoro::Task<ProfitLossReportService::Result> ProfitLossReportService::getProfitLossReport() {
    DataReply r = co_await getDataMember(QStringLiteral("/profit-loss-report"));
    Result out;
    QString why;
    std::optional<ProfitLossReportModel> report;
    if (r.error.isEmpty()) {
        report = ProfitLossReportModel::fromJson(r.data, &why);
        // failedReply fills r.error, so the check below catches download and read failures alike.
        if (!report) r.failedReply(QStringLiteral("the reply (status %1): %2").arg(r.status).arg(why));
    }
    if (!r.error.isEmpty()) {
        out.error = r.error;
        out.failure = r.failure.value_or(LoadFailure::brokenReply(r.error));
        co_return out;
    }
    out.report = std::move(*report);
    co_return out;
}
