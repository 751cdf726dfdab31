#pragma once
#include "states/product_stock_report_screen_state.h"
#include "ui/hover_card.h"
#include <QFrame>
#include <QPointer>
#include <QWidget>

class AppBar;
class AspectGrid;
class OverlayDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class ScreenFrame;

// One total of the summary: an icon, its label and its value in large type.
class StockMetricTile : public QFrame {
    Q_OBJECT
public:
    StockMetricTile(const QString &icon, const QColor &color, QWidget *parent = nullptr);
    void set(const QString &label, const QString &value);
    QLabel *label() const { return label_; }
    QLabel *value() const { return value_; }

private:
    QLabel *label_;
    QLabel *value_;
};

// One stock line as a card: the product, its stock (red when low, green
// otherwise), the total sold, the category and "view details".
class ProductStockCard : public HoverCard {
    Q_OBJECT
public:
    explicit ProductStockCard(const ProductStockReportModel &line, QWidget *parent = nullptr);
    QPushButton *detailsButton() const { return details_; }
    QLabel *stockLabel() const { return stock_; }
    QString text() const;  // every text shown, top to bottom (tests read it)

signals:
    void detailsRequested();

private:
    QList<QLabel *> lines_;
    QLabel *stock_;
    QPushButton *details_;
};

// Route "/ProductStockReport": the stock, sales and price figures of every
// product line the back end reports, with three totals on top, as cards or
// as a table, searched, sorted and paged by ten in memory. Its logic lives
// in the ProductStockReportScreenState it holds.
class ProductStockReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductStockReportScreen(QWidget *parent = nullptr);
    ~ProductStockReportScreen() override;

    ProductStockReportScreenState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    QToolButton *toggleButton() const { return toggle_; }
    QToolButton *searchButton() const { return search_; }
    QToolButton *filterButton() const { return filter_; }
    QToolButton *exportButton() const { return export_; }
    StockMetricTile *totalTile() const { return total_; }
    StockMetricTile *lowTile() const { return low_; }
    StockMetricTile *valueTile() const { return value_; }
    ScreenFrame *frame() const { return frame_; }
    QTableWidget *table() const { return table_; }
    QList<ProductStockCard *> cards() const;
    QWidget *pager() const { return pager_; }
    QLabel *pagerText() const { return pagerText_; }
    QToolButton *backButton() const { return back_; }
    QToolButton *forwardButton() const { return forward_; }
    // The dialog shown (search or details; null when none is).
    OverlayDialog *dialog() const { return dialog_; }

    // The translation of the key, or the fallback when the language has none
    // or the screen is gone.
    QString safeTranslate(const QString &key, const QString &fallback) const;

    void openSearch();
    void openDetails(const ProductStockReportModel &line);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();
    QFrame *buildSummary(QWidget *content);
    QStackedWidget *buildViews(QWidget *content);
    QWidget *buildPager(QWidget *content);
    void retranslate();
    void renderTable(const QList<ProductStockReportModel> &lines);
    void renderCards(const QList<ProductStockReportModel> &lines);
    // The table's column widths, worked out once for every line of the
    // report and every header with its sort mark, so that no column moves
    // when the sort, the page or the search changes.
    void fixColumnWidths();

    ProductStockReportScreenState *state_;
    AppBar *bar_;
    QToolButton *toggle_;
    QToolButton *search_;
    QToolButton *filter_;
    QToolButton *export_;
    ScreenFrame *frame_;
    StockMetricTile *total_;
    StockMetricTile *low_;
    StockMetricTile *value_;
    QLabel *heading_;
    QLabel *line_;
    bool widthsFixed_ = false;
    QStackedWidget *views_;
    QScrollArea *cardScroll_;
    AspectGrid *grid_ = nullptr;
    QTableWidget *table_;
    QWidget *pager_;
    QLabel *pagerText_;
    QToolButton *back_;
    QToolButton *forward_;
    QPointer<OverlayDialog> dialog_;
    bool started_ = false;
};
