#pragma once
#include "states/cart_cubit.h"
#include "ui/navigator.h"
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class AppBar;
class FlipCard;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class ScreenFrame;
class QToolButton;
class QVBoxLayout;

// One line of the cart page: name, prices, quantity with its + and −
// buttons, and, for the selected line, the edit panel. Updated in place when
// the lines are read again, so a field being typed in keeps its text and focus.
class CartLineCard : public QWidget {
    Q_OBJECT
public:
    explicit CartLineCard(qint64 lineId, QWidget *parent = nullptr);
    qint64 lineId() const { return lineId_; }
    void update(const CartCubit &cubit, const SaleCartLine &line, bool selected);

    QLabel *nameLabel = nullptr;
    QLabel *unitPriceLabel = nullptr;
    QLabel *totalLabel = nullptr;
    QLabel *quantityLabel = nullptr;
    QLineEdit *quantityField = nullptr;
    QToolButton *editButton = nullptr;
    QToolButton *deleteButton = nullptr;
    QToolButton *plusButton = nullptr;
    QToolButton *minusButton = nullptr;
    QWidget *editPanel = nullptr;
    QLineEdit *unitPriceField = nullptr;
    QLabel *discountTypeLabel = nullptr;
    QComboBox *discountTypeChoice = nullptr;
    QLineEdit *discountField = nullptr;
    QLabel *taxLabel = nullptr;
    QComboBox *taxChoice = nullptr;

signals:
    void editPressed();
    void deletePressed();
    void plusPressed();
    void minusPressed();
    void quantityEdited(const QString &text);
    void unitPriceEdited(const QString &text);
    void discountEdited(const QString &text);
    void discountTypeChosen(const QString &type);
    void taxChosen(int taxId);

private:
    QHBoxLayout *buildQuantity(QFrame *frame);
    QWidget *buildEditPanel(QFrame *frame);

    qint64 lineId_;
    bool wasSelected_ = false;
};

// Route "/cart": the stored cart (or the lines of a stored sale being
// edited) with in-place line editing, the order discount and tax on the back
// of a totals card that turns over, the barcode button, and the way on to
// the customer step. Its logic is CartCubit's.
class CartPage : public QWidget {
    Q_OBJECT
public:
    explicit CartPage(const RouteArgument &argument = {}, QWidget *parent = nullptr);
    ~CartPage() override;

    CartCubit *cubit() const { return cubit_; }
    AppBar *appBar() const { return bar_; }
    QToolButton *scanButton() const { return scan_; }
    // The body: the lines and the totals from the start (the cart is local).
    ScreenFrame *frame() const { return frame_; }
    QList<CartLineCard *> lineCards() const;
    QWidget *emptyView() const { return empty_; }
    FlipCard *totalsCard() const { return flip_; }
    QPushButton *continueButton() const { return continue_; }
    QLabel *subTotalLabel() const { return subTotal_; }
    QComboBox *discountTypeChoice() const { return discountType_; }
    QLineEdit *discountField() const { return discount_; }
    QComboBox *taxChoice() const { return tax_; }
    QLabel *grandTotalLabel() const { return total_; }
    // The "customer" button (null while it is hidden).
    QPushButton *customerButton() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void render();
    void renderLines();
    void back();
    void scan();
    void askDelete(qint64 lineId);
    QCoro::Task<> scanTask();
    int indexOf(qint64 lineId) const;
    QWidget *buildFront();
    QWidget *buildBack();

    RouteArgument argument_;
    CartCubit *cubit_;
    AppBar *bar_ = nullptr;
    QToolButton *scan_ = nullptr;
    ScreenFrame *frame_ = nullptr;
    QStackedLayout *area_ = nullptr;
    QWidget *empty_ = nullptr;
    QLabel *emptyText_ = nullptr;
    QWidget *linesHost_ = nullptr;
    QVBoxLayout *linesLayout_ = nullptr;
    QHash<qint64, CartLineCard *> cards_;
    FlipCard *flip_ = nullptr;
    QLabel *subTotal_ = nullptr;
    QPushButton *continue_ = nullptr;
    QLabel *discountTitle_ = nullptr;
    QComboBox *discountType_ = nullptr;
    QLineEdit *discount_ = nullptr;
    QLabel *taxTitle_ = nullptr;
    QComboBox *tax_ = nullptr;
    QLabel *totalTitle_ = nullptr;
    QLabel *total_ = nullptr;
    QWidget *barHost_ = nullptr;
    QPointer<QWidget> customerBar_;
    QString barArguments_;
    bool dialogOpen_ = false;
};
