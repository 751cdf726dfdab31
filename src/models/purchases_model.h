#pragma once
// The purchases of the back end as the purchases list reads them, and the
// header of a new purchase that travels from the add-purchase form through
// the product picker to the purchase checkout.
#include "json.h"
#include "models/product_item_model.h"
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
