/*
 * Keeps a row for each sale whose receipt was not printed, holding its tax id as JSON text, a
 * reason and the local time it was kept. forget removes that row, isKept checks for it, and all
 * lists the rows oldest first.
 */
#include "models/unprinted_receipts.h"
#include "models/system.h"
#include <QDateTime>

DbResult<bool> UnprintedReceipts::keep(qint64 sellId, const Json &taxId, const QString &reason) {
    const auto r = saledb::change(QStringLiteral("INSERT OR REPLACE INTO unprinted_receipts (sell_id, tax_id, reason, kept_at) "
                                                 "VALUES (?, ?, ?, ?)"),
                                  {sellId, qs(taxId.dump()), reason, System::dateTimeText(QDateTime::currentDateTime())});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(*r > 0);
}

DbResult<bool> UnprintedReceipts::forget(qint64 sellId) {
    const auto r = saledb::change(QStringLiteral("DELETE FROM unprinted_receipts WHERE sell_id = ?"), {sellId});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(*r > 0);
}

DbResult<bool> UnprintedReceipts::isKept(qint64 sellId) {
    const auto r = saledb::select(QStringLiteral("SELECT sell_id FROM unprinted_receipts WHERE sell_id = ?"), {sellId});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(r->is_array() && !r->empty());
}

DbResult<QList<UnprintedReceipt>> UnprintedReceipts::all() {
    const auto r = saledb::select(QStringLiteral("SELECT sell_id, tax_id, reason, kept_at FROM unprinted_receipts ORDER BY kept_at, sell_id"));
    if (!r) return r.as<QList<UnprintedReceipt>>();
    QList<UnprintedReceipt> out;
    for (const Json &row : *r) {
        // Unparseable tax_id text becomes null instead of throwing.
        Json tax = Json::parse(jsonText(row, "tax_id").toStdString(), nullptr, false);
        if (tax.is_discarded()) tax = nullptr;
        // A missing sell_id reads as 0.
        out.append({jsonInt(row, "sell_id").value_or(0), tax, jsonText(row, "reason"), jsonText(row, "kept_at")});
    }
    return DbResult<QList<UnprintedReceipt>>::success(out);
}
