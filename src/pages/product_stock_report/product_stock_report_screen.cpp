/*
 * Builds the product stock report page: an app bar with four actions, a summary of three tiles, a
 * heading, a stacked card/table view and a pager, all placed in a ScreenFrame together with the
 * state's load status. ProductStockReportScreenState holds the data and the logic. The screen
 * forwards button, header and pager clicks to it and redraws everything in render() each time the
 * state emits stateChanged. Loading starts on the first show rather than at construction, and the
 * state is closed when the screen is destroyed. Search and details open as OverlayDialogs, at most
 * one at a time, tracked through a guarded pointer.
 */
#include "pages/product_stock_report/product_stock_report_screen.h"
#include "locale/my_localizations.h"
#include "ui/shown_text.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/aspect_grid.h"
#include "ui/elided_label.h"
#include "ui/overlay_dialog.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// References to theme role colors shared by the helpers below: red or green for the stock figure,
// and strong or muted ink for text.
const QColor &kStockRed = AppTheme::roles().stockLow, &kStockGreen = AppTheme::roles().inStock,
             &kStockText = AppTheme::roles().inkStrong, &kStockMuted = AppTheme::roles().inkMuted;

// Looks the key up in the app localizations, which give back the fallback when the language lacks
// the key; used where no screen instance is at hand.
QString tr2(const QString &key, const QString &fallback) { return AppLocalizations::of().translate(key, fallback); }

QLabel *stockTextLabel(const QString &text, QWidget *parent, int size = 14, int weight = 400, const QColor &color = kStockText) {
    auto *l = new QLabel(text, parent);
    // Plain text, so a product or category name holding markup characters shows as typed instead
    // of being parsed as rich text.
    l->setTextFormat(Qt::PlainText);
    AppTheme::setText(l, color, size, weight);
    return l;
}

QColor stockColor(const ProductStockReportModel &line) {
    // Red when the state's low-stock rule holds for the line, green otherwise; the card, the table
    // cell and the details dialog all call this, so the three views agree.
    return ProductStockReportScreenState::isLow(line) ? kStockRed : kStockGreen;
}
}  // namespace

// ---------------------------------------------------------------- StockMetricTile

StockMetricTile::StockMetricTile(const QString &icon, const QColor &color, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("metricTile"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    auto *image = new QLabel(this);
    // The icon is rendered at the widget's device pixel ratio so it stays sharp on high-density
    // screens; each tile gets its own color from the caller.
    image->setPixmap(AppIcons::pixmap(icon, 28, color, devicePixelRatioF()));
    image->setAlignment(Qt::AlignCenter);
    column->addWidget(image);
    // Label and value start empty; render() fills them through set() once data is there.
    label_ = stockTextLabel(QString(), this, 13, 500, kStockMuted);
    label_->setAlignment(Qt::AlignCenter);
    column->addWidget(label_);
    value_ = stockTextLabel(QString(), this, 24, 700, kStockText);
    value_->setAlignment(Qt::AlignCenter);
    column->addWidget(value_);
}

void StockMetricTile::set(const QString &label, const QString &value) {
    label_->setText(label);
    value_->setText(value);
}

// ---------------------------------------------------------------- ProductStockCard

ProductStockCard::ProductStockCard(const ProductStockReportModel &line, QWidget *parent) : HoverCard(parent, false) {
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(18, 14, 18, 12);
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(body());
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("bag"), 22, AppTheme::lightTheme().primary, devicePixelRatioF()));
    head->addWidget(icon);
    auto *name = new ElidedLabel(body());
    name->setText(ProductStockReportModel::shown(line.product));
    AppTheme::setText(name, kStockText, 16, 700);
    // lines_ gathers the labels in display order (name, stock, total sold, category) so text() can
    // read them back in the same order.
    lines_ << name;
    head->addWidget(name, 1);
    column->addLayout(head);
    // Only the stock line takes the low/in-stock color and bold weight, and it has its own object
    // name so it can be looked up.
    stock_ = stockTextLabel(tr2(QStringLiteral("stock"), QStringLiteral("Stock")) + QStringLiteral(": ") +
                           ProductStockReportModel::shown(line.stock),
                       body(), 14, 700, stockColor(line));
    stock_->setObjectName(QStringLiteral("stockLine"));
    lines_ << stock_;
    column->addWidget(stock_);
    lines_ << stockTextLabel(tr2(QStringLiteral("total_sold"), QStringLiteral("Total Sold")) + QStringLiteral(": ") +
                            ProductStockReportModel::shown(line.totalSold),
                        body());
    column->addWidget(lines_.last());
    lines_ << stockTextLabel(tr2(QStringLiteral("category_name"), QStringLiteral("Category")) + QStringLiteral(": ") +
                            ProductStockReportModel::shown(line.categoryName),
                        body(), 14, 400, kStockMuted);
    column->addWidget(lines_.last());
    column->addStretch(1);
    details_ = new QPushButton(tr2(QStringLiteral("view_details"), QStringLiteral("View Details")), body());
    details_->setObjectName(QStringLiteral("viewDetails"));
    details_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(details_, "small");
    // The click is only forwarded as detailsRequested; the card opens nothing itself, and the
    // screen decides what to show.
    connect(details_, &QPushButton::clicked, this, &ProductStockCard::detailsRequested);
    column->addWidget(details_, 0, Qt::AlignTrailing);
}

QString ProductStockCard::text() const {
    QStringList out;
    // Label texts joined with newlines, top to bottom; the details button's text is not part of
    // the result.
    for (QLabel *l : lines_) out << l->text();
    return out.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- ProductStockReportScreen

ProductStockReportScreen::ProductStockReportScreen(QWidget *parent)
    : QWidget(parent), state_(new ProductStockReportScreenState(this)) {
    setObjectName(QStringLiteral("productStockReportScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    // Each action starts without a label; tooltips come from retranslate() and render() replaces
    // the toggle icon.
    toggle_ = bar_->addAction(QStringLiteral("table"), QString());
    toggle_->setObjectName(QStringLiteral("toggleView"));
    search_ = bar_->addAction(QStringLiteral("search"), QString());
    search_->setObjectName(QStringLiteral("searchButton"));
    filter_ = bar_->addAction(QStringLiteral("filter"), QString());
    filter_->setObjectName(QStringLiteral("filterButton"));
    export_ = bar_->addAction(QStringLiteral("download"), QString());
    export_->setObjectName(QStringLiteral("exportButton"));
    bar_->addSpacing(8);
    column->addWidget(bar_);

    // content holds everything below the bar; it is handed to ScreenFrame together with the
    // state's load status.
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(20, 16, 20, 12);
    inner->setSpacing(6);
    inner->addWidget(buildSummary(content));
    inner->addSpacing(8);
    heading_ = stockTextLabel(QString(), content, 20, 700, AppTheme::lightTheme().primary);
    line_ = stockTextLabel(QString(), content, 14, 400, kStockMuted);
    inner->addWidget(heading_);
    inner->addWidget(line_);

    // Only the views get a stretch factor, so the summary, heading and pager keep their natural
    // heights.
    inner->addWidget(buildViews(content), 1);

    inner->addWidget(buildPager(content));
    frame_ = new ScreenFrame(state_->status(), content, this);
    column->addWidget(frame_, 1);

    // The toggle goes straight to the state; the visible switch happens in render() after
    // stateChanged.
    connect(toggle_, &QToolButton::clicked, state_, &ProductStockReportScreenState::toggleView);
    connect(search_, &QToolButton::clicked, this, &ProductStockReportScreen::openSearch);
    // Filter and export show a toast with the coming-soon text and change nothing else.
    connect(filter_, &QToolButton::clicked, this,
            [this] { Toast::show(this, safeTranslate(QStringLiteral("coming_soon"), QStringLiteral("Filters coming soon!"))); });
    connect(export_, &QToolButton::clicked, this,
            [this] { Toast::show(this, safeTranslate(QStringLiteral("coming_soon"), QStringLiteral("Export coming soon!"))); });
    // The pager buttons only move the page in the state; render() decides whether they are
    // enabled.
    connect(back_, &QToolButton::clicked, state_, &ProductStockReportScreenState::previousPage);
    connect(forward_, &QToolButton::clicked, state_, &ProductStockReportScreenState::nextPage);
    // Header sections follow the order of columns(), so a clicked index maps to that column's key;
    // indexes outside the list are ignored.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto &columns = ProductStockReportScreenState::columns();
        if (section >= 0 && section < columns.size()) state_->sortBy(columns.at(section).key);
    });
    // A new report has other widths; the same report keeps them.
    connect(state_->status(), &LoadStatus::changed, this, [this] { widthsFixed_ = false; });
    // Every state change redraws the whole screen.
    connect(state_, &ProductStockReportScreenState::stateChanged, this, &ProductStockReportScreen::render);
    // Focus given to the screen is passed on to the search button.
    setFocusProxy(search_);
    // retranslate() sets the texts that render() never touches; render() then draws whatever the
    // state holds before loading has started.
    retranslate();
    render();
}

// The three figures over the report: products, running low, stock value.
QFrame *ProductStockReportScreen::buildSummary(QWidget *content) {
    auto *summary = new QFrame(content);
    summary->setObjectName(QStringLiteral("summaryCard"));
    AppTheme::setRole(summary, "card");
    auto *tiles = new QHBoxLayout(summary);
    tiles->setContentsMargins(8, 8, 8, 8);
    total_ = new StockMetricTile(QStringLiteral("boxes"), AppTheme::lightTheme().primary, summary);
    low_ = new StockMetricTile(QStringLiteral("warning"), AppTheme::roles().stockWarning, summary);
    value_ = new StockMetricTile(QStringLiteral("banknote"), kStockGreen, summary);
    total_->setObjectName(QStringLiteral("totalProducts"));
    low_->setObjectName(QStringLiteral("lowStock"));
    value_->setObjectName(QStringLiteral("stockValue"));
    // Equal stretch gives the three tiles the same width.
    for (StockMetricTile *t : {total_, low_, value_}) tiles->addWidget(t, 1);
    return summary;
}

// The report as cards or as a table.
QStackedWidget *ProductStockReportScreen::buildViews(QWidget *content) {
    views_ = new QStackedWidget(content);
    cardScroll_ = new QScrollArea(views_);
    cardScroll_->setObjectName(QStringLiteral("cardView"));
    // Resizable, so the card holder takes the viewport's width.
    cardScroll_->setWidgetResizable(true);
    cardScroll_->setFrameShape(QFrame::NoFrame);
    AppTheme::setRole(cardScroll_, "transparent");
    table_ = new QTableWidget(views_);
    table_->setObjectName(QStringLiteral("stockTable"));
    // One table column per entry of columns(), in that order; renderTable and the header click
    // handler both rely on this.
    table_->setColumnCount(int(ProductStockReportScreenState::columns().size()));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Clickable sections drive sorting; highlighting is off because rows cannot be selected.
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setHighlightSections(false);
    // This minimum is also the lower bound that fixColumnWidths clamps to.
    table_->horizontalHeader()->setMinimumSectionSize(90);
    AppTheme::setRole(table_, "reportTable");
    // Index 0 is the card scroll area and index 1 the table; render() picks the view by these
    // indexes.
    views_->addWidget(cardScroll_);
    views_->addWidget(table_);
    return views_;
}

// Back, the page, forward.
QWidget *ProductStockReportScreen::buildPager(QWidget *content) {
    pager_ = new QWidget(content);
    pager_->setObjectName(QStringLiteral("pager"));
    auto *pagerRow = new QHBoxLayout(pager_);
    pagerRow->setContentsMargins(0, 4, 0, 0);
    pagerRow->addStretch(1);
    back_ = new QToolButton(pager_);
    back_->setObjectName(QStringLiteral("pageBack"));
    back_->setToolTip(translate(QStringLiteral("previous_page")));
    back_->setAutoRaise(true);
    forward_ = new QToolButton(pager_);
    forward_->setObjectName(QStringLiteral("pageForward"));
    forward_->setToolTip(translate(QStringLiteral("next_page")));
    forward_->setAutoRaise(true);
    pagerText_ = stockTextLabel(QString(), pager_, 14, 600);
    pagerText_->setObjectName(QStringLiteral("pagerText"));
    pagerRow->addWidget(back_);
    pagerRow->addWidget(pagerText_);
    pagerRow->addWidget(forward_);
    pagerRow->addStretch(1);
    return pager_;
}

// Tells the state to close while the screen's widgets still exist.
ProductStockReportScreen::~ProductStockReportScreen() { state_->close(); }

QString ProductStockReportScreen::safeTranslate(const QString &key, const QString &fallback) const {
    // Returns the fallback when state_ is null, otherwise the localized text through tr2.
    if (state_ == nullptr) return fallback;
    return tr2(key, fallback);
}

void ProductStockReportScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show starts loading; later shows after a hide keep what was loaded.
    if (started_) return;
    started_ = true;
    state_->start();
    search_->setFocus();
}

void ProductStockReportScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // On a language switch the fixed texts are redone first, then everything render() draws
    // (tiles, headers, pager).
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        render();
    }
}

void ProductStockReportScreen::retranslate() {
    bar_->setTitle(safeTranslate(QStringLiteral("products_stock"), QStringLiteral("Products Stock")));
    toggle_->setToolTip(safeTranslate(QStringLiteral("toggle_view"), QStringLiteral("Toggle View")));
    search_->setToolTip(safeTranslate(QStringLiteral("search"), QStringLiteral("Search")));
    filter_->setToolTip(safeTranslate(QStringLiteral("filter"), QStringLiteral("Filter")));
    export_->setToolTip(safeTranslate(QStringLiteral("export"), QStringLiteral("Export")));
    heading_->setText(safeTranslate(QStringLiteral("inventory_details"), QStringLiteral("Inventory Details")));
    line_->setText(safeTranslate(QStringLiteral("track_inventory_levels"), QStringLiteral("Track inventory levels")));
    widthsFixed_ = false;  // the headers' texts changed
}

void ProductStockReportScreen::render() {
    // The toggle shows the view it would switch to: the grid icon while in table view, the table
    // icon while in card view.
    toggle_->setIcon(AppIcons::icon(state_->tableView() ? QStringLiteral("grid") : QStringLiteral("table"), bar_->foreground()));
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    // Back points toward the reading start, so the two chevrons swap in right-to-left layouts.
    back_->setIcon(AppIcons::icon(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left")));
    forward_->setIcon(AppIcons::icon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right")));
    // While loading or after a failure only the icons above are updated; the summary, views and
    // pager keep what they last showed.
    if (state_->isLoading() || state_->hasFailed()) return;
    const ProductStockReportScreenState::Summary s = state_->summary();
    total_->set(safeTranslate(QStringLiteral("total_products"), QStringLiteral("Total Products")), QString::number(s.totalProducts));
    low_->set(safeTranslate(QStringLiteral("low_stock"), QStringLiteral("Low Stock")), QString::number(s.lowStock));
    value_->set(safeTranslate(QStringLiteral("stock_value"), QStringLiteral("Stock Value")), s.stockValue);
    // Only the current page's lines are drawn; the state does the searching, sorting and paging.
    const QList<ProductStockReportModel> lines = state_->pageLines();
    views_->setCurrentIndex(state_->tableView() ? 1 : 0);
    if (state_->tableView()) renderTable(lines);
    else renderCards(lines);
    const int pages = state_->pageCount();
    // With one page or none the pager is hidden.
    pager_->setVisible(pages > 1);
    pagerText_->setText(safeTranslate(QStringLiteral("page"), QStringLiteral("Page")) + QLatin1Char(' ') +
                        QChar(0x2066) + QString::number(state_->page() + 1) + QStringLiteral(" / ") + QString::number(pages) +
                        QChar(0x2069));  // "1 / 2" reads left to right in every language
    // page() is zero-based: on page 0 of 3 the text reads "1 / 3", back is disabled and forward
    // enabled; on page 2 forward is disabled.
    back_->setEnabled(state_->page() > 0);
    forward_->setEnabled(state_->page() < pages - 1);
}

void ProductStockReportScreen::renderTable(const QList<ProductStockReportModel> &lines) {
    const auto &columns = ProductStockReportScreenState::columns();
    QStringList headers;
    for (const auto &c : columns) {
        QString h = safeTranslate(c.key, c.fallback);
        // The sorted column's header gains a mark: an up triangle when ascending, a down one when
        // descending.
        if (state_->sortColumn() == c.key) h += state_->ascending() ? QStringLiteral("  \u25B2") : QStringLiteral("  \u25BC");
        headers << h;
    }
    table_->setHorizontalHeaderLabels(headers);
    // Widths are worked out before the rows are filled, and only again after widthsFixed_ has been
    // reset.
    fixColumnWidths();
    // Setting the row count to the page size drops rows left over from a longer page; setItem then
    // replaces the item in every remaining cell.
    table_->setRowCount(int(lines.size()));
    for (int r = 0; r < lines.size(); ++r)
        for (int c = 0; c < columns.size(); ++c) {
            // Each cell keeps its own order in a right-to-left table: a
            // negative stock reads "-5.0000", a Latin name ends with its dot.
            auto *item = new QTableWidgetItem(Bidi::own(lines.at(r).column(columns.at(c).key)));
            // Stock cells get the low/in-stock color and bold weight, matching the card.
            if (columns.at(c).key == QLatin1String("stock")) {
                item->setForeground(stockColor(lines.at(r)));
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            table_->setItem(r, c, item);
        }
}

void ProductStockReportScreen::fixColumnWidths() {
    // Runs once per report and language; the flag is cleared when the load status or the
    // translations change.
    if (widthsFixed_) return;
    widthsFixed_ = true;
    const auto &columns = ProductStockReportScreenState::columns();
    QFont bold = table_->font();
    bold.setBold(true);
    // Both metrics use the bold font, so a width measured for the bold stock cells is also enough
    // for the plain ones.
    const QFontMetrics header(bold), cell(bold);
    const int padding = 28, minimum = table_->horizontalHeader()->minimumSectionSize();
    for (int c = 0; c < columns.size(); ++c) {
        const QString title = safeTranslate(columns.at(c).key, columns.at(c).fallback);
        // The header is measured with the sort mark appended, so the column fits whether or not it
        // is the sorted one.
        int width = header.horizontalAdvance(title + QStringLiteral("  \u25B2"));
        // Every line of the report is measured, not just the current page, so paging and searching
        // never change a width.
        for (const ProductStockReportModel &line : state_->lines())
            width = qMax(width, cell.horizontalAdvance(line.column(columns.at(c).key)));
        // Padding is added and the result clamped between the header minimum (90, set in
        // buildViews) and 420: a longest text of 150 pixels gives 178, one of 500 gives 420.
        table_->setColumnWidth(c, qBound(minimum, width + padding, 420));
    }
}

void ProductStockReportScreen::renderCards(const QList<ProductStockReportModel> &lines) {
    // A fresh holder is built on every card render.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("cardHolder"));
    AppTheme::setRole(holder, "transparent");
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(2, 2, 2, 2);
    grid_ = new AspectGrid(2, 3.4, 14, holder);
    for (const ProductStockReportModel &line : lines) {
        auto *card = new ProductStockCard(line);
        // The line is captured by value, so the dialog shows the clicked card's data even after
        // the state's lines change.
        connect(card, &ProductStockCard::detailsRequested, this, [this, line] { openDetails(line); });
        grid_->addWidget(card);
    }
    column->addWidget(grid_);
    column->addStretch(1);
    cardScroll_->setWidget(holder);  // the previous page's cards go with their holder
}

QList<ProductStockCard *> ProductStockReportScreen::cards() const {
    QList<ProductStockCard *> out;
    // Empty before the first card render and while in table view, since a grid from an earlier
    // card render may still exist behind the table.
    if (!grid_ || state_->tableView()) return out;
    for (QWidget *w : grid_->cells())
        if (auto *c = qobject_cast<ProductStockCard *>(w)) out << c;
    return out;
}

void ProductStockReportScreen::openSearch() {
    // dialog_ is a QPointer that clears when the dialog is destroyed; while a dialog exists, a
    // second request is ignored.
    if (dialog_) return;
    auto *d = new OverlayDialog(this);
    d->setObjectName(QStringLiteral("searchDialog"));
    dialog_ = d;
    d->setTitle(safeTranslate(QStringLiteral("search_products"), QStringLiteral("Search Products")));
    auto *field = new QLineEdit(d->card());
    field->setObjectName(QStringLiteral("searchField"));
    field->setPlaceholderText(safeTranslate(QStringLiteral("search"), QStringLiteral("Search by name, SKU...")));
    field->setMinimumWidth(360);
    d->content()->addWidget(field);
    d->addAction(safeTranslate(QStringLiteral("cancel"), QStringLiteral("Cancel")), 0, QStringLiteral("cancelButton"),
                 DialogButton::Other);
    d->addAction(safeTranslate(QStringLiteral("search"), QStringLiteral("Search")), 1, QStringLiteral("searchButton"));
    // Without typing, "search" applies the current search again.
    auto typed = std::make_shared<bool>(false);
    // textEdited fires only for user edits, not for programmatic changes, so typed stays false
    // until the user types.
    connect(field, &QLineEdit::textEdited, d, [typed] { *typed = true; });
    // Pressing Return acts like the search button and finishes with result 1.
    connect(field, &QLineEdit::returnPressed, d, [d] { d->done(1); });
    // The finished handler checks this guard and does nothing once the screen is gone.
    QPointer<ProductStockReportScreen> self(this);
    connect(d, &OverlayDialog::finished, this, [self, field, typed](int result) {
        if (!self || result != 1) return;
        // Result 1 is the search action and cancel gives 0. A search without typing applies the
        // current search text again instead of an empty one, so opening and confirming leaves the
        // filter as it was.
        self->state_->applySearch(*typed ? field->text() : self->state_->searchText());
    });
    d->open();
    field->setFocus();
}

void ProductStockReportScreen::openDetails(const ProductStockReportModel &line) {
    // Same single-dialog guard as the search.
    if (dialog_) return;
    auto *d = new OverlayDialog(this);
    d->setObjectName(QStringLiteral("detailsDialog"));
    dialog_ = d;
    d->setTitle(ProductStockReportModel::shown(line.product));
    // Each row pairs the translation key and fallback for its label with the key that
    // line.column() takes for its value.
    const QList<QPair<ProductStockReportScreenState::Column, QString>> rows{
        {{QStringLiteral("sku"), QStringLiteral("SKU")}, QStringLiteral("sku")},
        {{QStringLiteral("stock"), QStringLiteral("Stock")}, QStringLiteral("stock")},
        {{QStringLiteral("total_sold"), QStringLiteral("Total Sold")}, QStringLiteral("total_sold")},
        {{QStringLiteral("stock_price"), QStringLiteral("Stock Price")}, QStringLiteral("stock_price")},
        {{QStringLiteral("category_name"), QStringLiteral("Category")}, QStringLiteral("category_name")},
        {{QStringLiteral("location_nname"), QStringLiteral("Location")}, QStringLiteral("location_nname")},
        {{QStringLiteral("alert_quantity"), QStringLiteral("Alert Quantity")}, QStringLiteral("alert_quantity")},
        {{QStringLiteral("unit"), QStringLiteral("Unit")}, QStringLiteral("unit")},
        {{QStringLiteral("unit_pricee"), QStringLiteral("Unit Price")}, QStringLiteral("unit_pricee")},
        {{QStringLiteral("type"), QStringLiteral("Type")}, QStringLiteral("type")},
    };
    for (const auto &[label, key] : rows) {
        auto *row = new QHBoxLayout;
        auto *name = stockTextLabel(safeTranslate(label.key, label.fallback) + QStringLiteral(": "), d->card(), 14, 700);
        const bool stock = key == QLatin1String("stock");
        // Stock is bold and colored by stockColor; every other value uses normal weight and strong
        // ink.
        auto *value = stockTextLabel(line.column(key), d->card(), 14, stock ? 700 : 400, stock ? stockColor(line) : kStockText);
        // Each value label is named detail_ followed by its key.
        value->setObjectName(QStringLiteral("detail_") + key);
        row->addWidget(name);
        row->addWidget(value, 1);
        d->content()->addLayout(row);
    }
    QPushButton *close = d->addAction(safeTranslate(QStringLiteral("close"), QStringLiteral("Close")), 0, QStringLiteral("closeButton"));
    d->open();
    // Focus starts on Close, so the keyboard can dismiss the dialog right away.
    close->setFocus();
}
#include "moc_product_stock_report_screen.cpp"
