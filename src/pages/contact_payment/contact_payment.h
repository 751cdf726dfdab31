#pragma once
#include "states/contact_payment_state.h"
#include <QWidget>

class QFrame;
class AppBar;
class ChoiceBox;
class CustomerSelector;
class QLabel;
class ScreenFrame;
class QLineEdit;
class QPushButton;

// Route "/contactPayment": a payment a customer makes against the due. The
// customer search and the due on the left; the payment details (amount,
// location, method, account) on the right once the customer's due has
// loaded; "submit" below. Its logic lives in the ContactPaymentState it holds.
class ContactPayment : public QWidget {
    Q_OBJECT
public:
    explicit ContactPayment(QWidget *parent = nullptr);
    ~ContactPayment() override;

    ContactPaymentState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    CustomerSelector *customerField() const { return customer_; }
    QLabel *dueText() const { return due_; }
    // The due's loading, failed (with "retry"), prompt or due view.
    ScreenFrame *dueFrame() const { return dueFrame_; }
    QWidget *details() const { return details_; }
    QLineEdit *amountField() const { return amount_; }
    QLabel *amountError() const { return amountError_; }
    ChoiceBox *locationChoice() const { return location_; }
    ChoiceBox *methodChoice() const { return method_; }
    ChoiceBox *accountChoice() const { return account_; }
    QPushButton *submitButton() const { return submit_; }

private:
    void render();
    QFrame *buildCustomerCard(QWidget *content);
    QFrame *buildPaymentCard(QWidget *content);

    ContactPaymentState *state_;
    AppBar *bar_;
    CustomerSelector *customer_;
    QLabel *dueCaption_;
    QLabel *due_;
    ScreenFrame *dueFrame_;
    QWidget *details_;
    QLabel *symbol_;
    QLineEdit *amount_;
    QLabel *amountError_;
    ChoiceBox *location_;
    ChoiceBox *method_;
    ChoiceBox *account_;
    QPushButton *submit_;
    bool detailsWereShown_ = false;
};
