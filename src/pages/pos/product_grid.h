#pragma once
#include <QCoroTask>
#include <QWidget>

class Debouncer;
class PagedListView;
class ProductGridState;
class ProductItemDelegate;
class QComboBox;
class QLabel;
class QLineEdit;
class ScreenFrame;

// The product card of the POS screen: the price-group choice (when the
// branch has a group), the search field (typing searches one second after
// the last key, Enter at once; a scanned code followed by Enter adds its
// product), and the in-stock products of the branch as tiles, three a row,
// ten read at a time as the grid scrolls. A click on a tile (or Enter on
// the current tile) adds it to the cart. From the keyboard: Enter on a text
// that several products match, or Down, puts the focus on the first tile;
// the arrows move over the tiles; Up from their first row goes back to the
// field.
class ProductGrid : public QWidget {
    Q_OBJECT
public:
    ProductGrid(ProductGridState *state, QWidget *parent = nullptr);
    ~ProductGrid() override;

    QLineEdit *searchField() const { return search_; }
    QComboBox *priceGroupChoice() const { return priceGroup_; }
    PagedListView *productView() const { return list_; }
    QLabel *emptyText() const { return emptyText_; }
    // The tiles' frame: "loading", "empty", "content", or "prompt" without a branch.
    ScreenFrame *frame() const { return frame_; }
    Debouncer *debouncer() const { return debouncer_; }

    void render();
    void retranslate();
    // The first tile takes the focus (false when there is none).
    bool focusTiles();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutTiles();
    void buildEmptyView();
    void buildTiles();
    QCoro::Task<> pickPriceGroup(int index);
    QCoro::Task<std::optional<bool>> askReset();

    ProductGridState *state_;
    QComboBox *priceGroup_;
    QLineEdit *search_;
    ScreenFrame *frame_;
    QWidget *emptyView_;
    QLabel *emptyIcon_;
    QLabel *emptyText_;
    PagedListView *list_;
    ProductItemDelegate *delegate_;
    Debouncer *debouncer_;
    bool tilesWanted_ = false;  // Enter on a text that several products match: the tiles take the focus when read
};
