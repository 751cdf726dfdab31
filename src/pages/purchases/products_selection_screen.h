#pragma once
#include "models/purchases_model.h"
#include "states/product_selection_cubit.h"
#include <QFrame>
#include <QWidget>

class AppBar;
class FailedView;
class ScreenFrame;
class LoadMoreRow;
class PagedListView;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class RouteArgument;

// One product of the picker: its picture, name, purchase price and stock,
// and the quantity chosen ("add" while none is; then "−", the quantity and
// "+", which is hidden once the quantity reaches the stock). The card is
// darkened while the product is chosen.
class ProductItem : public QFrame {
    Q_OBJECT
public:
    ProductItem(ProductSelectionCubit *cubit, int row, QWidget *parent = nullptr);
    void refresh();
    QPushButton *addButton() const { return add_; }
    QToolButton *decreaseButton() const { return minus_; }
    QToolButton *increaseButton() const { return plus_; }
    QLabel *quantityLabel() const { return quantity_; }
    QLabel *nameLabel() const { return name_; }
    QLabel *priceLabel() const { return price_; }
    QLabel *stockLabel() const { return stock_; }

private:
    ProductSelectionCubit *cubit_;
    int row_;
    QLabel *name_, *price_, *stock_, *quantity_;
    QWidget *stepper_;
    QPushButton *add_;
    QToolButton *minus_, *plus_;
};

// Route "/products_selection": the server's products of the purchase's
// location, ten a page, read on as the list is scrolled to its end; "next"
// (while something is chosen) opens the checkout with the chosen products.
// Opened without a purchase header it says so and reads nothing.
class ProductsSelectionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductsSelectionScreen(const RouteArgument &argument, QWidget *parent = nullptr);
    ~ProductsSelectionScreen() override;

    ProductSelectionCubit *cubit() const { return cubit_; }
    AppBar *appBar() const { return bar_; }
    PagedListView *productList() const { return list_; }
    ProductItem *item(int row) const;
    QPushButton *nextButton() const { return next_; }
    ScreenFrame *frame() const { return frame_; }
    FailedView *failedView() const;
    QLabel *endText() const { return endText_; }
    LoadMoreRow *endRow() const { return endIndicator_; }
    // "loading", "list", "empty", "failed" (the frame's) or "no header".
    QString shownPage() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void onState();
    void addRows(int first, int count);
    void next();

    std::optional<PurchasesParameters> header_;
    ProductSelectionCubit *cubit_ = nullptr;
    AppBar *bar_;
    QWidget *listPage_;
    ScreenFrame *frame_ = nullptr;
    PagedListView *list_ = nullptr;
    LoadMoreRow *endIndicator_ = nullptr;
    QLabel *endText_ = nullptr;
    QWidget *bottom_;
    QPushButton *next_;
};
