#pragma once
#include "json.h"
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// What became of a receipt.
struct ReceiptOutcome {
    enum class Source { None, ServerPage, LocalSale, Given };
    Source source = Source::None;  // where the printed document came from
    bool completed = false;        // printed, or the PDF taken by the user
    QString error;                 // why no document could be made (for the log); empty when one was
    // The translation key a screen shows for the error ("check_connectivity",
    // "something_went_wrong"); empty when there is nothing to show.
    QString errorKey;
    QString html;                  // the document handed to the printer

    bool ok() const { return error.isEmpty(); }
};

enum class ReceiptAction {
    Print,     // the system print dialog
    SharePdf,  // an A4 PDF handed to the share dialog
};

// The one receipt printing service of the counter screens (POS, checkout,
// quotations) and the sales list. A sale's receipt is the back end's receipt
// page at its invoice_url when it has one and the machine is online, else
// the receipt built from the local sale (InvoiceFormatter). The page is
// fetched with a plain GET that carries no bearer header; a page that cannot
// be fetched (no answer, a status other than 200, an empty page, a reply that
// declares another type than a page, such as JSON, a page that does not
// name the sale) falls back to the local receipt. An invoice_url of "" counts as none.
class ReceiptPrinter {
public:
    // The receipt of a local sale with the order tax of that id. The
    // checkout's "Mobile" layout passes useServerPage false: always local.
    // With a receipt printer set up ([printer] of the settings file), Print
    // sends the local receipt to it instead of the print dialog, and
    // openDrawerIfCash (a sale just made) opens the cash drawer after it
    // when the sale was paid in cash; a receipt it could not print has
    // errorKey "receipt_not_printed" and is kept for a reprint.
    static QCoro::Task<ReceiptOutcome> printSale(qint64 sellId, const Json &taxId, ReceiptAction action,
                                                 bool useServerPage = true, bool openDrawerIfCash = false);

    // The back end's receipt of a sale that has no local row (the sales
    // list's server tab). Offline: errorKey "check_connectivity"; a page that
    // cannot be fetched: errorKey "something_went_wrong". Nothing is printed then.
    static QCoro::Task<ReceiptOutcome> printServerSale(const QString &invoiceUrl, const QString &invoiceNo,
                                                       ReceiptAction action);

    // Hands a ready document to the print or share dialog. The PDF is named
    // after the invoice number; the print job is "Receipt-" + the number.
    static QCoro::Task<bool> deliver(const QString &html, const QString &invoiceNo, ReceiptAction action);

    // The receipt page at the address: its text on status 200, else why not.
    // Only http and https addresses are fetched. With the sale's invoice
    // number given, a page that does not hold it (an error page sent with
    // status 200) is no receipt either.
    struct Page {
        std::optional<QString> html;
        QString error;
    };
    static QCoro::Task<Page> fetchReceiptPage(const QString &invoiceUrl, const QString &invoiceNo = {});

    // The page's text: decoded by the charset the reply declares, else by the
    // page's byte order mark or <meta> charset, else as UTF-8.
    static QString decodeReceiptPage(const QByteArray &contentType, const QByteArray &body);
};
