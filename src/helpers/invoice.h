#pragma once
#include "json.h"
#include "models/db_result.h"
#include "models/sale_totals.h"
#include "money.h"
#include <QString>

class AppLocalizations;

// Builds the HTML receipt of a sale from the local tables alone: the sale row,
// its lines joined to the catalogue, its payment lines, the business display
// record, the sale's branch and the customer's contact row. Labels are texts
// of the given translation table; amounts carry the business currency symbol
// and precision. Every inserted text is HTML-escaped.
//
// Its figures are the cart's (SaleTotals): a line's unit after its discount
// and with its tax, the line amount rounded to the currency precision, the
// order discount and tax rounded the same way; so the receipt shows what the
// cart, the checkout and the stored sale hold.
//
// One object serves one receipt; generateInvoice starts from the initial
// values of the five fields below.
class InvoiceFormatter {
public:
    // Sum of the line amounts (unit x quantity, each rounded).
    Money subTotal;
    // Name of the order tax; "taxRates" while no order tax was found.
    QString taxName = QStringLiteral("taxRates");
    // Line discounts and line taxes of all lines: per line the unit's
    // discount or tax times the quantity, rounded.
    Money lineDiscount;
    Money lineTax;
    // Order tax rate in percent.
    Decimal taxRate;

    // The receipt of the local sale with the order tax of that id. Fails (with
    // the reason) when the sale has no row, the database refuses or a stored
    // amount or date cannot be read.
    DbResult<QString> generateInvoice(qint64 sellId, const Json &taxId, const AppLocalizations &context);
    // The same in the current language.
    DbResult<QString> generateInvoice(qint64 sellId, const Json &taxId);

    // The product table rows (header row first). Sets subTotal anew and adds
    // to lineDiscount and lineTax.
    DbResult<QString> generateProductDetails(qint64 sellId, const AppLocalizations &context);

    // The order figures of subTotal with that discount and the order tax;
    // nullopt for a discount type other than "fixed" and "percentage".
    std::optional<SaleTotals::Order> orderTotals(const QString &discountType, const Decimal &discountAmount) const;
    // The same as texts: {"taxAmount" (formatted order tax), "totalAmount"
    // (the total, plain, at the currency precision), "discountAmount" (the
    // discount as a number), "discountType" (the discount's label)}; an empty
    // map for a discount type other than "fixed" and "percentage".
    Json getTotalAmount(const QString &discountType, const QString &symbol, const Decimal &discountAmount) const;

    // Takes the order tax's name and rate from the stored "tax" entry of that
    // id (the last match); nothing changes when no entry has the id. False
    // when the entry's amount is not a number.
    bool setTax(const Json &taxId);

    // A number in its shortest form that reads back as the same value, a
    // whole number with ".0" (5 -> "5.0", 2.5 -> "2.5").
    static QString numberText(double value);

    // The receipt's two date texts of a stored transaction date: the full
    // "yyyy-MM-dd HH:mm:ss.zzz" (three more digits when microseconds are
    // stored) and "dd/MM/yyyy"; nullopt when the text is not a date.
    struct DateTexts {
        QString full;
        QString day;
    };
    static std::optional<DateTexts> dateTexts(const QString &stored);
};
