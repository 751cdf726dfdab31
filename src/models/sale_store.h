#pragma once
// The sale tables read and written as typed records: a SaleRecord with its
// lines and payment lines goes into "sell", "sell_lines" and "sell_payments"
// and comes back out without a column map between. Every value is bound.
// The figures go in as the exact decimal text the tables keep ("36.3",
// "0.005"; the invoice and pending amounts at the currency precision,
// "36.30"), a NULL column is an empty optional, and a file written by an
// earlier client (a figure stored as a number, an id as text) reads the
// same as it always did.
#include "models/db_result.h"
#include "models/sale_record.h"
#include <QList>
#include <optional>

class SaleStore {
public:
    // The sale sellId with its lines (in line order) and every payment line
    // (by id); nullopt in the result when there is no such sale.
    static DbResult<std::optional<SaleRecord>> load(qint64 sellId);
    // The `sell` row alone (lines and payments left empty).
    static DbResult<std::optional<SaleRecord>> row(qint64 sellId);
    // Sale rows (lines and payments left empty): the sales newest first
    // without quotations, every sale newest first, or the unsynced sales
    // oldest first.
    enum class Rows { Sales, All, Unsynced };
    static DbResult<QList<SaleRecord>> rows(Rows which);
    // Every payment line of the sale, by id.
    static DbResult<QList<SalePaymentRecord>> payments(qint64 sellId);
    // How many sales wait for their upload (is_synced 0).
    static DbResult<int> unsyncedCount();

    // A new sale's row (is_synced 0, the columns SaleRecord::made names and
    // the options); the new local id.
    static DbResult<qint64> insert(const SaleRecord &sale);
    // Rewrites an edited sale's row with the record (is_synced 0; never its
    // number, server id or receipt address); the number of rows changed.
    static DbResult<int> update(qint64 sellId, const SaleRecord &sale);
    static DbResult<int> setInvoiceNo(qint64 sellId, const QString &invoiceNo);

    // The lines of a cart (SellDatabase::getInCompleteLines, read as typed
    // lines): the open lines of the new sale's cart when sellId is none, else
    // every line of that sale, in line order, with the stock at the branch
    // locationId. A line whose variation left the catalogue is missing.
    static DbResult<QList<SaleCartLine>> cartLines(qint64 locationId, std::optional<qint64> sellId);
    // Writes the change's values to the line lineId (of that sale when
    // sellId is set); the number of rows changed. A price or discount goes
    // in as the cart page has always written it, with its point ("12.0").
    static DbResult<int> changeLine(qint64 lineId, const SaleLineChange &change,
                                    std::optional<qint64> sellId = std::nullopt);
    // A line into a cart or a sale: sellId none is the new sale's cart.
    static DbResult<qint64> insertLine(const SaleLineRecord &line, std::optional<qint64> sellId, int isCompleted);
    // A payment line of the sale (method, amount, note, account_id).
    static DbResult<qint64> insertPayment(const SalePaymentRecord &payment, qint64 sellId);
    // Rewrites the payment line payment.id of that sale with its method,
    // amount, note and account; the number of rows changed (0: the sale has
    // no such line).
    static DbResult<int> updatePayment(const SalePaymentRecord &payment, qint64 sellId);
};
