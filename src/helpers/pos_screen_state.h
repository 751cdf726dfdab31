#pragma once
#include "helpers/pos_cart.h"
#include "json.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

// What a cash or credit submission came to.
struct PosSubmitResult {
    enum class Kind {
        Ignored,        // another submission was running: nothing done
        EmptyCart,      // "cart_empty"
        InvalidTotal,   // a total below 0: "total_below_zero"
        Failed,         // the sale could not be saved; the cart is kept for a retry
        Saved,          // the sale is saved (and uploaded when online and the upload went through)
    };
    Kind kind = Kind::Ignored;
    qint64 sellId = 0;
    bool uploaded = false;
    QString error;  // Failed: why; Saved: why the upload failed (the sale stays unsynced)
};

// The state holder of the POS screen: the sale the counter is making (the
// POS cart with its tax and discount, the customer, the branch, the date),
// the lists the selectors offer, and the cash and credit submissions. No
// widgets: the screen draws it and forwards input; it answers the holder's
// signals (notices, sounds are played here, the receipt question).
//
// A submission works from a copy of the cart, totals, customer, branch, tax
// and date taken at its start, saves the whole sale in one transaction
// (Sell::saveSale), empties the counter, uploads when online and announces
// the result. While it runs further cash, credit and cancel presses are
// ignored (isSubmitting), so a double click records one sale.
class PosScreenState : public QObject {
    Q_OBJECT
public:
    explicit PosScreenState(QObject *parent = nullptr);
    ~PosScreenState() override;

    // The walk-in customer of every new sale: {"id": 1, "name": "Walk-In Customer", "mobile": ""}.
    static Json walkInCustomer();
    // The first entry of the branch list (id 0) and of the customer list (id 0).
    static QString branchPlaceholder() { return QStringLiteral("Select Branch"); }
    static QString customerPlaceholder() { return QStringLiteral("Select Customer"); }

    PosCart *cart() const { return cart_; }
    const Json &selectedCustomer() const { return selectedCustomer_; }
    std::optional<int> locationId() const { return locationId_; }
    bool isLocationSelected() const { return locationId_.has_value(); }
    const QDateTime &transactionDate() const { return transactionDate_; }
    const QString &currencySymbol() const { return currencySymbol_; }
    // {"id", "name", "selling_price_group_id"} of the active branches, the placeholder first.
    const Json &branches() const { return branches_; }
    // {"id", "name", "mobile"} of the local customers, the placeholder first.
    const Json &customers() const { return customers_; }
    bool isSubmitting() const { return submitting_; }
    // Customers whose name or mobile contains the text (case ignored), in list order.
    Json searchCustomers(const QString &text) const;

    // The screen opened: currency, taxes and defaults, branches (the only
    // active one is chosen by itself), customers.
    void initializeData();

    void onBranchSelected(int id);
    void onCustomerSelected(const Json &entry);
    void onDateTimeChanged(const QDateTime &dateTime);
    void onProductSelected(const Json &product);

    // "cash" (false) or "sell_credit" (true).
    QCoro::Task<PosSubmitResult> cashSubmit(bool sellOnCredit = false);
    // After a sale: an empty cart and discount, the walk-in customer; the
    // branch, date, discount type and tax stay.
    void onPaymentCompleted();

    // The add-customer dialog: creates the customer on the server, stores
    // what the server returned locally, lists it and chooses it. Needs the
    // server: offline the result is "check_connectivity". The result's error
    // is a translation key (errorIsKey) or the server's message.
    struct AddCustomerResult {
        bool ok = false;
        Json entry;  // {"id", "name", "mobile"} with the server's id
        QString error;
        bool errorIsKey = false;
    };
    QCoro::Task<AddCustomerResult> addCustomer(const QString &name, const QString &phone);

    // Prints the receipt of a saved sale (server page or local receipt).
    QCoro::Task<> printInvoice(qint64 sellId, const Json &taxId);

    // The clock of invoice numbers (tests set it).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // Ends the holder with its screen: later results touch nothing.
    void close();

signals:
    void stateChanged();
    // A stacked notice: a translation key (isKey) or a text shown as it is.
    void notice(const QString &text, bool isKey, bool isError);
    // A sale was saved: the screen offers its receipt.
    void saleSaved(qint64 sellId, const Json &taxId);

private:
    void publish();
    void fetchBranches();
    void fetchCustomers();

    PosCart *cart_;
    Json selectedCustomer_;
    std::optional<int> locationId_;
    QDateTime transactionDate_;
    QString currencySymbol_;
    Json branches_ = Json::array();
    Json customers_ = Json::array();
    bool submitting_ = false;
    bool closed_ = false;
};
