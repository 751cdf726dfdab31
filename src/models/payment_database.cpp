/*
 * Builds the SQL for sell_payments and passes it to saledb's select, insert, update and change
 * helpers, binding ids by position. columns() is the column list shared by store and
 * updateEditedPaymentLine.
 */
#include "payment_database.h"

const QStringList &PaymentDatabase::columns() {
    static const QStringList c{"id", "sell_id", "payment_id", "method", "amount", "note", "account_id", "is_return"};
    return c;
}

DbResult<Json> PaymentDatabase::get(qint64 sellId, bool allColumns) {
    const QString cols = allColumns ? "id, payment_id, amount, method, note, is_return, account_id"
                                    : "amount, method, note, account_id";
    // is_return sorts the payment lines (0) before the return lines (1), and id keeps each group
    // in insertion order.
    return saledb::select("SELECT " + cols + " FROM sell_payments WHERE sell_id = ? ORDER BY is_return, id",
                          {sellId});
}

DbResult<Json> PaymentDatabase::getPaymentLineByReturnValue(qint64 sellId, int isReturn) {
    // Named columns keep the table order also in files whose account_id was
    // added by an upgrade (and so sits last).
    return saledb::select("SELECT id, sell_id, payment_id, method, amount, note, account_id, is_return "
                          "FROM sell_payments WHERE sell_id = ? AND is_return = ? ORDER BY id",
                          {sellId, isReturn});
}

DbResult<qint64> PaymentDatabase::store(const Json &line) {
    return saledb::insert("sell_payments", columns(), line);
}

DbResult<int> PaymentDatabase::remove(qint64 sellId) {
    return saledb::change("DELETE FROM sell_payments WHERE sell_id = ?", {sellId});
}

DbResult<int> PaymentDatabase::updateEditedPaymentLine(qint64 paymentLineId, const Json &line) {
    return saledb::update("sell_payments", columns(), line, "id = ?", {paymentLineId});
}

DbResult<bool> PaymentDatabase::deletePaymentLineByIds(const QList<qint64> &ids) {
    // An empty list returns success without running any statement, because "IN ()" would not be
    // valid SQL.
    if (ids.isEmpty()) return DbResult<bool>::success(true);
    QStringList marks;
    QVariantList binds;
    // One placeholder per id: three ids give "id IN (?, ?, ?)", bound in list order.
    for (qint64 id : ids) {
        marks << "?";
        binds << id;
    }
    auto r = saledb::change("DELETE FROM sell_payments WHERE id IN (" + marks.join(", ") + ")", binds);
    // A failed change keeps its error under the bool type; on success the count of deleted rows is
    // dropped.
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}
