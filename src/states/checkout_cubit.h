#pragma once
#include "helpers/receipt_printer.h"
#include "json.h"
#include "money.h"
#include "helpers/sale_edit.h"
#include "models/sale_record.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// The fields of a CheckoutState that copyWith changes; an empty field keeps
// the current value (so no field can be set back to none this way).
struct CheckoutChanges {
    std::optional<QList<SalePaymentRecord>> payments{};
    std::optional<Json> paymentMethods{};
    std::optional<Json> paymentAccounts{};
    std::optional<QList<qint64>> deletedPaymentIds{};
    std::optional<Money> totalPaying{};
    std::optional<Money> invoiceAmount{};
    std::optional<Money> pendingAmount{};
    std::optional<Money> changeReturn{};
    std::optional<QString> symbol{};
    std::optional<QString> transactionDate{};
    std::optional<QString> invoiceType{};
    std::optional<bool> isLoading{};
    std::optional<bool> saleCreated{};
    std::optional<bool> printInvoice{};
    std::optional<bool> printWebInvoice{};
    std::optional<QString> sellNote{};
    std::optional<QString> staffNote{};
    std::optional<QString> shippingDetails{};
    std::optional<Money> shippingCharges{};
    std::optional<qint64> sellId{};
    std::optional<QString> error{};
};

// What the checkout shows and saves. Compared by value: publishing a state
// equal to the current one changes nothing.
//   payment line: method, amount (at the currency precision), note, account
//                 (the id of a stored line, 0 for a new one)
//   method entry: {"name", "value" (its label), "account_id" (integer or null)}
//   account entry: {"id" (null for "None"), "name"}
struct CheckoutState {
    QList<SalePaymentRecord> payments;
    Json paymentMethods = Json::array();
    Json paymentAccounts = Json::array({Json{{"id", nullptr}, {"name", "None"}}});
    SaleRouteArguments arguments;  // the route's
    QList<qint64> deletedPaymentIds;  // stored payment lines removed here
    Money totalPaying;
    Money invoiceAmount;  // shipping charges included
    Money pendingAmount;
    Money changeReturn;
    QString symbol;
    QString transactionDate;           // "yyyy-MM-dd HH:mm:ss" at creation, "yyyy-MM-dd HH:mm" once picked
    QString invoiceType = QStringLiteral("Mobile");  // "Mobile" or "Web"
    bool isLoading = false;
    bool saleCreated = false;
    bool printInvoice = true;          // false: share a PDF
    bool printWebInvoice = false;      // use the server's receipt page
    std::optional<QString> sellNote;
    std::optional<QString> staffNote;
    std::optional<QString> shippingDetails;
    std::optional<Money> shippingCharges;
    std::optional<qint64> sellId;      // the stored sale this checkout writes to
    std::optional<QString> error;      // the last failure of a save or a print

    CheckoutState copyWith(const CheckoutChanges &c) const;
    bool operator==(const CheckoutState &) const = default;
};

// The state holder of "/checkout": payment lines over the sale's branch
// methods and accounts, shipping, notes, date and receipt layout; then one
// whole-sale save, the upload when online, the receipt, and the next screen.
// No widgets: the screen draws state() and forwards input; it shows the
// notices the holder asks for and performs the navigation of finished().
//
// A checkout whose route names a stored sale ("sellId": the sales list's
// pay action, or an edited sale coming through the cart and customer step)
// loads that sale's payment lines, shipping and notes and updates the sale;
// it never stores a second one.
class CheckoutCubit : public StateHolder {
    Q_OBJECT
public:
    explicit CheckoutCubit(QObject *parent = nullptr);
    ~CheckoutCubit() override;

    const CheckoutState &state() const { return state_; }
    // Publishes a state (nothing happens when it equals the current one).
    void emitState(const CheckoutState &state);

    QCoro::Task<> init(const Json &arguments);
    QCoro::Task<> setPaymentAccounts(qint64 locationId);

    void addPayment(const QString &method, std::optional<qint64> accountId, const Money &amount);
    void removePayment(int index, std::optional<qint64> storedId);
    void updatePaymentAmount(int index, const QString &text);
    void updatePaymentMethod(int index, const QString &name);
    void updatePaymentAccount(int index, qint64 accountId);
    void updatePaymentNote(int index, const QString &note);
    void calculateMultiPayment();
    void updateShippingCharges(const QString &text);
    void updateShippingDetails(const QString &text);
    void updateTransactionDate(const QString &text);
    QCoro::Task<> updateInvoiceType(const QString &type);
    void setPrintInvoice(bool print);
    void updateSellNote(const QString &text);
    void updateStaffNote(const QString &text);

    // Saves the sale whole (one transaction) and uploads it when online.
    // False when nothing could be saved (error set, everything typed kept).
    QCoro::Task<bool> onSubmit();
    // Prints or shares the saved sale's receipt.
    QCoro::Task<ReceiptOutcome> printInvoice();
    // Save, receipt, then finished(). Runs once per checkout: a press while
    // it runs, or after the sale was saved, does nothing. After a failed save
    // it stops (the screen stays, with what was typed) and may be pressed again.
    QCoro::Task<> finishInvoice();
    bool finishing() const { return finishing_; }

    // The route the finished checkout leads to: "/sale" (first tab) for a
    // route that named a stored sale, else "/layout".
    QString nextRoute() const;

signals:
    // The checkout is done: replace the whole stack with this route.
    void finished(const QString &route);

protected:
    // The form, in place of which the frame shows its working page while the
    // checkout is prepared ("Loading…") or the sale saved and sent ("Saving…").
    std::optional<LoadStatus::View> loadView() const override;

private:
    void change(const CheckoutChanges &c) { emitState(state_.copyWith(c)); }
    bool loadStoredSale(qint64 sellId, const Money &routeAmount);
    std::optional<Money> storedPayable(qint64 sellId) const;
    std::optional<qint64> routeSellId() const { return state_.arguments.sellId; }
    // The route's value, else the stored sale's.
    template <class T>
    std::optional<T> orStored(const std::optional<T> &route, std::optional<T> SaleRecord::*stored) const {
        return route || !storedSale_ ? route : (*storedSale_).*stored;
    }

    CheckoutState state_;
    std::optional<SaleRecord> storedSale_;  // the stored sale of a route with "sellId" (its row)
    Money storedCash_;  // the cash its stored payment lines kept (taken before this checkout)
    // Its stored change line (the server's), which takes this checkout's change.
    std::optional<SalePaymentRecord> returnLine_;
    // This checkout takes cash: its cash lines hold more than the stored
    // sale's did, or change is given back.
    bool takesCash() const;
    std::shared_ptr<SaleEdit> edit_;  // its unsaved line changes from the cart page
    bool finishing_ = false;
    bool saved_ = false;
};
