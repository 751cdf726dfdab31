#pragma once
#include "states/products_cubit.h"
#include "ui/navigator.h"
#include <QWidget>

class ActionButton;
class AppBar;
class CartButton;
class ChoiceBox;
class PagedListView;
class ProductItemDelegate;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedLayout;
class ScreenFrame;
class SideDrawer;
class SortButton;

// Route "/products": the catalogue of one branch as a list or a grid, with
// search, filters, orders and the price-group choice, adding products to the
// stored cart by tap (or Enter) and by barcode, and the cart button. Its
// logic lives in the ProductsCubit it holds (made and closed with the
// screen); the screen draws the holder's state and rows and forwards input.
class Products : public QWidget {
    Q_OBJECT
public:
    explicit Products(const RouteArgument &argument = {}, QWidget *parent = nullptr);
    ~Products() override;

    ProductsCubit *cubit() const { return cubit_; }
    ScreenFrame *frame() const { return frame_; }

    // The parts a cashier uses (tests and the screenshot run find them here).
    AppBar *appBar() const { return bar_; }
    ChoiceBox *locationChoice() const { return location_; }
    CartButton *cartButton() const { return cart_; }
    QLineEdit *searchField() const { return search_; }
    ActionButton *scanButton() const { return scan_; }
    ActionButton *filterButton() const { return filter_; }
    ActionButton *viewButton() const { return view_; }
    QComboBox *priceGroupChoice() const { return priceGroup_; }
    PagedListView *productView() const { return list_; }
    ProductItemDelegate *productDelegate() const { return delegate_; }
    // The notice in place of the list ("unauthorised", "please_set_a_location",
    // "no_products_found"); hidden while products are listed.
    QLabel *notice() const { return noticeText_; }
    SideDrawer *filterDrawer() const { return drawer_; }
    SortButton *nameOrderButton() const { return byName_; }
    SortButton *priceOrderButton() const { return byPrice_; }
    QCheckBox *inStockBox() const { return inStock_; }
    QComboBox *categoryChoice() const { return category_; }
    QComboBox *subCategoryChoice() const { return subCategory_; }
    QComboBox *brandChoice() const { return brand_; }
    QComboBox *drawerPriceGroupChoice() const { return drawerPriceGroup_; }
    // Grid columns for the current width (4 above 1200, else 3).
    int gridColumns() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    AppBar *buildBar();
    QWidget *buildSearch();
    QWidget *buildProductArea();
    QWidget *buildDrawer();
    void render();
    void retranslate();
    void layoutItems();
    void openCart(const Json &arguments, bool replace);
    QCoro::Task<std::optional<bool>> ask(const ProductsCubit::Question &question);
    QCoro::Task<> pickLocation(int index);
    QCoro::Task<> pickPriceGroup(QComboBox *choice, int index);

    ProductsCubit *cubit_;
    AppBar *bar_;
    ChoiceBox *location_;
    CartButton *cart_;
    QStackedLayout *body_;
    QWidget *content_;
    QWidget *searchArea_;
    QLineEdit *search_;
    ActionButton *scan_;
    ActionButton *filter_;
    ActionButton *view_;
    QComboBox *priceGroup_;
    ScreenFrame *frame_ = nullptr;
    QStackedLayout *area_;
    QWidget *noticeView_;
    QLabel *noticeIcon_;
    QLabel *noticeText_;
    QWidget *loadingView_;
    PagedListView *list_;
    ProductItemDelegate *delegate_;
    SideDrawer *drawer_;
    QLabel *sortHeading_;
    QLabel *filterHeading_;
    QLabel *groupHeading_;
    QLabel *categoryTitle_;
    QLabel *subCategoryTitle_;
    QLabel *brandTitle_;
    SortButton *byName_;
    SortButton *byPrice_;
    QCheckBox *inStock_;
    QComboBox *category_;
    QComboBox *subCategory_;
    QComboBox *brand_;
    QComboBox *drawerPriceGroup_;
    QString unauthorised_;
    bool started_ = false;
    bool focusedSearch_ = false;
};
