#pragma once
#include "apis/api.h"
#include "models/profit_loss_report_model.h"

// The profit and loss figures of the business.
class ProfitLossReportService : public Api {
public:
    struct Result {
        std::optional<ProfitLossReportModel> report;  // none on any failure
        QString error;                                // why, for the developer log
        LoadFailure failure;                          // why, for the screen
    };
    // GET base URL + "/connector/api/profit-loss-report". The reply must be an
    // object whose "data" is an object that reads as the record; otherwise
    // "ERROR " and the reason go to the developer log and no record comes.
    QCoro::Task<Result> getProfitLossReport();
};
