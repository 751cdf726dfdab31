#pragma once
#include <QHash>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

class QAbstractItemView;

// What a product row shows, as roles of the products model.
namespace ProductRoles {
enum {
    Name = Qt::DisplayRole,     // display_name ("" when null)
    PriceText = Qt::UserRole + 1,  // the formatted price followed by the currency symbol
    StockText,                  // "-" for untracked stock, else the formatted quantity
    ImageUrl,                   // product_image_url ("" when null)
    Added,                      // bool: a tap put this row into the stored cart
};
}

// Draws the products as list rows (image, name, price, stock chip and the
// added mark) or as grid tiles (image above name, price and stock chip):
// cards with rounded corners whose shadow grows while the pointer is over
// them. Pictures come from ImageCache; while one loads a faint box with a
// turning arc stands in its place, and the default product picture when it
// cannot be loaded.
class ProductItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ProductItemDelegate(QAbstractItemView *view);
    void setGrid(bool grid) { grid_ = grid; }
    bool isGrid() const { return grid_; }
    // The size of a grid tile (the list rows take the view's width).
    void setTileSize(const QSize &size) { tile_ = size; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How the price and the stock chip share a row of that width: the price
    // is never cut. When both do not fit side by side the chip drops its
    // icon, then the price steps down from 16.5 to 12 px, and last the
    // chip's figure gives way with an ellipsis.
    struct PriceRow {
        QFont priceFont;
        int priceWidth = 0;
        bool chipIcon = true;
        QString stock;  // as shown in the chip
        int chipWidth = 0;
    };
    static PriceRow priceRow(const QString &price, const QString &stock, int width);
    static constexpr int priceGap = 8;
    // The width of a grid tile's price row.
    static int gridPriceRowWidth(int tileWidth) { return tileWidth - 2 * gridMargin - 2 * gridPad; }
    static constexpr int gridMargin = 8;  // around the card in its cell
    static constexpr int gridPad = 14;    // inside the card

    static constexpr int listImage = 80;   // the row's picture, 80 by 80
    static constexpr int gridImage = 160;  // the tile's picture height
    static constexpr int listGap = 12;     // between rows
    static constexpr int hoverMs = 200;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hover(int row);
    void paintList(QPainter *p, const QRect &card, const QModelIndex &index, bool rtl, double hover) const;
    void paintGrid(QPainter *p, const QRect &card, const QModelIndex &index, bool rtl, double hover) const;
    void paintImage(QPainter *p, const QRectF &rect, const QPainterPath &clip, const QString &url) const;
    void paintPriceAndStock(QPainter *p, const QRect &area, const QModelIndex &index, bool rtl) const;

    QAbstractItemView *view_;
    bool grid_ = false;
    QSize tile_{240, 300};
    int hoverRow_ = -1;
    QHash<int, double> hover_;  // row -> 0..1 (shadow growth)
    QVariantAnimation hoverAnimation_;
    mutable bool loadingShown_ = false;
    QVariantAnimation spin_;  // turns the loading arcs while pictures load
};

// A square button with rounded corners, a faint surface and a soft shadow
// holding one icon in the primary colour (search row actions).
class ActionButton : public QToolButton {
    Q_OBJECT
public:
    ActionButton(const QString &iconName, QWidget *parent = nullptr);
    void setIconName(const QString &iconName);
    QString iconName() const { return icon_; }

private:
    QString icon_;
};

// A selectable box with rounded corners holding a row of texts and an arrow
// (the filter drawer's order buttons).
class SortButton : public QToolButton {
    Q_OBJECT
public:
    explicit SortButton(QWidget *parent = nullptr);
    // leading and trailing texts around the arrow ("A" arrow "Z"; "price" arrow).
    void setContent(const QString &leading, const QString &arrowIcon, const QString &trailing);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QString leadingText() const { return leading_; }
    QString trailingText() const { return trailing_; }
    QString arrowIcon() const { return arrow_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString leading_, arrow_, trailing_;
    bool selected_ = false;
};

// The cart icon with a red round badge carrying the count.
class CartButton : public QToolButton {
    Q_OBJECT
public:
    explicit CartButton(QWidget *parent = nullptr);
    void setCount(const QString &count);
    QString count() const { return count_; }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString count_ = QStringLiteral("0");
};
