#pragma once
#include "json.h"
#include "models/db_result.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <optional>

// What an upload of sales did, sale by sale (local sale ids).
struct SellUploadReport {
    struct Failure {
        qint64 sellId = 0;
        QString error;  // the reply's error text, for the log or a detail line
    };
    QList<qint64> uploaded;       // created or updated on the server, now synced
    QList<qint64> alreadySynced;  // is_synced was not 0: nothing sent
    QList<qint64> inProgress;     // another upload of the same sale was under way: skipped
    QList<Failure> failed;        // the request failed; the sale stays unsynced
    QString databaseError;        // a database failure that ended the run

    // No sale failed and the database answered; callers show "sync_failed" otherwise.
    bool ok() const { return failed.isEmpty() && databaseError.isEmpty(); }
    QList<qint64> failedIds() const;
};

// The sale model: builds the rows of a sale record and of the stored cart,
// writes payment lines and uploads sales. Stateless; make one where needed.
class Sell {
public:
    // The named arguments of createSell; nulls are written as NULL.
    struct SellOptions {
        Json changeReturn = nullptr;
        Json saleNote = nullptr;
        std::optional<qint64> sellId;  // an edited sale: selects the edit form of the map
        Json shippingCharges = nullptr;
        Json shippingDetails = nullptr;
        Json staffNote = nullptr;
    };

    // The column map of a `sell` row. A new sale (no sellId) has 17 keys:
    // transaction_date, invoice_no, contact_id, location_id, status,
    // tax_rate_id, discount_amount, discount_type, invoice_amount,
    // change_return, sale_note, staff_note, shipping_charges,
    // shipping_details, pending_amount, is_quotation, is_synced (0). An edit
    // has 16 keys (no invoice_no, so the stored number never changes), in the
    // order contact_id, transaction_date, location_id, status, tax_rate_id,
    // discount_amount, discount_type, invoice_amount, change_return,
    // sale_note, staff_note, shipping_charges, shipping_details,
    // pending_amount, is_quotation, is_synced. A missing or non-numeric
    // discount amount is 0.0. Nothing is written.
    Json createSell(const Json &contactId, const Json &discountAmount, const Json &discountType,
                    double invoiceAmount, const QString &invoiceNo, int isQuotation, qint64 locationId,
                    double pendingAmount, const QString &status, const Json &taxId,
                    const QString &transactionDate, const SellOptions &options) const;
    Json createSell(const Json &contactId, const Json &discountAmount, const Json &discountType,
                    double invoiceAmount, const QString &invoiceNo, int isQuotation, qint64 locationId,
                    double pendingAmount, const QString &status, const Json &taxId,
                    const QString &transactionDate) const {
        return createSell(contactId, discountAmount, discountType, invoiceAmount, invoiceNo, isQuotation,
                          locationId, pendingAmount, status, taxId, transactionDate, SellOptions{});
    }

    // Puts a cart product map into a cart as one line: the new sale's cart
    // when sellId is empty, else the lines of that sale. The price loses the
    // line tax; a tax id of 0 is stored as NULL; discount 0.0 "fixed", note "".
    // Nothing is written when that cart already has a line of the variation.
    // The POS screen passes its own quantity and completion marker.
    // Result: the new line id, or 0 when nothing was written.
    DbResult<qint64> addToCart(const Json &product, std::optional<qint64> sellId, double quantity = 1,
                               int isCompleted = 0);
    // The price without the tax of that id (price x 100 / (rate + 100)); the
    // price unchanged when the stored "tax" list has no such id.
    double getUnitPrice(const Json &taxId, double price);
    // One payment line per entry (method, amount, note, account_id), in list
    // order and in one transaction; the number written.
    DbResult<int> makePayment(const Json &payments, qint64 sellId);
    // The number of lines of the cart as text ("0" when empty).
    DbResult<QString> cartItemCount(std::optional<qint64> sellId);
    // Deletes every open cart line.
    DbResult<int> resetCart();

    // Uploads the sale sellId, or with syncAll every unsynced sale, one after
    // another: a sale without transaction_id is created (POST), one with it
    // updated (PUT), and the reply is folded back in (is_synced 1,
    // transaction_id, invoice_url, the server's payment lines). A sale whose
    // upload is already under way (a sync during a single upload) is skipped,
    // so it is never posted twice. A failed sale stays unsynced and is named
    // in the report; the others go on. A database failure ends the run.
    QCoro::Task<SellUploadReport> createApiSell(std::optional<qint64> sellId, bool syncAll = false);

    // currentUserId, "_" and the local date and time as year, month, day,
    // hour (0-23) and minute run together without leading zeros.
    static QString invoiceNumber(int userId, const QDateTime &localNow);

    // The request bodies of one stored sale (also used by the tests).
    struct UploadBodies {
        Json create;  // {"sells": [item]}
        Json update;
    };
    static DbResult<UploadBodies> uploadBodies(const Json &sell);
    // Body text as sent: compact JSON, member order kept.
    static QByteArray bodyText(const Json &body);
};
