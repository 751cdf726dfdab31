#pragma once
#include <QStyledItemDelegate>
#include <QWidget>

class AppBar;
class BrandsCubit;
class FailedView;
class QListWidget;
class ScreenFrame;

// Route "/BrandsScreen": the business's brands, fetched from the server each
// time the page opens, one card each (name and description). Its holder
// (BrandsCubit, made with the page) decides what its frame shows: a spinner
// while the request runs, the list, the empty-state view, or the failed view
// with "retry".
class BrandsScreen : public QWidget {
    Q_OBJECT
public:
    explicit BrandsScreen(QWidget *parent = nullptr);
    ~BrandsScreen() override;

    BrandsCubit *cubit() const { return cubit_; }
    AppBar *appBar() const { return bar_; }
    QListWidget *brandList() const { return list_; }
    ScreenFrame *frame() const { return frame_; }
    FailedView *failedView() const;
    // The page the body shows now: "loading", "list", "empty" or "failed".
    QString shownPage() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void onState();

    BrandsCubit *cubit_;
    AppBar *bar_;
    QListWidget *list_;
    ScreenFrame *frame_;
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
