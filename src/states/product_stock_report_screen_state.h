#pragma once
#include "models/product_stock_report_model.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QList>
#include <QObject>

// The state holder of the product stock report ("/ProductStockReport"): the
// report downloaded once when the screen opens, and the search, sort, view
// and page that work on that copy. No widgets; the screen redraws on
// stateChanged(), and its frame follows status(): loading, the failed view (whose
// "retry" downloads again; no totals are shown for a report not had), the
// empty state (no lines), or the report.
class ProductStockReportScreenState : public StateHolder {
    Q_OBJECT
public:
    static constexpr int rowsPerPage = 10;
    // The table's columns: translation key (and sort key) and English text.
    struct Column {
        QString key;
        QString fallback;
    };
    static const QList<Column> &columns();

    struct Summary {
        int totalProducts = 0;
        int lowStock = 0;
        QString stockValue = QStringLiteral("0.00");  // sum of stock x unit price, two decimals, a point, no grouping
    };

    explicit ProductStockReportScreenState(QObject *parent = nullptr);
    ~ProductStockReportScreenState() override;

    // Downloads the report (once; the screen calls it when it opens; retry
    // downloads again after a failure).
    QCoro::Task<> start();

    bool isLoading() const { return status()->is(LoadStatus::Phase::Loading); }
    // The download failed: the report is empty and the screen says why.
    bool hasFailed() const { return status()->is(LoadStatus::Phase::Failed); }
    bool tableView() const { return tableView_; }
    int page() const { return page_; }
    const QString &searchText() const { return searchText_; }
    const QString &sortColumn() const { return sortColumn_; }
    bool ascending() const { return ascending_; }
    const QList<ProductStockReportModel> &lines() const { return lines_; }

    // The lines kept by the search, sorted by the sort column: the stable sort
    // of "total_sold" and "stock" as numbers, "product" by character code;
    // every other column keeps the order.
    QList<ProductStockReportModel> getFilteredData() const;
    int pageCount() const;
    QList<ProductStockReportModel> pageLines() const;
    Summary summary() const;

    // Low: stock at or below the alert quantity (a text that is no number counts as 0).
    static bool isLow(const ProductStockReportModel &line);

    // The search dialog's "search": the text typed, back to the first page.
    void applySearch(const QString &text);
    // A column header: the same column flips the direction, another sorts ascending.
    void sortBy(const QString &column);
    void toggleView();
    void nextPage();
    void previousPage();

protected:
    std::optional<LoadStatus::View> loadView() const override;

private:
    bool tableView_ = false;
    bool started_ = false;
    int page_ = 0;
    QString searchText_;
    QString sortColumn_;
    bool ascending_ = true;
    QList<ProductStockReportModel> lines_;
    bool loading_ = true;
    std::optional<LoadFailure> failure_;
};
