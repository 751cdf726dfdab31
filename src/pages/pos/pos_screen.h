#pragma once
#include "json.h"
#include <QCoroTask>
#include <QWidget>

class AppBar;
class BranchSelector;
class CartSummary;
class CustomerSelector;
class DateTimeSelector;
class PosScreenState;
class ProductGrid;
class ProductGridState;
class QLabel;
class QPushButton;
class QToolButton;

// The counter: branch and date in the app bar, the customer and the cart on
// the left, the products on the right, the total payable and the cash,
// credit, cancel and previous-payments buttons below. Not a named route: it
// is pushed as a page of its own and closes back to where it came from.
// The sale lives in a PosScreenState (core); the grid in a
// ProductGridState; both are made and closed with the screen. The cashier's
// keyboard starts in the product search (in the branch choice while none is
// chosen): type a name or scan a code, Enter adds; Tab goes round the screen
// in reading order; F9 is "cash", F8 "sell_credit", F1 lists the keys.
class PosScreen : public QWidget {
    Q_OBJECT
public:
    explicit PosScreen(QWidget *parent = nullptr);
    ~PosScreen() override;

    PosScreenState *state() const { return state_; }
    ProductGridState *gridState() const { return gridState_; }
    BranchSelector *branchSelector() const { return branch_; }
    DateTimeSelector *dateSelector() const { return date_; }
    CustomerSelector *customerSelector() const { return customer_; }
    CartSummary *cartSummary() const { return summary_; }
    ProductGrid *productGrid() const { return grid_; }
    QLabel *totalPayable() const { return totalPayable_; }
    QPushButton *cashButton() const { return cash_; }
    QPushButton *creditButton() const { return credit_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *previousPaymentsButton() const { return previous_; }
    QToolButton *fullScreenButton() const { return fullScreen_; }
    QToolButton *expensesButton() const { return expenses_; }
    // With a receipt printer set up: its state, and the cash drawer key.
    QLabel *printerState() const { return printerState_; }
    QToolButton *drawerButton() const { return drawer_; }
    // The list of the counter's keys (F1).
    QToolButton *keyHelpButton() const { return help_; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    AppBar *buildBar();
    QWidget *buildBottomBar();
    void bindKeys();
    void render();
    void retranslate();
    void renderTotal();
    QCoro::Task<> submit(bool sellOnCredit);
    QCoro::Task<> cancel();
    QCoro::Task<> offerReceipt(qint64 sellId, const Json &taxId);
    void openExpenses();
    void toggleFullScreen();
    void renderPrinter();
    QCoro::Task<> openDrawer();
    void focusStart();
    void showKeys();

    PosScreenState *state_;
    ProductGridState *gridState_;
    AppBar *bar_;
    BranchSelector *branch_;
    DateTimeSelector *date_;
    QToolButton *fullScreen_;
    QToolButton *expenses_;
    QLabel *printerState_;
    QToolButton *drawer_;
    QToolButton *help_;
    CustomerSelector *customer_;
    CartSummary *summary_;
    ProductGrid *grid_;
    QLabel *totalPayable_;
    QPushButton *cash_;
    QPushButton *credit_;
    QPushButton *cancel_;
    QPushButton *previous_;
    bool cancelAsked_ = false;
    bool focused_ = false;
};
