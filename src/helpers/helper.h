#pragma once
#include "helpers/receipt_printer.h"
#include "json.h"
#include "money.h"
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class CronJob;

// The shared toolbox of the screens: the online test, the permission check,
// the business display record, amount and quantity formatting with the
// business precisions, per-unit discount/tax/total of a sale line, branch
// names and the route-argument map of the stored-cart screens. Everything is
// static; `Helper()` objects may be made where that reads better.
//
// Operations whose input may not be a number return nullopt for it instead of
// a result; they never throw.
class Helper {
public:
    // The business precisions: decimal places of amounts and quantities, 2
    // until the main layout or the dashboard sets them from the business.
    // The currency precision is the one of every Money (Money::precision()).
    static inline int &currencyPrecisionSetting = Money::businessPrecision;
    static inline int quantityPrecisionSetting = 2;

    // True when a mobile, Wi-Fi or Ethernet connection is up (no request made).
    static bool checkConnectivity();

    // Administrators hold every permission; other users the names of their
    // stored list, every name when the list starts with "all".
    static bool getPermission(const QString &name);

    // {"symbol", "name", "logo", "currencyPrecision", "quantityPrecision",
    //  "taxLabel", "taxNumber"} of the stored business, with the fallbacks
    // "", "", the default business image, the two precision settings, "", "".
    static Json getFormattedBusinessDetails();

    // en_US number text: "," between thousands, "." before exactly
    // currencyPrecisionSetting decimals, halves rounded away from zero.
    static QString formatCurrency(double value);
    // An amount at the business precision (rounded halves away from zero).
    static QString formatCurrency(const Money &value);
    // The same for a number or a text spelling one; nullopt for anything else.
    static std::optional<QString> formatCurrency(const QString &value);
    static std::optional<QString> formatCurrency(const Json &value);
    // How the business writes an amount: its currency's symbol, before the
    // figures or after them (the business record's
    // "currency_symbol_placement": "after"; anything else is before).
    struct CurrencyForm {
        QString symbol;
        bool symbolAfter = false;
    };
    // The form of the stored business, read again once the settings store
    // or the signed-in user changed.
    static CurrencyForm currencyForm();
    // The one form of an amount on every screen: formatCurrency's figures
    // (grouped, at the business precision) with the business's symbol on
    // its side, one blank between: "Kč 1,321.10" or "1,321.10 Kč"; the
    // figures alone when the business has no symbol.
    static QString formatAmount(const Money &value);
    static QString formatAmount(const Money &value, const CurrencyForm &form);
    // The same for an amount as the server writes it (a number or a text
    // spelling one, "1321.1043"): rounded to the business precision; nullopt
    // for anything else.
    static std::optional<QString> formatAmount(const Json &value);
    // Figures with the symbol on the business's side (figures already
    // formatted, or a placeholder such as "-").
    static QString withSymbol(const QString &figures, const CurrencyForm &form);
    static QString withSymbol(const QString &figures) { return withSymbol(figures, currencyForm()); }
    // A count (sales, items): a whole number, grouped ("3", "1,204").
    static QString formatCount(qint64 count);

    // As formatCurrency with quantityPrecisionSetting decimals; "-" stays "-".
    static QString formatQuantity(double value);
    static QString formatQuantity(const Decimal &value);
    static std::optional<QString> formatQuantity(const QString &value);
    static std::optional<QString> formatQuantity(const Json &value);

    // The number that the text spells (decimal, optional sign and exponent,
    // blanks around allowed); 0 when it spells none.
    static double validateInput(const QString &text);

    // The per-unit total after discount ("fixed" amount, else percent) and the
    // stored tax rate of that id, as text with two decimals. Arguments may be
    // numbers or texts spelling numbers; nullopt when the price, the discount
    // or the matching tax amount is not a number.
    static std::optional<QString> calculateTotal(const Json &discountAmount, const Json &discountType,
                                                 const Json &taxRateId, const Json &unitPrice);
    // {"discountAmount", "taxAmount"} of one unit, unrounded; nullopt as above.
    static std::optional<Json> calculateTaxAndDiscount(const Json &discountAmount, const Json &discountType,
                                                       const Json &taxRateId, const Json &unitPrice);

    // The "name" of the stored branch with that id (an integer or its text);
    // the last match wins; nullopt when none matches or the id is no integer.
    static std::optional<QString> getLocationNameById(const Json &id);

    // The optional values of a SaleArguments map; fields left out stay null.
    struct ArgumentValues {
        Json customerId;
        Json discountAmount;
        Json discountType;
        Json invoiceAmount;
        Json isQuotation;
        Json sellId;
        Json taxId;
    };
    // {"sellId", "locationId", "taxId", "discountType", "discountAmount",
    //  "invoiceAmount", "customerId", "is_quotation"}, every key present.
    // Example: Helper::argument(4, {.sellId = 12}).
    static Json argument(const Json &locationId, const ArgumentValues &values = {});

    // The receipt in the system print dialog: the given document, or else the
    // receipt built from the local sale with the order tax of that id (with
    // a document given the local sale is not read). Completes when the dialog
    // is closed. The print job is named "Receipt-" + the invoice number: the
    // given one, else the number in the document's title or the sale's own.
    static QCoro::Task<ReceiptOutcome> printDocument(qint64 sellId, const Json &taxId,
                                                     const std::optional<QString> &invoice = std::nullopt,
                                                     const QString &invoiceNo = {});
    // The same document as an A4 PDF (margins 0) named after the invoice
    // number, handed to the share dialog; completes when that closes.
    static QCoro::Task<ReceiptOutcome> savePdf(qint64 sellId, const Json &taxId,
                                               const std::optional<QString> &invoice = std::nullopt,
                                               const QString &invoiceNo = {});

    // Starts one more periodic call-log check (every jobIntervalMinutes of
    // Config, on the clock minutes divisible by it). Never cancelled: the job
    // lives until the process ends. The clock is for tests.
    static CronJob *jobScheduler(std::function<QDateTime()> clock = {});

    // The call-log sync check: with the phone permission and a connection,
    // the window starts at most one day back, at the last recorded call-log
    // sync. Nothing is sent or stored. nullopt when the check ended early.
    struct CallLogWindow {
        int minutes = 0;
        QDateTime start;
    };
    static std::optional<CallLogWindow> syncCallLogs();
    // Whole minutes of the window for the stored last-sync text (or none) at
    // that time, at most 1440; nullopt when the text is not a date-time.
    static std::optional<int> callLogWindowMinutes(const std::optional<QString> &lastSync, const QDateTime &now);
};
