/*
 * Reads and writes the sale tables as typed records. Each row reader walks its query's columns
 * with a ColumnReader in select order; cart lines are read by column name instead. Writes turn
 * every value into a bound QVariant through the `bound` overloads, with an unset value bound as a
 * typed null text. rowColumns and rowValues list the same 14 `sell` columns in the same order, and
 * insert and update each add their own leading columns to both. insert, update and setInvoiceNo
 * mark the sales list changed; the line and payment writes do not.
 */
#include "sale_store.h"
#include "models/list_changes.h"
#include "models/sale_totals.h"
#include "models/sell_database.h"

namespace {
// ---- reading: one column after another, in the order the select names them.
// A value is read as the tables have always been read: an id from an integer,
// a number cut to its whole part or a text spelling one; a text as it is
// (a number in its JSON form); a figure from its text or a number.
class ColumnReader {
public:
    // Holds a reference to the query and a column index starting at 0, so it must not outlive the
    // query and its calls must follow the select's column order.
    explicit ColumnReader(const QSqlQuery &q) : q_(q) {}
    std::optional<qint64> id() { return jsonIntOf(next()); }
    std::optional<QString> text() { return jsonTextOf(next()); }
    std::optional<Money> money(int decimals) { return Money::fromJson(next(), decimals); }
    std::optional<Decimal> decimal() { return Decimal::fromJson(next()); }

private:
    // Reads column i_ and moves on by one, so each typed read below takes exactly one column.
    Json next() { return saledb::toJson(q_.value(i_++)); }
    const QSqlQuery &q_;
    int i_ = 0;
};

// Built once from SellDatabase::sellColumns; saleOf reads its columns in this order, so the two
// lists must stay in step.
const QString &saleColumns() {
    static const QString c = SellDatabase::sellColumns().join(", ");
    return c;
}

// Shipping and change are read at the server's decimals, invoice and pending at the currency
// precision; a NULL id reads as 0.
SaleRecord saleOf(const QSqlQuery &q) {
    const int d = SaleTotals::unitPriceDecimals();
    ColumnReader r(q);
    SaleRecord s;
    s.id = r.id().value_or(0);
    s.transactionDate = r.text();
    s.invoiceNo = r.text();
    s.contactId = r.id();
    s.locationId = r.id();
    s.status = r.text();
    s.taxRateId = r.id();
    s.discountAmount = r.decimal();
    s.discountType = r.text();
    s.saleNote = r.text();
    s.staffNote = r.text();
    s.shippingDetails = r.text();
    s.isQuotation = r.id();
    s.shippingCharges = r.money(d);
    s.invoiceAmount = r.money(Money::precision());
    s.changeReturn = r.money(d);
    s.pendingAmount = r.money(Money::precision());
    s.isSynced = r.id();
    s.transactionId = r.id();
    s.invoiceUrl = r.text();
    return s;
}

// Reads the eight columns of load's sell_lines select, in that order.
SaleLineRecord lineOf(const QSqlQuery &q) {
    ColumnReader r(q);
    SaleLineRecord l;
    l.productId = r.id();
    l.variationId = r.id();
    l.quantity = r.decimal();
    l.unitPrice = r.money(SaleTotals::storedPriceDecimals());
    l.taxRateId = r.id();
    l.discountAmount = r.decimal();
    l.discountType = r.text();
    l.note = r.text();
    return l;
}

// Reads the eight columns of payments' select, in that order.
SalePaymentRecord paymentOf(const QSqlQuery &q) {
    ColumnReader r(q);
    SalePaymentRecord p;
    p.id = r.id().value_or(0);
    p.sellId = r.id();
    p.paymentId = r.id();
    p.method = r.text();
    p.amount = r.money(SaleTotals::unitPriceDecimals());
    p.note = r.text();
    p.accountId = r.id();
    p.isReturn = r.id();
    return p;
}

// A cart line is read by its column names: the select takes every column
// of sell_lines, in the order of the file's table.
SaleCartLine cartLineOf(const QSqlQuery &q) {
    // Columns are looked up by name, so their position in the query does not matter.
    const auto column = [&q](const char *name) { return saledb::toJson(q.value(QString::fromLatin1(name))); };
    SaleCartLine l;
    l.id = jsonIntOf(column("id")).value_or(0);
    l.productId = jsonIntOf(column("product_id"));
    l.variationId = jsonIntOf(column("variation_id"));
    l.quantity = Decimal::fromJson(column("quantity"));
    l.unitPrice = Money::fromJson(column("unit_price"), SaleTotals::storedPriceDecimals());
    l.taxRateId = jsonIntOf(column("tax_rate_id"));
    l.discountAmount = Decimal::fromJson(column("discount_amount"));
    l.discountType = jsonTextOf(column("discount_type"));
    l.note = jsonTextOf(column("note"));
    // A NULL or missing is_completed counts as 1, so only an explicit 0 makes the line open.
    l.open = jsonIntOf(column("is_completed")).value_or(1) == 0;
    l.name = jsonTextOf(column("name")).value_or(QString());
    const Json stock = column("stock_available");
    // A stock that is not a JSON number (NULL or text) reads as 0.
    l.stockAvailable = stock.is_number() ? stock.get<double>() : 0.0;
    return l;
}

// `where` follows "FROM sell" as written and its binds are positional; a failed read returns its
// error with the list type.
DbResult<QList<SaleRecord>> salesWhere(const QString &where, const QVariantList &binds) {
    QList<SaleRecord> out;
    auto read = saledb::eachRow("SELECT " + saleColumns() + " FROM sell " + where, binds,
                                [&out](const QSqlQuery &q) { out << saleOf(q); });
    if (!read) return read.as<QList<SaleRecord>>();
    return DbResult<QList<SaleRecord>>::success(std::move(out));
}

// ---- writing: the values bound as the tables keep them.
QVariant none() { return QVariant(QMetaType(QMetaType::QString)); }
// An unset id binds the typed null text, like every other unset value here.
QVariant bound(const std::optional<qint64> &v) { return v ? QVariant(qlonglong(*v)) : none(); }
// A text that is set is text, also when empty (the driver binds a null
// QString as NULL).
QVariant bound(const std::optional<QString> &v) {
    if (!v) return none();
    return v->isNull() ? QVariant(QStringLiteral("")) : QVariant(*v);
}
// A figure as exact decimal text without trailing zeros ("36.3", "590");
// one of more than 15 significant digits with all its places; an
// overflowed one as NULL.
QVariant bound(const Money &m) {
    const Json j = m.toJson();
    if (j.is_null()) return none();
    // A figure whose JSON form is text goes in as that text; a number is turned into decimal text
    // through Decimal::fromJson.
    if (j.is_string()) return qs(j.get<std::string>());
    return Decimal::fromJson(j)->toString();
}
QVariant bound(const std::optional<Money> &v) { return v ? bound(*v) : none(); }
QVariant bound(const Decimal &d) {
    // The decimal goes through a double: when fromDouble gives a value its text is bound,
    // otherwise the double itself is bound as a number.
    const auto exact = Decimal::fromDouble(d.toDouble());
    return exact ? QVariant(exact->toString()) : QVariant(d.toDouble());
}
QVariant bound(const std::optional<Decimal> &v) { return v ? bound(*v) : none(); }
// The invoice and pending amounts: at the currency precision, every place
// written ("36.30").
QVariant atPrecision(const std::optional<Money> &v) { return v.value_or(Money()).rounded().toString(); }

// The row's values that a save writes, new and edited alike.
QVariantList rowValues(const SaleRecord &s) {
    // One value per rowColumns entry, position by position. A missing discount is written as
    // Decimal{}, not NULL, a missing quotation flag as 0, and is_synced is always 0, so every save
    // leaves the sale waiting for upload.
    return {bound(s.locationId),           bound(s.status),          bound(s.taxRateId),
            bound(s.discountAmount.value_or(Decimal{})), bound(s.discountType), atPrecision(s.invoiceAmount),
            bound(s.changeReturn),         bound(s.saleNote),        bound(s.staffNote),
            bound(s.shippingCharges),      bound(s.shippingDetails), atPrecision(s.pendingAmount),
            qlonglong(s.isQuotation.value_or(0)), qlonglong(0)};
}
const QStringList &rowColumns() {
    static const QStringList c{"location_id",   "status",          "tax_rate_id",    "discount_amount", "discount_type",
                               "invoice_amount", "change_return",  "sale_note",      "staff_note",      "shipping_charges",
                               "shipping_details", "pending_amount", "is_quotation", "is_synced"};
    return c;
}

// For {"quantity", "note"} this gives "quantity = ?, note = ?"; the binds must follow the same
// order.
QString assignments(const QStringList &columns) {
    QStringList sets;
    for (const QString &c : columns) sets << c + " = ?";
    return sets.join(", ");
}
}  // namespace

// A failed read passes its error through; no row gives a successful nullopt; otherwise the first
// row with that id.
DbResult<std::optional<SaleRecord>> SaleStore::row(qint64 sellId) {
    auto found = salesWhere(QStringLiteral("WHERE id = ?"), {sellId});
    if (!found) return found.as<std::optional<SaleRecord>>();
    if (found->isEmpty()) return DbResult<std::optional<SaleRecord>>::success(std::nullopt);
    return DbResult<std::optional<SaleRecord>>::success(found->first());
}

DbResult<std::optional<SaleRecord>> SaleStore::load(qint64 sellId) {
    using R = DbResult<std::optional<SaleRecord>>;
    auto found = row(sellId);
    // The error or the not-found result is returned unchanged.
    if (!found || !*found) return found;
    SaleRecord s = **found;
    auto lines = saledb::eachRow("SELECT product_id, variation_id, quantity, unit_price, tax_rate_id, discount_amount, "
                                 "discount_type, note FROM sell_lines WHERE sell_id = ? ORDER BY id",
                                 {sellId}, [&s](const QSqlQuery &q) { s.lines << lineOf(q); });
    // A failing lines or payments read ends the load with that error; no partly filled record is
    // returned.
    if (!lines) return lines.as<std::optional<SaleRecord>>();
    auto paid = payments(sellId);
    if (!paid) return paid.as<std::optional<SaleRecord>>();
    s.payments = *paid;
    return R::success(std::move(s));
}

DbResult<QList<SalePaymentRecord>> SaleStore::payments(qint64 sellId) {
    QList<SalePaymentRecord> out;
    auto read = saledb::eachRow("SELECT id, sell_id, payment_id, method, amount, note, account_id, is_return "
                                "FROM sell_payments WHERE sell_id = ? ORDER BY id",
                                {sellId}, [&out](const QSqlQuery &q) { out << paymentOf(q); });
    if (!read) return read.as<QList<SalePaymentRecord>>();
    return DbResult<QList<SalePaymentRecord>>::success(std::move(out));
}

// Unsynced breaks out to the final return, which also handles any value the switch does not name.
DbResult<QList<SaleRecord>> SaleStore::rows(Rows which) {
    switch (which) {
    case Rows::Sales: return salesWhere(QStringLiteral("WHERE is_quotation = ? ORDER BY id DESC"), {0});
    case Rows::All: return salesWhere(QStringLiteral("ORDER BY id DESC"), {});
    case Rows::Unsynced: break;
    }
    return salesWhere(QStringLiteral("WHERE is_synced = ? ORDER BY id"), {0});
}

// count(*) gives one row; if none comes back the count stays 0.
DbResult<int> SaleStore::unsyncedCount() {
    int count = 0;
    auto read = saledb::eachRow(QStringLiteral("SELECT count(*) FROM sell WHERE is_synced = ?"), {0},
                                [&count](const QSqlQuery &q) { count = q.value(0).toInt(); });
    if (!read) return read.as<int>();
    return DbResult<int>::success(count);
}

DbResult<qint64> SaleStore::insert(const SaleRecord &sale) {
    // The mark comes before the write, so it is made even when the insert fails.
    ListChanges::mark(ListChanges::List::Sales);
    // transaction_date, invoice_no and contact_id come first, then the row columns; the values
    // list follows that same order.
    return saledb::insertValues(QStringLiteral("sell"),
                                QStringList{"transaction_date", "invoice_no", "contact_id"} + rowColumns(),
                                QVariantList{bound(sale.transactionDate), bound(sale.invoiceNo), bound(sale.contactId)} +
                                    rowValues(sale));
}

DbResult<int> SaleStore::update(qint64 sellId, const SaleRecord &sale) {
    ListChanges::mark(ListChanges::List::Sales);
    // Binds are contact_id, transaction_date, the 14 row values and lastly sellId for the WHERE;
    // invoice_no, transaction_id and invoice_url are not in the set list.
    return saledb::change("UPDATE sell SET " + assignments(QStringList{"contact_id", "transaction_date"} + rowColumns()) +
                              " WHERE id = ?",
                          QVariantList{bound(sale.contactId), bound(sale.transactionDate)} + rowValues(sale) +
                              QVariantList{sellId});
}

DbResult<int> SaleStore::setInvoiceNo(qint64 sellId, const QString &invoiceNo) {
    ListChanges::mark(ListChanges::List::Sales);
    // Marks the sales list before writing, as insert and update do.
    return saledb::change(QStringLiteral("UPDATE sell SET invoice_no = ? WHERE id = ?"), {invoiceNo, sellId});
}

DbResult<QList<SaleCartLine>> SaleStore::cartLines(qint64 locationId, std::optional<qint64> sellId) {
    QVariantList binds;
    // Fills `binds` with the values for the SQL it returns, so the two must be used together.
    const QString sql = SellDatabase::inCompleteLinesQuery(locationId, sellId, binds);
    QList<SaleCartLine> out;
    auto read = saledb::eachRow(sql, binds, [&out](const QSqlQuery &q) { out << cartLineOf(q); });
    if (!read) return read.as<QList<SaleCartLine>>();
    return DbResult<QList<SaleCartLine>>::success(std::move(out));
}

DbResult<int> SaleStore::changeLine(qint64 lineId, const SaleLineChange &c, std::optional<qint64> sellId) {
    QStringList columns;
    QVariantList values;
    const auto set = [&](const char *column, const QVariant &value) {
        columns << QString::fromLatin1(column);
        values << value;
    };
    // Only the fields the change sets become columns; quantity goes through bound, while price and
    // discount are written with toStringWithPoint.
    if (c.quantity) set("quantity", bound(*c.quantity));
    if (c.unitPrice) set("unit_price", c.unitPrice->toDecimal().toStringWithPoint());
    if (c.discountAmount) set("discount_amount", c.discountAmount->toStringWithPoint());
    if (c.discountType) set("discount_type", bound(c.discountType));
    // The outer optional says whether to write; an inner none binds NULL, which clears the line's
    // tax.
    if (c.taxRateId) set("tax_rate_id", bound(*c.taxRateId));
    // An empty change succeeds with 0 rows and runs no query.
    if (columns.isEmpty()) return DbResult<int>::success(0);
    QString where = QStringLiteral(" WHERE id = ?");
    values << lineId;
    // With a sellId the line must also belong to that sale, or no row changes.
    if (sellId) {
        where += QStringLiteral(" AND sell_id = ?");
        values << *sellId;
    }
    return saledb::change("UPDATE sell_lines SET " + assignments(columns) + where, values);
}

DbResult<qint64> SaleStore::insertLine(const SaleLineRecord &l, std::optional<qint64> sellId, int isCompleted) {
    // An unset sellId binds NULL; isCompleted goes in as the given integer.
    return saledb::insertValues(QStringLiteral("sell_lines"),
                                {"sell_id", "product_id", "variation_id", "quantity", "unit_price", "tax_rate_id",
                                 "discount_amount", "discount_type", "note", "is_completed"},
                                {bound(sellId), bound(l.productId), bound(l.variationId), bound(l.quantity),
                                 bound(l.unitPrice), bound(l.taxRateId), bound(l.discountAmount), bound(l.discountType),
                                 bound(l.note), isCompleted});
}

DbResult<qint64> SaleStore::insertPayment(const SalePaymentRecord &p, qint64 sellId) {
    // Only these five columns are written; the record's id, paymentId and isReturn are ignored,
    // and the new row's id is returned.
    return saledb::insertValues(QStringLiteral("sell_payments"), {"method", "amount", "note", "account_id", "sell_id"},
                                {bound(p.method), bound(p.amount), bound(p.note), bound(p.accountId), sellId});
}

DbResult<int> SaleStore::updatePayment(const SalePaymentRecord &p, qint64 sellId) {
    // id and sell_id both go in the WHERE, so a line of another sale is left as it is and 0 is
    // returned.
    return saledb::change(QStringLiteral("UPDATE sell_payments SET method = ?, amount = ?, note = ?, account_id = ? "
                                         "WHERE id = ? AND sell_id = ?"),
                          {bound(p.method), bound(p.amount), bound(p.note), bound(p.accountId), p.id, sellId});
}
