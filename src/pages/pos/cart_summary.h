#pragma once
#include <QCoroTask>
#include <QWidget>

class PosCart;
class PosScreenState;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The cart panel of the POS screen: the lines of the POS cart with minus,
// quantity, plus, amount and delete; the order tax and discount, each with
// the amount it adds or takes off; the total. What it shows adds up: the
// line amounts less the discount shown plus the tax shown are the total.
// It draws the shared PosCart and redraws on its stateChanged() signal only;
// stepping a quantity past the stock shows the stock message.
class CartSummary : public QWidget {
    Q_OBJECT
public:
    CartSummary(PosScreenState *state, QWidget *parent = nullptr);

    QComboBox *taxChoice() const { return tax_; }
    QComboBox *discountTypeChoice() const { return discountType_; }
    QLineEdit *discountField() const { return discount_; }
    QLabel *totalText() const { return total_; }
    // The order discount and the order tax as amounts ("(-) 5.00 €",
    // "(+) 2.10 €"), shown while they are not 0.
    QLabel *discountAmountText() const { return discountAmount_; }
    QLabel *taxAmountText() const { return taxAmount_; }
    QLabel *countText() const { return count_; }
    QToolButton *deleteAllButton() const { return deleteAll_; }
    // The line cards, in cart order (their buttons: "lineMinus", "linePlus",
    // "lineDelete"; texts: "lineName", "lineQuantity", "lineAmount").
    QList<QWidget *> lineCards() const;
    // The first and the last control of the panel in the Tab order (the
    // lines' controls lie between them, in cart order).
    QWidget *firstControl() const;
    QWidget *lastControl() const;

    void render();
    void retranslate();

private:
    QWidget *lineCard(int index);
    void buildTotals(QVBoxLayout *column);
    void rebuildLines();
    QCoro::Task<> confirmDelete(int index);
    QCoro::Task<> confirmDeleteAll();
    QCoro::Task<bool> askDelete();

    PosScreenState *state_;
    PosCart *cart_;
    QLabel *title_;
    QLabel *count_;
    QToolButton *deleteAll_;
    QScrollArea *scroll_;
    QWidget *linesHost_;
    QVBoxLayout *lines_;
    QLabel *empty_;
    QLabel *taxLabel_;
    QLabel *discountLabel_;
    QLabel *totalLabel_;
    QComboBox *tax_;
    QComboBox *discountType_;
    QLineEdit *discount_;
    QLabel *discountAmount_;
    QLabel *taxAmount_;
    QLabel *total_;
};
