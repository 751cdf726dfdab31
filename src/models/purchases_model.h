#pragma once
// The purchases of the back end as the purchases list reads them, and the
// header of a new purchase that travels from the add-purchase form through
// the product picker to the purchase checkout.
#include "json.h"
#include "money.h"
#include "models/product_item_model.h"
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// One entry of the "/purchases" reply's "purchases". Reading checks the
// members the back end always sends with their JSON types: "id" and
// "return_exists" integers; "transaction_date", "ref_no", "name", "status",
// "payment_status", "final_total", "location_name", "amount_return" and
// "added_by" texts; "pay_term_number" an integer or null; "pay_term_type" a
// text or null; "document", "supplier_business_name", "return_transaction_id",
// "amount_paid" and "return_paid" any value. The card shows four texts as
// they came; the id, date, supplier and location are kept to find a purchase
// again after a reply was lost.
struct Purchase {
    qint64 id = 0;
    QString refNo;
    QString paymentStatus;
    QString finalTotal;
    QString addedBy;
    QString transactionDate;
    QString name;
    QString locationName;

    // The purchase, or nullopt with the offending member named in *error.
    static std::optional<Purchase> fromJson(const Json &j, QString *error = nullptr);
};

// The body of the "/purchases" reply: the purchases in reply order. The
// members "business_locations", "suppliers" and "orderStatuses" must be
// objects of texts when present; nothing of them is kept.
struct PurchaseData {
    QList<Purchase> purchases;
    static std::optional<PurchaseData> fromJson(const Json &j, QString *error = nullptr);
};

// The header of a new purchase, handed from screen to screen as a route
// argument. The form fills everything but the products; the picker hands
// on a copy that carries the chosen products with their quantities, in the
// order they were first chosen.
struct PurchasesParameters {
    using Products = QList<QPair<product_list::Data, int>>;

    QString supplierId;
    int locationId = 0;
    QString purchaseDate;   // a local date-time text (System::dateTimeText)
    QString purchaseState;  // "received", "pending" or "ordered"
    std::optional<Products> products;
    std::optional<QString> discountType;
    std::optional<QString> discountAmount;
    std::optional<QString> shippingCharge;  // the typed charge ("" when none)

    PurchasesParameters copyWith(Products chosen) const;
    // {"supplierId", "locationId", "purchaseDate", "purchaseState",
    //  "products" (a list of {"product", "quantity"}), "discountType",
    //  "discountAmount", "shippingCharge"}; absent members are null.
    Json toJson() const;
};

// A purchase to send, as typed values: made once at the checkout from the
// header, the chosen products and the payment entries, and turned into JSON
// only as the request body (body()) and the identity that finds it again.
// Prices keep their own decimals (up to 6), never rounded to the currency.
struct PurchaseLineRecord {
    qint64 productId = 0;
    qint64 variationId = 0;
    int quantity = 0;
    qint64 unitId = 0;  // the product's unit, in which the purchase is entered
    Money price;        // the purchase price
    Money priceIncTax;
    Decimal profitPercent;
    Money sellPrice;
};

struct PurchasePaymentRecord {
    QString method;  // "cash", "advance", "cheque", "bank_transfer", "card"
    Money amount;
    QDateTime paidOn;
    QString cardType;
    // What the way adds, in body order (cheque_number; bank_account_number;
    // card_number, card_holder_name, card_month, card_year, card_security).
    QList<QPair<QString, QString>> details;
};

struct PurchaseRecord {
    QString supplierId;
    qint64 locationId = 0;
    QString status;  // "received", "pending" or "ordered"
    QDateTime transactionDate;
    QString discountType;
    Decimal discountPercent;  // on every line
    Money shipping;
    QString businessId;
    qint64 userId = 0;
    QList<PurchaseLineRecord> lines;
    PurchasePaymentRecord payment;

    // The lines' prices times their quantities, exact.
    Money totalBeforeTax() const;
    Money finalTotal() const { return totalBeforeTax() + shipping; }
    // A date as the body carries it: "MM/dd/yyyy HH:mm".
    static QString dateText(const QDateTime &local);
    // The "/purchases" request body (without the ref_no the write adds).
    Json body() const;
    // What makes the purchase this one, as the write keeps it: supplier,
    // branch, status, total, lines (variation, quantity, price) and the
    // payment's way and amount (never the card's details). Not its date,
    // which starts as the time the form opened: the same purchase typed
    // again after a restart is the same write.
    Json identity() const;
};
