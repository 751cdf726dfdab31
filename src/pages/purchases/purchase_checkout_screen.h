#pragma once
#include "models/purchases_model.h"
#include "states/purchase_checkout_cubit.h"
#include <QCoroTask>
#include <QValidator>
#include <QWidget>

class AppBar;
class CustomDropDownButton;
class CustomTextField;
class FixedHeaderDataTableWidget;
class QLabel;
class QPushButton;
class QStackedLayout;
class RouteArgument;
class ScreenFrame;

// The card number field's filter: digits and "+" only, at most 16, grouped
// in fours by CardNumberInputFormatter as they are typed.
class CardNumberValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// The card fields of the card way: number, month, year and security code,
// holder and card type.
class CreditCardDataWidget : public QWidget {
    Q_OBJECT
public:
    explicit CreditCardDataWidget(QWidget *parent = nullptr);
    CustomTextField *number() const { return number_; }
    CustomTextField *month() const { return month_; }
    CustomTextField *year() const { return year_; }
    CustomTextField *cvv() const { return cvv_; }
    CustomTextField *holder() const { return holder_; }
    CustomDropDownButton *type() const { return type_; }
    void retranslate();

private:
    CustomTextField *number_, *month_, *year_, *cvv_, *holder_;
    CustomDropDownButton *type_;
};

// Route "/purchase_checkout": the chosen products in a table, the payment
// and "checkout", which sends the purchase once and, when the server has
// it, opens the main layout over the purchase screens. Opened without a
// purchase that carries products it says so and sends nothing.
class PurchaseCheckoutScreen : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseCheckoutScreen(const RouteArgument &argument, QWidget *parent = nullptr);
    ~PurchaseCheckoutScreen() override;

    PurchaseCheckoutCubit *cubit() const { return cubit_; }
    AppBar *appBar() const { return bar_; }
    FixedHeaderDataTableWidget *orderTable() const { return table_; }
    // "Total payable: " and what the purchase comes to.
    QLabel *grandTotal() const { return grandTotal_; }
    CustomDropDownButton *paymentWay() const { return way_; }
    CustomTextField *paymentAmount() const { return amount_; }
    CustomTextField *paymentDate() const { return date_; }
    CustomTextField *chequeNumber() const { return cheque_; }
    CustomTextField *bankNumber() const { return bank_; }
    CreditCardDataWidget *cardFields() const { return card_; }
    QPushButton *checkoutButton() const { return checkout_; }
    // The frame's working page, shown while the purchase is sent.
    QWidget *loadingIndicator() const;
    ScreenFrame *frame() const { return frame_; }
    // "form" (the frame's content) or "no purchase"; else the frame's page.
    QString shownPage() const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onState();
    QWidget *buildAmountRow(QWidget *inner);
    void bindFields();
    void showWay();
    QCoro::Task<> checkOutPressed();
    void retranslate();

    PurchaseCheckoutCubit *cubit_ = nullptr;
    AppBar *bar_;
    ScreenFrame *frame_;
    QWidget *form_;
    FixedHeaderDataTableWidget *table_ = nullptr;
    QLabel *grandTotal_ = nullptr;
    CustomDropDownButton *way_ = nullptr;
    QWidget *amountRow_ = nullptr;
    CustomTextField *amount_ = nullptr, *date_ = nullptr, *cheque_ = nullptr, *bank_ = nullptr;
    CreditCardDataWidget *card_ = nullptr;
    QPushButton *checkout_ = nullptr;
    bool navigated_ = false;
};
