/*
 * Keeps sales, their cart lines, payments and the records of sends to the server in a local SQL
 * database, through saledb's select, change, insert and update helpers. Open lines with no sale id
 * form the cart of a new sale, and lines carrying a sale id form that sale's cart; cartCondition
 * builds this filter and its binds for several queries. Writes that span several tables go through
 * inTransaction. A create is recorded in sell_create_pending and as a POST row of
 * sell_send_pending before it is sent; those rows are later cleared, marked cut, slow or held, or
 * moved into sell_delete_pending when the sale is deleted. storeSell, updateSells, deleteSell,
 * deleteKeepingServerCheck and forgetServerCopy mark the Sales list as changed before writing.
 */
#include "sell_database.h"
#include "models/list_changes.h"
#include "models/send_clock.h"
#include "models/system.h"
#include <QDateTime>

using saledb::change;
using saledb::select;

namespace {
// An absent id becomes a typed NULL. Bound to "sell_id = ?", it matches no row, because NULL =
// NULL is not true in SQL.
QVariant idValue(std::optional<qint64> id) {
    return id ? QVariant(*id) : QVariant(QMetaType(QMetaType::LongLong));
}

// The cart of a new sale (open lines of no sale) or of one sale (all its lines).
QString cartCondition(const QString &alias, std::optional<qint64> sellId, QVariantList &binds) {
    // For a saved sale only sell_id is tested, so both open and completed lines belong to its
    // cart.
    if (sellId) {
        binds << *sellId;
        return alias + "sell_id = ?";
    }
    // Only is_completed takes a bind; the NULL test takes none. Example: with no sellId the result
    // is "is_completed = ? AND sell_id IS NULL" and binds gains [0], appended after whatever the
    // caller already put there.
    binds << 0;
    return alias + "is_completed = ? AND " + alias + "sell_id IS NULL";
}

// Runs the statements in one transaction; the first failure undoes them all.
DbResult<bool> inTransaction(const QList<QPair<QString, QVariantList>> &statements) {
    // The statements are run through change() after the transaction has begun. The ordering in the
    // caller's list is the order of execution.
    QString error;
    auto db = saledb::connection(&error);
    if (!db) return DbResult<bool>::failure(error);
    saledb::Transaction tx(*db);
    if (!tx.begun()) return DbResult<bool>::failure(tx.error());
    for (const auto &[sql, binds] : statements) {
        auto r = change(sql, binds);
        // Returning here leaves tx uncommitted, and the statements after the failing one are not
        // run. r.as<bool>() carries the failing statement's error out.
        if (!r) return r.as<bool>();
    }
    if (!tx.commit()) return DbResult<bool>::failure(tx.error());
    return DbResult<bool>::success(true);
}
}  // namespace

// The sell table's columns, passed to saledb::insert and update. The list is built once and shared
// by reference.
const QStringList &SellDatabase::sellColumns() {
    static const QStringList c{"id", "transaction_date", "invoice_no", "contact_id", "location_id", "status",
                               "tax_rate_id", "discount_amount", "discount_type", "sale_note", "staff_note",
                               "shipping_details", "is_quotation", "shipping_charges", "invoice_amount",
                               "change_return", "pending_amount", "is_synced", "transaction_id", "invoice_url"};
    return c;
}

// The sell_lines columns, used the same way as sellColumns.
const QStringList &SellDatabase::lineColumns() {
    static const QStringList c{"id", "sell_id", "product_id", "variation_id", "quantity", "unit_price",
                               "tax_rate_id", "discount_amount", "discount_type", "note", "is_completed"};
    return c;
}

// With all false, quotations are left out. Either way the newest id comes first.
DbResult<Json> SellDatabase::getSells(bool all) {
    if (all) return select("SELECT * FROM sell ORDER BY id DESC");
    return select("SELECT * FROM sell WHERE is_quotation = ? ORDER BY id DESC", {0});
}

DbResult<Json> SellDatabase::getSellBySellId(qint64 sellId) {
    return select("SELECT * FROM sell WHERE id = ?", {sellId});
}

// Oldest first by id. A row whose is_synced is NULL is not returned, since NULL = 0 is not true.
DbResult<Json> SellDatabase::getNotSyncedSells() {
    return select("SELECT * FROM sell WHERE is_synced = 0 ORDER BY id");
}

DbResult<qint64> SellDatabase::storeSell(const Json &sell) {
    ListChanges::mark(ListChanges::List::Sales);
    return saledb::insert("sell", sellColumns(), sell);
}

DbResult<int> SellDatabase::updateSells(qint64 sellId, const Json &sell) {
    ListChanges::mark(ListChanges::List::Sales);
    return saledb::update("sell", sellColumns(), sell, "id = ?", {sellId});
}

// Removes the sale and its rows in every sale table except sell_delete_pending, all at once.
DbResult<bool> SellDatabase::deleteSell(qint64 sellId) {
    ListChanges::mark(ListChanges::List::Sales);
    return inTransaction({{"DELETE FROM sell WHERE id = ?", {sellId}},
                          {"DELETE FROM sell_lines WHERE sell_id = ?", {sellId}},
                          {"DELETE FROM sell_payments WHERE sell_id = ?", {sellId}},
                          {"DELETE FROM sell_create_pending WHERE sell_id = ?", {sellId}},
                          {"DELETE FROM sell_send_pending WHERE sell_id = ?", {sellId}},
                          {"DELETE FROM sell_send_refused WHERE sell_id = ?", {sellId}}});
}

// The sell rows go first so that the later "NOT IN (SELECT id FROM sell)" checks see the final
// set. Unsynced sales stay, while is_synced NULL counts as synced. Lines and payments with NULL
// sell_id are removed as well, which empties the new-sale cart. Pending rows with NULL sell_id
// stay, since NOT IN yields NULL for them.
DbResult<bool> SellDatabase::deleteSellTables() {
    return inTransaction(
        // A synced sale whose invoice number is that of a create with an
        // unknown outcome stays: its server id tells the lookup that this
        // server sale is not the one whose create was lost.
        {{"DELETE FROM sell WHERE is_synced IS NOT 0 AND (invoice_no IS NULL OR invoice_no NOT IN "
          "(SELECT invoice_no FROM sell_create_pending WHERE invoice_no IS NOT NULL))", {}},
         {"DELETE FROM sell_lines WHERE sell_id IS NULL OR sell_id NOT IN (SELECT id FROM sell)", {}},
         {"DELETE FROM sell_payments WHERE sell_id IS NULL OR sell_id NOT IN (SELECT id FROM sell)", {}},
         {"DELETE FROM sell_create_pending WHERE sell_id NOT IN (SELECT id FROM sell)", {}},
         {"DELETE FROM sell_send_pending WHERE sell_id NOT IN (SELECT id FROM sell)", {}},
         {"DELETE FROM sell_send_refused WHERE sell_id NOT IN (SELECT id FROM sell)", {}}});
}

// Adds one cart line and returns the result of saledb::insert.
DbResult<qint64> SellDatabase::store(const Json &line) { return saledb::insert("sell_lines", lineColumns(), line); }

// Updates the single line with this id.
DbResult<int> SellDatabase::update(qint64 lineId, const Json &line) {
    return saledb::update("sell_lines", lineColumns(), line, "id = ?", {lineId});
}

// In the new-sale cart only open lines match. For a saved sale, lines of that variation and
// product go whether completed or not.
DbResult<int> SellDatabase::remove(qint64 variationId, qint64 productId, std::optional<qint64> sellId) {
    if (!sellId)
        return change("DELETE FROM sell_lines WHERE is_completed = ? AND sell_id IS NULL AND variation_id = ? "
                      "AND product_id = ?",
                      {0, variationId, productId});
    return change("DELETE FROM sell_lines WHERE sell_id = ? AND variation_id = ? AND product_id = ?",
                  {*sellId, variationId, productId});
}

// Looks up a cart's line by variation alone, not by product. The variation bind is appended after
// the cart binds to match the order of the placeholders.
DbResult<Json> SellDatabase::checkSellLine(qint64 variationId, std::optional<qint64> sellId) {
    QVariantList binds;
    const QString cond = cartCondition("", sellId, binds);
    binds << variationId;
    return select("SELECT * FROM sell_lines WHERE " + cond + " AND variation_id = ?", binds);
}

// Returns the sale's lines with only the fields listed, in insertion order by id.
DbResult<Json> SellDatabase::getSellLines(qint64 sellId) {
    return select("SELECT product_id, variation_id, quantity, unit_price, tax_rate_id, discount_amount, "
                  "discount_type, note FROM sell_lines WHERE sell_id = ? ORDER BY id",
                  {sellId});
}

// Applies the given columns to every open line of the new-sale cart at once, not to one line.
DbResult<int> SellDatabase::updateSellLine(const Json &columns) {
    return saledb::update("sell_lines", lineColumns(), columns, "is_completed = ? AND sell_id IS NULL", {0});
}

// Only open lines change, so lines already completed are left as they are and are not counted.
DbResult<int> SellDatabase::completeSellLines(qint64 sellId) {
    return change("UPDATE sell_lines SET is_completed = 1 WHERE sell_id = ? AND is_completed = ?", {sellId, 0});
}

// Completed lines of a saved sale survive. Only lines with is_completed 0 are removed.
DbResult<int> SellDatabase::deleteInComplete(std::optional<qint64> sellId) {
    if (sellId) return change("DELETE FROM sell_lines WHERE is_completed = ? AND sell_id = ?", {0, *sellId});
    return change("DELETE FROM sell_lines WHERE is_completed = ? AND sell_id IS NULL", {0});
}

DbResult<QString> SellDatabase::countSellLines(std::optional<qint64> sellId) {
    QVariantList binds;
    const QString cond = cartCondition("", sellId, binds);
    auto r = select("SELECT COUNT(*) AS counts FROM sell_lines WHERE " + cond, binds);
    if (!r) return r.as<QString>();
    const Json &rows = *r;
    // An empty result gives 0. Example: a cart with 3 matching lines yields the text "3".
    const qint64 n = rows.empty() ? 0 : rows[0].value("counts", qint64(0));
    return DbResult<QString>::success(QString::number(n));
}

// binds is replaced, not appended to. The SQL places its placeholders in this order:
// S2.location_id, the fallback download time, VLD.location_id, then the cart condition in the
// closing WHERE. The text and the bind order must change together.
QString SellDatabase::inCompleteLinesQuery(qint64 locationId, std::optional<qint64> sellId, QVariantList &binds) {
    // Unsynced sales, sales synced since the catalogue's stock was downloaded
    // and synced sales dated after it (text comparison) are not in the
    // server's stock figure yet.
    // Without a recorded download every sale of the location counts, so the
    // stock shown is never too high.
    const QString lastSync = System().getProductLastSync().value_or(QString(""));
    // When variations_stock_state has no row 1, the COALESCE falls back to this product last-sync
    // text.
    binds = {locationId, lastSync, locationId};
    const QString cond = cartCondition("SL.", sellId, binds);
    // For each line, stock_available is 9999 when no location record exists and stock is disabled,
    // and 0 when no location record exists and stock is enabled. Otherwise it is qty_available
    // minus the quantities of this location's saved sales of the variation that the server has not
    // counted. Example: qty_available 10 and one unsynced sale of 3 gives 7. New-cart lines have
    // no sale to join, so they are never subtracted.
    return "SELECT DISTINCT SL.*, V.display_name AS name, V.sell_price_inc_tax, "
           "CASE "
           "WHEN VLD.id IS NULL AND V.enable_stock = 0 THEN 9999 "
           "WHEN VLD.id IS NULL AND V.enable_stock = 1 THEN 0 "
           "WHEN VLD.id IS NOT NULL THEN VLD.qty_available - COALESCE(("
           "SELECT SUM(L2.quantity) FROM sell_lines L2 INNER JOIN sell S2 ON S2.id = L2.sell_id "
           "WHERE S2.location_id = ? AND L2.variation_id = SL.variation_id "
           "AND (L2.is_completed = 0 OR S2.is_synced IS NOT 1 OR S2.transaction_date > "
           "COALESCE((SELECT downloaded FROM variations_stock_state WHERE id = 1), ?) "
           "OR EXISTS (SELECT 1 FROM sell_synced_after_download A WHERE A.sell_id = S2.id))), 0) "
           "END AS stock_available "
           "FROM sell_lines SL "
           "INNER JOIN variations V ON V.variation_id = SL.variation_id "
           "LEFT JOIN variations_location_details VLD ON VLD.variation_id = SL.variation_id "
           "AND VLD.product_id = SL.product_id AND VLD.location_id = ? "
           "WHERE " + cond + " ORDER BY SL.id";
}

// Runs the query from inCompleteLinesQuery with the binds it filled.
DbResult<Json> SellDatabase::getInCompleteLines(qint64 locationId, std::optional<qint64> sellId) {
    QVariantList binds;
    const QString sql = inCompleteLinesQuery(locationId, sellId, binds);
    return select(sql, binds);
}

// Unlike the other methods, an absent sellId does not mean the new-sale cart here. idValue binds
// NULL, so the result is empty.
DbResult<Json> SellDatabase::get(std::optional<qint64> sellId) {
    return select("SELECT DISTINCT SL.*, V.display_name AS name, V.sell_price_inc_tax, V.sub_sku, "
                  "V.default_sell_price FROM sell_lines SL INNER JOIN variations V ON V.variation_id = SL.variation_id "
                  "WHERE SL.sell_id = ? ORDER BY SL.id",
                  {idValue(sellId)});
}

// Both records are written in one transaction and replace any earlier ones for the sale. The body
// is dumped with invalid UTF-8 replaced rather than throwing, and its invoice number is copied so
// deleteSellTables can keep a synced sale bearing it.
DbResult<bool> SellDatabase::markCreateStarted(qint64 sellId, const Json &sent) {
    const SendTime t = SendTime::now();
    return inTransaction(
        {{"INSERT OR REPLACE INTO sell_create_pending (sell_id, invoice_no, started, sent) VALUES (?, ?, ?, ?)",
          {sellId, jsonText(sent, "invoice_no"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
           qs(sent.dump(-1, ' ', false, Json::error_handler_t::replace))}},
         {"INSERT OR REPLACE INTO sell_send_pending (sell_id, method, started, mono, boot) VALUES (?, 'POST', ?, ?, ?)",
          {sellId, t.wall, t.mono, t.boot}}});
}

// Only the POST send row goes; records of other methods stay.
DbResult<bool> SellDatabase::clearCreateStarted(qint64 sellId) {
    return inTransaction({{"DELETE FROM sell_create_pending WHERE sell_id = ?", {sellId}},
                          {"DELETE FROM sell_send_pending WHERE sell_id = ? AND method = 'POST'", {sellId}}});
}

// The result is null when no create was recorded, and an empty object when the stored text is not
// a JSON object. Callers can therefore tell "no create" from "unreadable body".
DbResult<Json> SellDatabase::createStarted(qint64 sellId) {
    auto r = select("SELECT sent FROM sell_create_pending WHERE sell_id = ?", {sellId});
    if (!r) return r;
    if (r->empty()) return DbResult<Json>::success(nullptr);
    const auto sent = parseJson(jsonText((*r)[0], "sent"));
    return DbResult<Json>::success(sent && sent->is_object() ? *sent : Json::object());
}

// Rows whose transaction_id jsonInt cannot read are skipped.
DbResult<QList<qint64>> SellDatabase::serverIds() {
    auto r = select("SELECT transaction_id FROM sell WHERE transaction_id IS NOT NULL");
    if (!r) return r.as<QList<qint64>>();
    QList<qint64> out;
    for (const Json &row : *r)
        if (auto id = jsonInt(row, "transaction_id")) out << *id;
    return DbResult<QList<qint64>>::success(out);
}

// Writes a new wall, monotonic and boot time for this sale and method, replacing a conflicting
// row.
DbResult<bool> SellDatabase::markSendStarted(qint64 sellId, const QString &method) {
    const SendTime t = SendTime::now();
    auto r = change("INSERT OR REPLACE INTO sell_send_pending (sell_id, method, started, mono, boot) VALUES (?, ?, ?, ?, ?)",
                    {sellId, method, t.wall, t.mono, t.boot});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

// Removes the send record for this sale and method; other methods' records stay.
DbResult<bool> SellDatabase::clearSendStarted(qint64 sellId, const QString &method) {
    auto r = change("DELETE FROM sell_send_pending WHERE sell_id = ? AND method = ?", {sellId, method});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

// The record stays but its start time becomes 0, which sendTimeOf also yields for a missing
// started.
DbResult<bool> SellDatabase::settleSendStarted(qint64 sellId, const QString &method) {
    auto r = change("UPDATE sell_send_pending SET started = 0 WHERE sell_id = ? AND method = ?", {sellId, method});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

namespace {
// Missing started becomes 0, and missing mono and hold become -1. The single cut column feeds two
// flags: 1 sets the first flag, 2 sets the second, and 0 or missing sets neither.
SendTime sendTimeOf(const Json &row) {
    return SendTime{jsonInt(row, "started").value_or(0), jsonInt(row, "mono").value_or(-1), jsonText(row, "boot"),
                    jsonInt(row, "cut").value_or(0) == 1, jsonInt(row, "hold").value_or(-1),
                    jsonInt(row, "cut").value_or(0) == 2};
}
}  // namespace

// One SendTime per method, keyed by the method text, such as POST or PUT.
DbResult<QMap<QString, SendTime>> SellDatabase::sendsStarted(qint64 sellId) {
    auto r = select("SELECT method, started, mono, boot, cut, hold FROM sell_send_pending WHERE sell_id = ?", {sellId});
    if (!r) return r.as<QMap<QString, SendTime>>();
    QMap<QString, SendTime> out;
    for (const Json &row : *r) out.insert(jsonText(row, "method"), sendTimeOf(row));
    return DbResult<QMap<QString, SendTime>>::success(out);
}

// The create record, joined with its POST send time (started 0 when there is none), is copied
// before the sale is removed. This lets a create with an unknown outcome still be checked. Without
// a create record nothing is copied, and the rest works like deleteSell except that
// sell_send_refused is kept.
DbResult<bool> SellDatabase::deleteKeepingServerCheck(qint64 sellId) {
    ListChanges::mark(ListChanges::List::Sales);
    return inTransaction(
        {{"INSERT OR REPLACE INTO sell_delete_pending (sell_id, invoice_no, started, sent, mono, boot, cut, hold) "
          "SELECT C.sell_id, C.invoice_no, COALESCE(P.started, 0), C.sent, P.mono, P.boot, P.cut, P.hold FROM sell_create_pending C "
          "LEFT JOIN sell_send_pending P ON P.sell_id = C.sell_id AND P.method = 'POST' WHERE C.sell_id = ?",
          {sellId}},
         {"DELETE FROM sell WHERE id = ?", {sellId}},
         {"DELETE FROM sell_lines WHERE sell_id = ?", {sellId}},
         {"DELETE FROM sell_payments WHERE sell_id = ?", {sellId}},
         {"DELETE FROM sell_create_pending WHERE sell_id = ?", {sellId}},
         {"DELETE FROM sell_send_pending WHERE sell_id = ?", {sellId}}});
}

// Lists sales that still have a PUT send record while already marked synced, in ascending id.
DbResult<QList<qint64>> SellDatabase::settlesPending() {
    auto r = select("SELECT P.sell_id FROM sell_send_pending P JOIN sell S ON S.id = P.sell_id "
                    "WHERE P.method = 'PUT' AND S.is_synced = 1 ORDER BY P.sell_id");
    if (!r) return r.as<QList<qint64>>();
    QList<qint64> out;
    for (const Json &row : *r) out << jsonInt(row, "sell_id").value_or(0);
    return DbResult<QList<qint64>>::success(out);
}

// Each row's sent text is parsed back into an object, or an empty object if it does not parse to
// one.
DbResult<Json> SellDatabase::deletesPending() {
    auto r = select("SELECT sell_id, invoice_no, started, mono, boot, cut, hold, told, sent FROM sell_delete_pending "
                    "ORDER BY sell_id");
    if (!r) return r;
    Json out = Json::array();
    for (Json row : *r) {
        const auto sent = parseJson(jsonText(row, "sent"));
        row["sent"] = sent && sent->is_object() ? *sent : Json::object();
        out.push_back(row);
    }
    return DbResult<Json>::success(out);
}

// Rows from deletesPending carry the same time columns, so they are read the same way as send
// rows.
SendTime SellDatabase::deleteSendTime(const Json &row) { return sendTimeOf(row); }

DbResult<bool> SellDatabase::markSendRefused(qint64 sellId, qint64 userId, const QString &session, int status,
                                             bool told) {
    // told is stored as 1 or 0.
    auto r = change("INSERT OR REPLACE INTO sell_send_refused (sell_id, user_id, session, status, told) "
                    "VALUES (?, ?, ?, ?, ?)",
                    {sellId, userId, session, status, told ? 1 : 0});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

// There is no refusal when no row exists. Otherwise only the first row is read.
DbResult<std::optional<SellDatabase::SendRefusal>> SellDatabase::sendRefused(qint64 sellId) {
    using R = DbResult<std::optional<SendRefusal>>;
    auto r = select("SELECT user_id, session, status, told FROM sell_send_refused WHERE sell_id = ?", {sellId});
    if (!r) return r.as<std::optional<SendRefusal>>();
    if (r->empty()) return R::success(std::nullopt);
    const Json &row = (*r)[0];
    return R::success(SendRefusal{jsonInt(row, "user_id").value_or(0), jsonText(row, "session"),
                                  int(jsonInt(row, "status").value_or(0)), jsonInt(row, "told").value_or(0) == 1});
}

// Succeeds even when the sale has no refusal row.
DbResult<bool> SellDatabase::markRefusalTold(qint64 sellId) {
    auto r = change("UPDATE sell_send_refused SET told = 1 WHERE sell_id = ?", {sellId});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

DbResult<bool> SellDatabase::clearSendRefused(qint64 sellId) {
    auto r = change("DELETE FROM sell_send_refused WHERE sell_id = ?", {sellId});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

// Sets cut 1, read by sendTimeOf as the first flag. Only the POST row is touched, and it is a
// success even when none exists.
DbResult<bool> SellDatabase::markCreateCut(qint64 sellId) {
    auto r = change("UPDATE sell_send_pending SET cut = 1 WHERE sell_id = ? AND method = 'POST'", {sellId});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

// Sets cut 2, read by sendTimeOf as the second flag.
DbResult<bool> SellDatabase::markCreateSlow(qint64 sellId) {
    auto r = change("UPDATE sell_send_pending SET cut = 2 WHERE sell_id = ? AND method = 'POST'", {sellId});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

// The hold is written to both the send row and any delete record, so it still applies after
// deleteKeepingServerCheck has moved the create. Either update may match nothing.
DbResult<bool> SellDatabase::stateCreateHold(qint64 sellId, qint64 holdMs) {
    return inTransaction({{"UPDATE sell_send_pending SET hold = ? WHERE sell_id = ? AND method = 'POST'", {holdMs, sellId}},
                          {"UPDATE sell_delete_pending SET hold = ? WHERE sell_id = ?", {holdMs, sellId}}});
}

DbResult<bool> SellDatabase::markDeleteTold(qint64 sellId) {
    auto r = change("UPDATE sell_delete_pending SET told = 1 WHERE sell_id = ?", {sellId});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

DbResult<bool> SellDatabase::clearDeletePending(qint64 sellId) {
    auto r = change("DELETE FROM sell_delete_pending WHERE sell_id = ?", {sellId});
    if (!r) return r.as<bool>();
    return DbResult<bool>::success(true);
}

// Fails with a message when the sale does not exist. Otherwise it turns the sale back into an
// unsynced one with no server id or link, which getNotSyncedSells will return. It also drops its
// send and create records and clears its payments' server ids. sell_send_refused and
// sell_delete_pending are left untouched.
DbResult<bool> SellDatabase::forgetServerCopy(qint64 sellId) {
    auto found = getSellBySellId(sellId);
    if (!found) return found.as<bool>();
    if (found->empty()) return DbResult<bool>::failure(QStringLiteral("there is no sale %1").arg(sellId));
    ListChanges::mark(ListChanges::List::Sales);
    return inTransaction(
        {{"UPDATE sell SET transaction_id = NULL, invoice_url = NULL, is_synced = 0 WHERE id = ?", {sellId}},
         // the server makes its own change-return line from change_return
         {"DELETE FROM sell_payments WHERE sell_id = ? AND is_return = 1", {sellId}},
         {"UPDATE sell_payments SET payment_id = NULL WHERE sell_id = ?", {sellId}},
         {"DELETE FROM sell_send_pending WHERE sell_id = ?", {sellId}},
         {"DELETE FROM sell_create_pending WHERE sell_id = ?", {sellId}}});
}
