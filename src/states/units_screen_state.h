#pragma once
#include "json.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QObject>

// The state holder of the figures table ("/UnitsScreen"): the profit and
// loss figures as rows {"title": key, "data": value text}. No widgets.
class UnitsScreenState : public StateHolder {
    Q_OBJECT
public:
    explicit UnitsScreenState(QObject *parent = nullptr);
    ~UnitsScreenState() override;

    // Loads the figures once, when the screen opens.
    QCoro::Task<> getProfitLossReport();
    bool isLoading() const { return status()->is(LoadStatus::Phase::Loading); }
    // The load failed: the spinner ends and the frame's failed view says why.
    bool hasFailed() const { return status()->is(LoadStatus::Phase::Failed); }
    const Json &rows() const { return rows_; }

protected:
    std::optional<LoadStatus::View> loadView() const override;

private:
    Json rows_ = Json::array();
    bool loading_ = true;
    std::optional<LoadFailure> failure_;
};
