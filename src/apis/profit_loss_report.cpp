#include "apis/profit_loss_report.h"
#include <QDebug>

QCoro::Task<ProfitLossReportService::Result> ProfitLossReportService::getProfitLossReport() {
    const HttpResult r = co_await getAuthorized(QUrl(endpoint(QStringLiteral("/profit-loss-report"))));
    Result out;
    auto fail = [&out](const QString &why) {
        qWarning().noquote() << "ERROR" << why;
        out.error = why;
        return out;
    };
    if (!r.reply) co_return fail(r.failure ? r.failure->message : QStringLiteral("no reply"));
    const std::optional<Json> body = r.reply->json();
    if (!body) co_return fail(QStringLiteral("the reply (status %1) is not JSON").arg(r.reply->status));
    QString why;
    auto report = ProfitLossReportModel::fromJson(jsonMember(*body, "data"), &why);
    if (!report) co_return fail(QStringLiteral("the reply (status %1): %2").arg(r.reply->status).arg(why));
    out.report = std::move(*report);
    co_return out;
}
