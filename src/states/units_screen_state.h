#pragma once
#include "json.h"
#include "states/load_status.h"
#include <QCoroTask>
#include <QObject>

// The state holder of the figures table ("/UnitsScreen"): the profit and
// loss figures as rows {"title": key, "data": value text}. No widgets.
class UnitsScreenState : public QObject {
    Q_OBJECT
public:
    explicit UnitsScreenState(QObject *parent = nullptr);
    ~UnitsScreenState() override;
    void close();

    // Loads the figures once, when the screen opens.
    QCoro::Task<> getProfitLossReport();
    bool isLoading() const { return loading_; }
    // The load failed: the spinner ends and the frame's failed view says why.
    bool hasFailed() const { return failed_; }
    // What the screen frame shows; its "retry" loads again.
    LoadStatus *status() const { return status_; }
    const Json &rows() const { return rows_; }

signals:
    void changed();

private:
    LoadStatus *status_;
    bool loading_ = true;
    bool failed_ = false;
    bool closed_ = false;
    Json rows_ = Json::array();
};
