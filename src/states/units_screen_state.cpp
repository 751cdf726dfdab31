/*
 * Loads the profit and loss report and keeps its metrics as rows. loadView() maps the loading
 * flag, the last failure and the row count onto the frame's status, so a publish() after each
 * change is all the screen needs.
 */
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
    loading_ = true;
    publish();
    ProfitLossReportService service;
    ProfitLossReportService::Result result = co_await service.getProfitLossReport();
    // The holder may have been destroyed or closed during the await; either way nothing is
    // touched.
    if (!self || isClosed()) co_return;
    loading_ = false;
    if (result.report) {
        rows_ = result.report->metrics();
        qDebug().noquote() << "The report has" << rows_.size() << "rows";
        failure_.reset();
    } else {
        failure_ = result.failure;
    }
    publish();
}

std::optional<LoadStatus::View> UnitsScreenState::loadView() const {
    if (loading_) return LoadStatus::View::loading();
    if (failure_) return LoadStatus::View::failed(*failure_);
    return LoadStatus::View::loaded(rows_.empty());
}
#include "moc_units_screen_state.cpp"
