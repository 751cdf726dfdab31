/*
 * Keeps the product stock report screen's state. start downloads the report once into lines_.
 * getFilteredData applies the search and the sort to that copy on every call, and pageCount,
 * pageLines and summary each derive from it again. The user actions change one field and publish,
 * and loadView turns loading_ and failure_ into the status frame's view.
 */
#include "states/product_stock_report_screen_state.h"
#include "helpers/helper.h"
#include "apis/product_stock_report.h"
#include "helpers/decimal_figure.h"
#include "money.h"
#include <QDebug>
#include <QPointer>
#include <algorithm>

namespace {
// An absent value or a text that is no number counts as zero.
DecimalFigure figure(const std::optional<QString> &text) { return DecimalFigure::parseOrZero(text.value_or(QString())); }
}  // namespace

const QList<ProductStockReportScreenState::Column> &ProductStockReportScreenState::columns() {
    // The keys double as sort keys for sortBy, but getFilteredData reorders only by "product",
    // "stock" and "total_sold".
    static const QList<Column> c{
        {QStringLiteral("product"), QStringLiteral("Product")},
        {QStringLiteral("stock"), QStringLiteral("Stock")},
        {QStringLiteral("total_sold"), QStringLiteral("Total Sold")},
        {QStringLiteral("stock_price"), QStringLiteral("Stock Price")},
        {QStringLiteral("sku"), QStringLiteral("SKU")},
        {QStringLiteral("category_name"), QStringLiteral("Category")},
        {QStringLiteral("location_nname"), QStringLiteral("Location")},
        {QStringLiteral("alert_quantity"), QStringLiteral("Alert Qty")},
        {QStringLiteral("unit"), QStringLiteral("Unit")},
        {QStringLiteral("unit_pricee"), QStringLiteral("Unit Price")},
        {QStringLiteral("type"), QStringLiteral("Type")},
    };
    return c;
}

ProductStockReportScreenState::ProductStockReportScreenState(QObject *parent)
    : StateHolder(parent) {
    status()->setRetry([this] {
        // Clearing the once-only guard lets the retry download again.
        started_ = false;
        start();
    });
}

ProductStockReportScreenState::~ProductStockReportScreenState() { close(); }

QCoro::Task<> ProductStockReportScreenState::start() {
    QPointer<ProductStockReportScreenState> self(this);
    // A repeated call, or one made after closing, does nothing.
    if (isClosed() || started_) co_return;
    started_ = true;
    qDebug().noquote() << "Fetching product stock report";
    loading_ = true;
    // Loading is published before the await, so the frame shows it during the download.
    publish();
    ProductStockReportService service;
    ProductStockReportService::Result result = co_await service.getProductStockReport();
    // The object can be destroyed during the download, so the guard is checked before any member
    // is touched.
    if (!self || isClosed()) co_return;  // the screen was left meanwhile
    lines_ = result.lines.value_or(QList<ProductStockReportModel>());
    loading_ = false;
    // A successful download clears an earlier failure. A failed one leaves lines_ empty.
    failure_ = result.lines ? std::nullopt : std::optional<LoadFailure>(result.failure);
    publish();
}

std::optional<LoadStatus::View> ProductStockReportScreenState::loadView() const {
    // Loading takes precedence over a failure, and a download with no lines gives the empty state.
    if (loading_) return LoadStatus::View::loading();
    if (failure_) return LoadStatus::View::failed(*failure_);
    return LoadStatus::View::loaded(lines_.isEmpty());
}

bool ProductStockReportScreenState::isLow(const ProductStockReportModel &line) {
    // Both values are read as decimals. A stock of "5" with an alert of "5" counts as low, and so
    // does a line where both are missing (0 ≤ 0).
    return figure(line.stock) <= figure(line.alertQuantity);
}

QList<ProductStockReportModel> ProductStockReportScreenState::getFilteredData() const {
    QList<ProductStockReportModel> kept;
    // Both sides are lowercased, so the match is a case-insensitive substring in the product, the
    // SKU or the category.
    const QString search = searchText_.toLower();
    for (const ProductStockReportModel &line : lines_) {
        if (search.isEmpty() || ProductStockReportModel::shown(line.product).toLower().contains(search) ||
            ProductStockReportModel::shown(line.sku).toLower().contains(search) ||
            ProductStockReportModel::shown(line.categoryName).toLower().contains(search))
            kept << line;
    }
    if (sortColumn_.isEmpty()) return kept;
    const bool asc = ascending_;
    // Turns a three-way comparison into "comes before" for either direction. Equal values give
    // false both ways, so the stable sort keeps ties in their report order.
    auto order = [asc](int c) { return asc ? c < 0 : c > 0; };
    if (sortColumn_ == QLatin1String("total_sold") || sortColumn_ == QLatin1String("stock")) {
        const bool sold = sortColumn_ == QLatin1String("total_sold");
        std::stable_sort(kept.begin(), kept.end(), [&](const ProductStockReportModel &a, const ProductStockReportModel &b) {
            return order(sold ? figure(a.totalSold).compare(figure(b.totalSold)) : figure(a.stock).compare(figure(b.stock)));
        });
    } else if (sortColumn_ == QLatin1String("product")) {
        std::stable_sort(kept.begin(), kept.end(), [&](const ProductStockReportModel &a, const ProductStockReportModel &b) {
            // By character code: upper case before lower case.
            return order(QString::compare(ProductStockReportModel::shown(a.product), ProductStockReportModel::shown(b.product),
                                          Qt::CaseSensitive));
        });
    }
    return kept;
}

int ProductStockReportScreenState::pageCount() const {
    const int n = int(getFilteredData().size());
    // Rounds up: 21 lines give (21+9)/10 = 3 pages, and 0 lines give 0 pages.
    return (n + rowsPerPage - 1) / rowsPerPage;
}

QList<ProductStockReportModel> ProductStockReportScreenState::pageLines() const {
    const QList<ProductStockReportModel> kept = getFilteredData();
    // A page past the end yields an empty list. Page 2 of 21 lines holds one line.
    return kept.mid(qsizetype(page_) * rowsPerPage, rowsPerPage);
}

ProductStockReportScreenState::Summary ProductStockReportScreenState::summary() const {
    Summary s;
    DecimalFigure value;
    for (const ProductStockReportModel &line : getFilteredData()) {
        ++s.totalProducts;
        if (isLow(line)) ++s.lowStock;
        // Counts every line the search keeps, not only the current page.
        value = value + figure(line.stock) * figure(line.unitPrice);
    }
    // An amount as every screen writes one: grouped, with the business's symbol.
    s.stockValue = Helper::withSymbol(value.toFixed(Money::precision(), true));
    return s;
}

void ProductStockReportScreenState::applySearch(const QString &text) {
    searchText_ = text;
    // The search can shrink the page count, so the view returns to the first page.
    page_ = 0;
    publish();
}

void ProductStockReportScreenState::sortBy(const QString &column) {
    if (sortColumn_ == column) {
        ascending_ = !ascending_;
    } else {
        sortColumn_ = column;
        ascending_ = true;
    }
    publish();
}

void ProductStockReportScreenState::toggleView() {
    tableView_ = !tableView_;
    publish();
}

void ProductStockReportScreenState::nextPage() {
    // With no pages, 0+1 ≥ 0 also stops here.
    if (page_ + 1 >= pageCount()) return;
    ++page_;
    publish();
}

void ProductStockReportScreenState::previousPage() {
    if (page_ <= 0) return;
    --page_;
    publish();
}
#include "moc_product_stock_report_screen_state.cpp"
