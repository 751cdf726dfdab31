#pragma once
// A stored sale as typed values: its `sell` row, its lines and its payment
// lines, read from the sale tables in one go and turned back into JSON only
// where a request body is made. Figures are exact (Money, Decimal); a NULL
// column is an empty optional, so a body built from the record holds null
// where the row held NULL.
#include "json.h"
#include "money.h"
#include "models/db_result.h"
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

    // The sale sellId with its lines and payment lines, in three reads;
    // nullopt in the result when there is no such sale.
    static DbResult<std::optional<SaleRecord>> load(qint64 sellId);
    // A `sell` row as read from the table (lines and payments left empty).
    static SaleRecord fromRow(const Json &row);

    bool quotation() const { return isQuotation == std::optional<qint64>(1); }
    bool unsynced() const { return isSynced == std::optional<qint64>(0); }
    // The payment lines that are not the change given back, by id.
    QList<SalePaymentRecord> paidLines() const;
    // What keeps the sale from being whole, or empty: it needs a line, and
    // one that records money paid (pending below the invoice amount) needs a
    // payment line.
    QString damage() const;
    // The total the server works out from the lines (see SaleTotals), with
    // the shipping: exact, before any rounding to the currency.
    Money serverTotal(const Json &taxes) const;
};
