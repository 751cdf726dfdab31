#include "states/units_screen_state.h"
#include "apis/profit_loss_report.h"
#include <QDebug>
#include <QPointer>

UnitsScreenState::UnitsScreenState(QObject *parent) : StateHolder(parent) {
    status()->setRetry([this] { getProfitLossReport(); });
}

UnitsScreenState::~UnitsScreenState() { close(); }

QCoro::Task<> UnitsScreenState::getProfitLossReport() {
    QPointer<UnitsScreenState> self(this);
    if (isClosed()) co_return;
    qDebug().noquote() << "Start";
    status()->setLoading();
    publish();
    ProfitLossReportService service;
    ProfitLossReportService::Result result = co_await service.getProfitLossReport();
    if (!self || isClosed()) co_return;
    if (result.report) {
        rows_ = result.report->metrics();
        qDebug().noquote() << "myReports" << (rows_.empty() ? QStringLiteral("empty") : dumpJson(rows_.at(0)));
        status()->setLoaded(rows_.empty());
        publish();
    } else {
        status()->setFailed(result.failure);
        publish();
    }
}
#include "moc_units_screen_state.cpp"
