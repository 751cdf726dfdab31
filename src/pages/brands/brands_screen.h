#pragma once
#include <QStyledItemDelegate>
#include <QWidget>

class AppBar;
class BrandsCubit;
class QLabel;
class QListWidget;
class QStackedLayout;

// Route "/BrandsScreen": the business's brands, fetched from the server each
// time the page opens, one card each (name and description). Its holder
// (BrandsCubit, made with the page) decides what shows: a spinner while the
// request runs, the list, the empty-state view, or the failure text.
class BrandsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BrandsScreen(QWidget *parent = nullptr);
    ~BrandsScreen() override;

    BrandsCubit *cubit() const { return cubit_; }
    AppBar *appBar() const { return bar_; }
    QListWidget *brandList() const { return list_; }
    QLabel *failureText() const { return failure_; }
    // The page the body shows now: "loading", "list", "empty" or "failure".
    QString shownPage() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void onState();

    BrandsCubit *cubit_;
    AppBar *bar_;
    QStackedLayout *body_;
    QWidget *loading_;
    QListWidget *list_;
    QWidget *empty_;
    QLabel *failure_;
};

// One brand as a raised card: a category icon, the name, the description.
class BrandCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The categories tab of the main layout (and route "/Categories"): one tile,
// "brands", that opens the brands screen.
class CategoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit CategoryScreen(QWidget *parent = nullptr);
    AppBar *appBar() const { return bar_; }
    QWidget *brandsTile() const { return tile_; }
    // Opens the products screen for a new stored cart.
    QWidget *productsTile() const { return productsTile_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    AppBar *bar_;
    QWidget *tile_;
    QWidget *productsTile_;
};
