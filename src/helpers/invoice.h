#pragma once
#include "json.h"
#include "models/db_result.h"
#include "models/sale_totals.h"
#include "money.h"
#include <QList>
#include <QString>

class AppLocalizations;

// A sale's receipt as texts, before any markup: what the HTML receipt and the
// receipt printer's roll both show. Every text is plain (not escaped), with
// amounts already formatted ("€ 1,234.50").
struct ReceiptTicket {
    QString languageCode;
    bool rightToLeft = false;
    QString invoiceNo;
    QString businessName;
    QString place;      // the branch's address parts, each followed by ",", separated by blanks
    QString taxLabel;   // "VAT : " or ""
    QString taxNumber;
    QString invoiceNoLabel, dateLabel, customerLabel;
    QString date;       // the full date-time text
    QString customerName, customerAddress, customerMobile;
    QString headers[4];  // products, quantity, unit price, sub total
    struct Line {
        QString name;      // "name, sub_sku"
        QString quantity;  // formatted
        QString unit;      // the unit after its discount and with its tax, formatted
        QString amount;    // the line amount, formatted
    };
    QList<Line> lines;
    // A row under the lines: its label and its amount as shown.
    struct Row {
        enum class Kind { SubTotal, Shipping, OrderDiscount, LineDiscount, OrderTax, LineTax, Total, Payment, Paid, Due };
        Kind kind;
        QString label;   // the translated label ("Sub Total", "cash (+) (16/12/2026) ")
        QString note;    // the order discount's own label ("€ 5.0", "10.0 %"); the order tax's name
        QString sign;    // "(-) " or "(+) " before the amount, or ""
        QString amount;  // "€ 30.00"
        // The row's left text as the receipt shows it ("Sub Total:", "Discount (€ 5.0) :").
        QString shownLabel() const;
    };
    QList<Row> rows;
};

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
    // The receipt's texts (what generateInvoice lays out as HTML).
    DbResult<ReceiptTicket> generateTicket(qint64 sellId, const Json &taxId, const AppLocalizations &context);
    DbResult<ReceiptTicket> generateTicket(qint64 sellId, const Json &taxId);
    // The HTML receipt of the ticket.
    static QString invoiceHtml(const ReceiptTicket &ticket);

    // The product table rows (header row first). Sets subTotal anew and adds
    // to lineDiscount and lineTax.
    DbResult<QString> generateProductDetails(qint64 sellId, const AppLocalizations &context);
    // The same as the ticket's lines (sets subTotal anew, adds to the line sums).
    DbResult<QList<ReceiptTicket::Line>> productLines(qint64 sellId);
    static QString productRowsHtml(const ReceiptTicket &ticket);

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
