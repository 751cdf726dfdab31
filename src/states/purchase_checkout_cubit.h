#pragma once
#include "helpers/backoffice_write.h"
#include "models/purchases_model.h"
#include "money.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <variant>

// The ways of paying a purchase, in the order the menu lists them.
enum class PaymentWay { none, cash, advance, cheque, bankTransfer, card };

// The situations of the purchase checkout.
struct PurchaseCheckoutInitial {};
struct PurchaseCheckoutChangePayment {};
struct CheckOutLoadingState {};
struct CheckOutSuccessState {
    bool foundSaved = false;  // a purchase whose reply was lost was found on the server: nothing sent again
    bool sentLate = false;    // sent again after the server's working time: the server may hold two
};
struct CheckOutFailedState {
    QString messageKey;  // the translation key shown: "purchase_failed" and its kin
    QString serverMessage{};  // a refusal's reason as the server gave it, when it gave one
};
using PurchaseCheckoutState = std::variant<PurchaseCheckoutInitial, PurchaseCheckoutChangePayment, CheckOutLoadingState,
                                           CheckOutSuccessState, CheckOutFailedState>;

// The grouping of a card number while it is typed: after the digit filter
// has taken out the blanks, two blanks after every fourth character but the
// last; the caret goes to the end. An edit that leaves the caret at 0
// passes as it is.
struct CardNumberInputFormatter {
    struct Value {
        QString text;
        int caret = 0;
    };
    static Value formatEditUpdate(const Value &oldValue, const Value &newValue);
    // Digits and "+" only, at most 16 of them (what the field lets through).
    static QString filter(const QString &typed);
};

// The state holder of the purchase checkout: the chosen products as a
// table, the payment (a way and its entries), and the sending of the
// purchase.
//
// One purchase per screen: presses while one is on its way, and after the
// server confirmed it, send nothing. A purchase is a back-office write
// (BackOfficeWrite): a reply that proves nothing (no reply, a time-out, a
// server error, a body that cannot be read) leaves it "unconfirmed", and the
// next press, here or on a screen opened again, first looks for it among the
// server's purchases: by the reference number this client sent with it,
// else by the same date to the minute, branch, supplier and total, never one
// that an earlier confirmed purchase of this client holds. It is sent again
// only when it is not there; when the list cannot be had, nothing is sent.
class PurchaseCheckoutCubit : public StateHolder {
    Q_OBJECT
public:
    struct Item {
        PaymentWay way;
        QString text;
    };

    explicit PurchaseCheckoutCubit(PurchasesParameters parameters, QObject *parent = nullptr);
    ~PurchaseCheckoutCubit() override;

    const PurchaseCheckoutState &state() const { return state_; }
    // The name of the alternative state() holds ("PurchaseCheckoutInitial", ...).
    QString stateName() const override {
        return alternativeName(state_, {"PurchaseCheckoutInitial", "PurchaseCheckoutChangePayment", "CheckOutLoadingState", "CheckOutSuccessState", "CheckOutFailedState"});
    }
    template <class T>
    bool is() const { return std::holds_alternative<T>(state_); }
    const PurchasesParameters &parameters() const { return parameters_; }

    // "product", "quantity", "price", "total", translated.
    static QStringList makeTableColumns();
    // Per chosen product, in selection order: the name, the quantity, the
    // purchase price and the line total as plain numbers ("4" x 3 gives
    // "12", "10.5" x 2 gives "21.0").
    QList<QStringList> makeTableCells() const;
    // A decimal text as the table prints it: a whole-number text as a whole
    // number, any other number with at least one digit after the point.
    static QString plainNumber(const QString &text);
    // An amount printed so: whole, or with its decimals less trailing zeros (one kept).
    static QString plain(const Money &amount, bool whole);

    static QList<Item> paymentItems();
    // The same for a purchase of that branch: each way named as the business
    // names its method, the ways it does not take left out (all of them,
    // translated, when it names none); "none" and "advance" always.
    static QList<Item> paymentItems(int locationId);
    static QString wayKey(PaymentWay way);  // "none", "cash", ..., "banktransfer", "card"
    void selectPaymentWay(PaymentWay way);
    PaymentWay paymentWay() const { return way_; }
    void onCardTypeChange(const QString &type) { cardType_ = type; }
    std::optional<QString> cardType() const { return cardType_; }
    void onDateTimeChanged(const QDateTime &local);

    // The typed entries.
    QString paymentDate, paymentAmount, chequeNumber, bankAccountNumber, cardNumber, cardHolderName,
        cardSecurityCode, cardMonth, cardYear;

    // The required entries of the current way that are empty, by their
    // label keys ("payment_amount", "cheque_number", "bank_number",
    // "card_number", "month", "year", "cvv", "card_holder", "card_type").
    QStringList missingEntries() const;

    // Sends the purchase (unless one is on its way or was confirmed):
    // CheckOutLoadingState, then the outcome. After a success the card
    // number and security code are emptied (entriesCleared).
    QCoro::Task<> checkOut();
    bool isSent() const { return sent_; }
    bool isUnconfirmed() const { return unconfirmed_; }

    // The purchase as it is sent, made once from the header, the chosen
    // products and the payment entries; nullopt when there is no date or no
    // product, a typed discount or payment amount is no number, or a chosen
    // product cannot be turned into a line (its id is logged).
    std::optional<PurchaseRecord> makePurchase() const;
    // What the purchase comes to as sent (its final_total, at the currency
    // precision); nullopt while no purchase can be made of the screen.
    std::optional<Money> grandTotal() const;
    // Its request body (PurchaseRecord::body); "MM/dd/yyyy HH:mm" dates.
    std::optional<Json> makeCheckoutParameters() const;
    static QString formatDateTime(const QDateTime &local);

signals:
    void paymentDateChanged(const QString &text);
    void entriesCleared();

protected:
    // The form, with the frame's working page in its place while the purchase is sent.
    std::optional<LoadStatus::View> loadView() const override;

private:
    void emitState(PurchaseCheckoutState state);
    // The write of the purchase: its identity, its send and its lookup.
    BackOfficeWrite::Spec purchaseWrite(const PurchaseRecord &purchase) const;

    PurchasesParameters parameters_;
    PaymentWay way_ = PaymentWay::none;
    std::optional<QString> cardType_;
    PurchaseCheckoutState state_ = PurchaseCheckoutInitial{};
    bool busy_ = false;
    bool sent_ = false;
    bool unconfirmed_ = false;
};
