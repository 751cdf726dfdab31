#include "states/units_screen_state.h"
#include "apis/profit_loss_report.h"
#include <QDebug>
#include <QPointer>

UnitsScreenState::UnitsScreenState(QObject *parent) : QObject(parent), status_(new LoadStatus(this)) {
    status_->setRetry([this] { getProfitLossReport(); });
}

UnitsScreenState::~UnitsScreenState() { close(); }

void UnitsScreenState::close() { closed_ = true; }

QCoro::Task<> UnitsScreenState::getProfitLossReport() {
    QPointer<UnitsScreenState> self(this);
    if (closed_) co_return;
    qDebug().noquote() << "Start";
    loading_ = true;
    failed_ = false;
    status_->setLoading();
    emit changed();
    ProfitLossReportService service;
    ProfitLossReportService::Result result = co_await service.getProfitLossReport();
    if (!self || closed_) co_return;
    loading_ = false;
    if (result.report) {
        rows_ = result.report->metrics();
        qDebug().noquote() << "myReports" << (rows_.empty() ? QStringLiteral("empty") : dumpJson(rows_.at(0)));
        status_->setLoaded(rows_.empty());
        emit changed();
    } else {
        failed_ = true;
        status_->setFailed(result.failure);
        emit changed();
    }
}
