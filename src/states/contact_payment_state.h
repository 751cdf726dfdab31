#pragma once
#include "helpers/backoffice_write.h"
#include "json.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

// The state holder of the contact payment screen ("/contactPayment"): a
// payment that a customer makes against what the customer owes. The customer
// comes from the local contacts, the due from the server; amount, location,
// method and account are chosen here and the payment goes to the server
// only. No widgets: the screen draws the fields below and forwards input.
//
// Signals: stateChanged() after every change; message() a notice (a payment
// that failed on the frame's bar); formReset() the amount back to empty;
// paid() the payment was recorded (the screen leads back to the main layout).
//
// The customer shown and the customer paid are always the same one: picking
// a customer clears the loaded due (the payment details hide) until that
// customer's due has loaded. status() follows the due of the customer
// picked: loading, failed (the reason; "retry" asks again), content (the due
// loaded, or no customer picked), working while a payment is sent. Nothing
// is paid while a due loads. One payment is sent at a time.
class ContactPaymentState : public StateHolder {
    Q_OBJECT
public:
    explicit ContactPaymentState(QObject *parent = nullptr);
    ~ContactPaymentState() override;

    // The local time of a payment (tests set their own).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The opening loads: customers, payment details of no location, locations.
    void start();
    static Json selectCustomerEntry();  // {"id": 0, "name": "Select Customer", "mobile": " - "}
    static Json setLocationEntry();     // {"id": 0, "name": "Set Location"}
    static Json placeholderMethod();    // {"name": "name", "value": "value", "account_id": null}
    static Json noAccount();            // {"id": null, "name": "None"}

    // The customer choices: "Select Customer" and every local contact by name.
    void selectCustomer();
    // The location choices: every stored business location.
    void setLocationMap();
    // Currency symbol, methods and accounts of the chosen location.
    void setPaymentDetails();

    const Json &customerChoices() const { return customers_; }
    // The choices whose name (case ignored) or mobile (as typed) holds the text.
    Json searchCustomers(const QString &text) const;
    const Json &chosenCustomer() const { return chosenCustomer_; }
    qint64 paidCustomerId() const { return paidCustomerId_; }
    bool detailsShown() const { return paidCustomerId_ != 0; }
    const QString &due() const { return due_; }
    const Json &locationChoices() const { return locations_; }
    const Json &chosenLocation() const { return chosenLocation_; }
    const Json &methodChoices() const { return methods_; }
    const Json &chosenMethod() const { return methods_.empty() || chosenMethodIndex_ < 0 ? placeholder_ : methods_[size_t(chosenMethodIndex_)]; }
    const Json &accountChoices() const { return accounts_; }
    const Json &chosenAccount() const { return chosenAccount_; }
    const QString &currencySymbol() const { return currencySymbol_; }
    bool isSending() const { return sending_; }
    // A payment of this screen was sent without a confirmation: the next
    // submit checks with the server first (the button says so).
    bool awaitingCheck() const { return awaitingCheck_; }
    bool isLoadingDue() const { return loadingDue_; }

    // The amount as typed (the screen's field keeps it filtered).
    QString amount;
    // The message under the amount field after the last submit (empty: none).
    const QString &amountError() const { return amountError_; }

    // A pick in the customer search.
    QCoro::Task<> pickCustomer(Json entry);
    void chooseLocation(int index);
    void chooseMethod(int index);
    void chooseAccount(int index);

    // "enter_valid_payment_amount" unless the text reads as a number from
    // 0.01 to the due (compared to the cent); nullopt when it passes.
    static std::optional<QString> validateAmount(const QString &text, const QString &due);
    // The payment body for the current choices at that moment.
    Json paymentBody(const QDateTime &at) const;

    // "submit".
    QCoro::Task<> onSubmit();

signals:
    void formReset();
    void paid();

protected:
    // Loading while the chosen customer's due is read, failed when it cannot
    // be had; working while the payment is sent.
    std::optional<LoadStatus::View> loadView() const override;

private:
    // The account choice named by the chosen method, else "None".
    void accountOfMethod();
    // The write of one payment: its identity, its send and its lookup.
    static BackOfficeWrite::Spec paymentWrite(const Json &body);

    Json customers_ = Json::array();
    Json chosenCustomer_;
    qint64 paidCustomerId_ = 0;
    QString due_ = QStringLiteral("0.00");
    Json locations_;
    Json chosenLocation_;
    Json methods_ = Json::array();
    int chosenMethodIndex_ = -1;
    Json placeholder_;
    Json accounts_;
    Json chosenAccount_;
    QString currencySymbol_;
    QString amountError_;
    int pick_ = 0;  // the latest pick; an earlier pick's due is dropped
    bool sending_ = false;
    bool awaitingCheck_ = false;
    bool loadingDue_ = false;
    std::optional<LoadFailure> dueFailure_;  // the chosen customer's due could not be had
};
