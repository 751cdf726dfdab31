#pragma once
#include "apis/api.h"
#include "models/product_stock_report_model.h"
#include <QList>

// The product stock report of the business, downloaded whole.
class ProductStockReportService : public Api {
public:
    struct Result {
        std::optional<QList<ProductStockReportModel>> lines;  // none on any failure
        QString error;                                        // why, for the developer log
        LoadFailure failure;                                  // why, for the screen
    };
    // GET base URL + "/connector/api/product-stock-report". The reply must be
    // an object whose "data" is a list of stock lines; every element must
    // read as one, or the whole report fails ("ERROR " and the reason go to
    // the developer log).
    QCoro::Task<Result> getProductStockReport();

    // The lines of a reply's text, read as getProductStockReport reads them;
    // none when the text is not a stock report whose every line reads.
    static std::optional<QList<ProductStockReportModel>> readLines(const QByteArray &text);
};
