#pragma once
// A sale as typed values: its `sell` row, its lines and its payment lines.
// The screens make one from what the cashier charged and hand it to the save
// (Sell::saveSale), which writes it through the sale store (SaleStore); the
// upload and the other readers load a stored one from the store in one go,
// and the upload turns it into a request body. Figures are exact (Money,
// Decimal); a NULL column is an empty optional, so a row or a body holds
// NULL or null where the record holds nothing.
#include "json.h"
#include "money.h"
#include <QList>
#include <QString>
#include <optional>

// One line of a sale (sell_lines). The price and the discount keep the
// stored price's decimals (SaleTotals::storedPriceDecimals).
struct SaleLineRecord {
    std::optional<qint64> productId;
    std::optional<qint64> variationId;
    std::optional<Decimal> quantity;
    std::optional<Money> unitPrice;  // without the line's tax
    std::optional<qint64> taxRateId;
    std::optional<Decimal> discountAmount;  // an amount or a percent, as discountType says
    std::optional<QString> discountType;
    std::optional<QString> note;

    // A cart product map (ProductModel::product) charged at that quantity,
    // as SaleDraftLine::charged charges it (`taxes`: the stored "tax" list,
    // read once by the caller).
    static SaleLineRecord charged(const Json &product, const Decimal &quantity, const Json &taxes);
};

// A line of a stored cart as the cart page and the checkout read it
// (SaleStore::cartLines): the stored line with its row id, whether it is an
// open line (added to the cart, is_completed 0) or a completed one (a line
// of a stored sale), the variation's display name and the stock left at the
// branch (9999 for a product that does not track its stock).
struct SaleCartLine : SaleLineRecord {
    qint64 id = 0;
    bool open = false;
    QString name;
    double stockAvailable = 0;
};

// A change the cashier makes to a stored line on the cart page: the values
// it holds replace the line's, the others stay.
struct SaleLineChange {
    std::optional<Decimal> quantity{};
    std::optional<Money> unitPrice{};  // at the stored price's decimals
    std::optional<Decimal> discountAmount{};
    std::optional<QString> discountType{};
    std::optional<std::optional<qint64>> taxRateId{};  // set to none: no tax

    bool isEmpty() const { return !quantity && !unitPrice && !discountAmount && !discountType && !taxRateId; }
    // `later` made after this one: its values win.
    void merge(const SaleLineChange &later);
    void applyTo(SaleLineRecord &line) const;
};

// A line of the sale being made at the counter (the POS cart): the tapped
// tile's product, read once from its cart product map (ProductModel::product),
// and the quantity charged.
struct SaleDraftLine {
    std::optional<qint64> productId;
    std::optional<qint64> variationId;
    std::optional<qint64> taxRateId;
    std::optional<Money> unitPrice;  // as the tile priced it, at the stored price's decimals
    QString displayName;
    std::optional<qint64> enableStock;  // 0: the stock is not tracked
    double stockAvailable = 0;          // as last read with the tile
    Decimal quantity = Decimal::of(1);

    static SaleDraftLine of(const Json &product);
    // The stock the quantity may rise to; none for a product that does not
    // track its stock.
    std::optional<double> stockLimit() const;
    // unit price x quantity, at the currency precision (SaleTotals::lineAmount)
    Money amount() const;
    // The line as charged: the price loses the line tax by the rate in
    // `taxes` (the stored "tax" list) and stays as it is when the list has
    // no such tax; a tax id of 0 is no tax; no discount ("fixed" 0), note "".
    SaleLineRecord charged(const Json &taxes) const;
    bool operator==(const SaleDraftLine &) const = default;
};

// One payment line (sell_payments); the amount at the server's 4 decimals
// (SaleTotals::unitPriceDecimals).
struct SalePaymentRecord {
    qint64 id = 0;
    std::optional<qint64> sellId;
    std::optional<qint64> paymentId;  // the server's id of the line
    std::optional<QString> method;
    std::optional<Money> amount;
    std::optional<QString> note;
    std::optional<qint64> accountId;
    std::optional<qint64> isReturn;  // 1: the change given back
    bool isChangeReturn() const { return isReturn == std::optional<qint64>(1); }

    // A payment entry as a screen makes it (no stored line).
    static SalePaymentRecord of(const QString &method, const Money &amount, const QString &note = QString(),
                                std::optional<qint64> accountId = std::nullopt);
    bool operator==(const SalePaymentRecord &) const = default;
};

// The values of a sale road's route arguments (the SaleArguments map the
// cart page hands to the customer step and the checkout), read from the map
// once: the stored sale ("sellId"), the branch, the customer, the order tax
// and discount, and the amount the cart worked out.
struct SaleRouteArguments {
    std::optional<qint64> sellId;
    std::optional<qint64> locationId;
    std::optional<qint64> customerId;
    std::optional<qint64> taxId;
    std::optional<Decimal> discountAmount;
    std::optional<QString> discountType;
    Money invoiceAmount;

    static SaleRouteArguments of(const Json &arguments);
    bool operator==(const SaleRouteArguments &) const = default;
};

struct SaleRecord {
    qint64 id = 0;
    std::optional<QString> transactionDate;
    std::optional<QString> invoiceNo;
    std::optional<qint64> contactId;
    std::optional<qint64> locationId;
    std::optional<QString> status;
    std::optional<qint64> taxRateId;
    std::optional<Decimal> discountAmount;
    std::optional<QString> discountType;
    std::optional<QString> saleNote;
    std::optional<QString> staffNote;
    std::optional<QString> shippingDetails;
    std::optional<qint64> isQuotation;
    std::optional<Money> shippingCharges;  // at the server's 4 decimals
    std::optional<Money> invoiceAmount;    // at the currency precision
    std::optional<Money> changeReturn;     // at the server's 4 decimals
    std::optional<Money> pendingAmount;    // at the currency precision
    std::optional<qint64> isSynced;
    std::optional<qint64> transactionId;
    std::optional<QString> invoiceUrl;
    QList<SaleLineRecord> lines;        // in line order
    QList<SalePaymentRecord> payments;  // every payment line, by id

    // A sale as the screens make it at the pay press (or the quotation save):
    // the named columns set, the options (notes, shipping, change) empty.
    // The invoice and pending amounts are kept at the currency precision.
    static SaleRecord made(std::optional<qint64> contactId, const Decimal &discountAmount,
                           std::optional<QString> discountType, const Money &invoiceAmount, const QString &invoiceNo,
                           int isQuotation, qint64 locationId, const Money &pendingAmount, const QString &status,
                           std::optional<qint64> taxRateId, const QString &transactionDate);
    bool quotation() const { return isQuotation == std::optional<qint64>(1); }
    bool unsynced() const { return isSynced == std::optional<qint64>(0); }
    // The payment lines that are not the change given back, by id.
    QList<SalePaymentRecord> paidLines() const;
    // The change given back: the return lines, or the sale's change before
    // the server made one.
    Money changeGiven() const;
    // What the sale's payment lines kept: each line less its share of the
    // change given back (the return lines the server made, or the sale's
    // change_return before it made one), taken from the cash lines first,
    // the latest first, then from the others. A line that keeps nothing (a
    // line of 0, or one the change used up) is left out. `folded` gets the
    // ids of the stored lines that no longer stand on their own: the return
    // lines and the lines left out.
    QList<SalePaymentRecord> keptLines(QList<qint64> *folded = nullptr) const;
    // What keeps the sale from being whole, or empty: it needs a line, and
    // one that records money paid (pending below the invoice amount) needs a
    // payment line.
    QString damage() const;
    // The total the till works out from the lines by its rule (SaleTotals),
    // with the shipping, at the currency precision: what a server that
    // rounds where it shows gets too, and what any other rule gets within
    // rounding (roundingParts).
    Money serverTotal(const Json &taxes) const;
    // The figures of the sale rounding may move between two rules: its
    // lines, and its order discount, order tax and shipping where it has
    // them (SaleTotals::roundingParts).
    int roundingParts(const Json &taxes) const;
    // No rounding rule of any server can change the sale's total: no tax on
    // a line or the order, no percentage discount, and every line's amount,
    // the order discount and the shipping whole at the currency precision.
    // Such a sale's total is the till's wherever it is worked out.
    bool roundingFree(const Json &taxes) const;
};
