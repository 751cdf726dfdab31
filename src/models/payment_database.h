#pragma once
#include "models/database.h"
#include "models/db_result.h"
#include <QList>
#include <QStringList>

// The access layer over "sell_payments", the payment lines of the sales.
// Return lines (is_return 1, the change given back) count negative in readers.
class PaymentDatabase {
public:
    DbProvider dbProvider;

    static const QStringList &columns();

    // The payment lines of a sale, non-return lines first: amount, method,
    // note, account_id; with allColumns: id, payment_id, amount, method, note,
    // is_return, account_id.
    DbResult<Json> get(qint64 sellId, bool allColumns = false);
    // The lines of a sale with that is_return value (0 or 1), every column in
    // table order: id, sell_id, payment_id, method, amount, note, account_id, is_return.
    DbResult<Json> getPaymentLineByReturnValue(qint64 sellId, int isReturn);
    DbResult<qint64> store(const Json &line);
    // Deletes every payment line of a sale ("delete" of the payment table).
    DbResult<int> remove(qint64 sellId);
    DbResult<int> updateEditedPaymentLine(qint64 paymentLineId, const Json &line);
    // Deletes the lines with these ids; an empty list deletes nothing.
    DbResult<bool> deletePaymentLineByIds(const QList<qint64> &ids);
};
