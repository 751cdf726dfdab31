/*
 * Converts between column values and Json and runs bound statements on the connection that
 * DbProvider hands out, through KeptStatements, which keeps each statement text prepared for
 * reuse. select, eachRow, change and insertValues all go through runDbResult, which fetches the
 * connection, binds values by position and executes. Each then reads what it needs and calls
 * finish(), so the kept statement is let go of before the next one runs. insert and update check a
 * column map against the allowed columns and write sale-table figures as exact decimal text.
 * Transaction wraps work in a uniquely named savepoint and issues BEGIN IMMEDIATE itself only when
 * the connection is in autocommit mode.
 */
#include "db_result.h"
#include "models/database.h"
#include "models/kept_statements.h"
#include "money.h"
#include <QSqlError>
#include <QSqlRecord>
#include <atomic>
#include <sqlite3.h>

namespace saledb {

Json toJson(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return nullptr;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return v.toULongLong();
    // Booleans come back as 1 or 0, the same form toBindValue stores them in.
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QByteArray: return v.toByteArray().toStdString();
    // Types not listed above, such as QString and date types, are turned into text through
    // QVariant::toString.
    default: return ss(v.toString());
    }
}

std::optional<QVariant> toBindValue(const Json &j) {
    switch (j.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        // A QVariant typed as QString but holding no value binds as SQL NULL.
        return QVariant(QMetaType(QMetaType::QString));
    case Json::value_t::boolean: return QVariant(j.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer: return QVariant(qlonglong(j.get<std::int64_t>()));
    case Json::value_t::number_unsigned: return QVariant(qulonglong(j.get<std::uint64_t>()));
    case Json::value_t::number_float: return QVariant(j.get<double>());
    case Json::value_t::string: return QVariant(qs(j.get<std::string>()));
    // Arrays and objects land here; checkColumns relies on this nullopt to refuse them.
    default: return std::nullopt;
    }
}

Json rows(QSqlQuery &q) {
    Json out = Json::array();
    while (q.next()) {
        const QSqlRecord rec = q.record();
        Json row = Json::object();
        // Keys are taken from the record's field names, so when two result columns share a name,
        // the later value overwrites the earlier one.
        for (int i = 0; i < rec.count(); ++i) row[ss(rec.fieldName(i))] = toJson(q.value(i));
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<QSqlDatabase> connection(QString *error) {
    QSqlDatabase db = DbProvider().database();
    if (db.isValid() && db.isOpen()) return db;
    // The error pointer may be null; the caller then gets only the nullopt.
    if (error) *error = QStringLiteral("the local database is not available: ") + DbProvider::lastError();
    return std::nullopt;
}

QString queryError(const QSqlQuery &q) {
    return QStringLiteral("the statement failed: ") + q.lastError().text();
}

// Reports only the first bad key it finds. An empty map passes: insert then uses DEFAULT VALUES,
// and update refuses it separately.
QString checkColumns(const Json &map, const QStringList &columns) {
    if (!map.is_object()) return QStringLiteral("the column map is not a map");
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = qs(it.key());
        if (!columns.contains(key)) return QStringLiteral("no such column: ") + key;
        if (!toBindValue(it.value())) return QStringLiteral("column %1: a list or map cannot be stored").arg(key);
    }
    return {};
}

namespace {
// Shared and atomic, so every Transaction gets a distinct savepoint name, nested ones included;
// for example, the third one is named "sale_tx_3".
std::atomic<int> g_savepoint{0};
}

Transaction::Transaction(QSqlDatabase db) : db_(std::move(db)) {
    name_ = QStringLiteral("sale_tx_%1").arg(++g_savepoint);
    QSqlQuery q(db_);
    // Outside any transaction the file's write lock is taken first: another
    // connection writing meanwhile (the tables made from the catalogue) is
    // waited for, where a transaction that had read first would be refused.
    sqlite3 *h = KeptStatements::handleOf(db_);
    outer_ = h && sqlite3_get_autocommit(h);
    // Short-circuit order: for an outer transaction, SAVEPOINT runs only after BEGIN IMMEDIATE
    // succeeded; for a nested one, only SAVEPOINT runs.
    begun_ = (!outer_ || q.exec(QStringLiteral("BEGIN IMMEDIATE"))) && q.exec("SAVEPOINT " + name_);
    if (!begun_) {
        error_ = queryError(q);
        // If BEGIN succeeded but SAVEPOINT failed, the transaction this object opened is rolled
        // back, so the connection returns to autocommit as it was found.
        if (outer_ && h && !sqlite3_get_autocommit(h)) QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
}

Transaction::~Transaction() {
    if (!begun_ || done_) return;
    QSqlQuery q(db_);
    // ROLLBACK TO undoes the savepoint's changes but keeps the savepoint, and RELEASE then drops
    // it; an enclosing caller's transaction goes on without those changes.
    q.exec("ROLLBACK TO " + name_);
    q.exec("RELEASE " + name_);
    if (outer_) q.exec(QStringLiteral("ROLLBACK"));
}

bool Transaction::commit() {
    if (!begun_ || done_) return false;
    QSqlQuery q(db_);
    // RELEASE folds the work into any enclosing transaction, and only an outer one also commits.
    // On failure done_ stays false, so the destructor still rolls back.
    if (!q.exec("RELEASE " + name_) || (outer_ && !q.exec(QStringLiteral("COMMIT")))) {
        error_ = queryError(q);
        return false;
    }
    done_ = true;
    return true;
}

}  // namespace saledb

namespace saledb {

namespace {
// A statement run on the shared connection, kept prepared for the next time
// (the same texts come again at every sale). Its result is read, then the
// statement is let go of (finish()) before anything else runs.
struct Prepared {
    QSqlQuery *query = nullptr;
    QString error;
};

// Values are bound by index from 0, so their order must match the '?' marks. A returned query has
// executed successfully and must be finished by the caller; on failure it is finished here.
Prepared runDbResult(const QString &sql, const QVariantList &binds) {
    QString error;
    auto db = connection(&error);
    if (!db) return {nullptr, error};
    KeptStatements *kept = KeptStatements::of(*db);
    if (!kept) return {nullptr, QStringLiteral("the local database is not an SQLite file")};
    QSqlQuery *q = kept->query(sql, &error);
    if (!q) return {nullptr, QStringLiteral("the statement failed: ") + error};
    for (int i = 0; i < binds.size(); ++i) q->bindValue(i, binds[i]);
    if (!q->exec()) {
        const QString failed = queryError(*q);
        q->finish();
        return {nullptr, failed};
    }
    return {q, {}};
}

// A figure of the sale tables goes in as exact decimal text: a text that
// spells a number as it is ("36.30"), a number by its shortest text (the
// decimal Money wrote: 36.3), anything else as it is.
QVariant bindValueOf(const QString &table, const std::string &column, const Json &value) {
    // Only numbers in exact columns are converted, so 36.3 is bound as "36.3", while text such as
    // "36.30" passes through unchanged with its trailing zero. When Decimal::fromJson gives
    // nothing, the plain number is bound instead.
    if (value.is_number() && DbProvider::isExactColumn(table, qs(column)))
        if (const auto d = Decimal::fromJson(value)) return d->toString();
    // The dereference depends on checkColumns having already refused lists and maps.
    return *toBindValue(value);
}

QVariantList bindsOf(const QString &table, const Json &map) {
    QVariantList out;
    // Walks the map in the same order that insert and update use to list its keys, so each value
    // lines up with its column.
    for (auto it = map.begin(); it != map.end(); ++it) out << bindValueOf(table, it.key(), it.value());
    return out;
}
}  // namespace

DbResult<Json> select(const QString &sql, const QVariantList &binds) {
    Prepared p = runDbResult(sql, binds);
    if (!p.query) return DbResult<Json>::failure(p.error);
    // Every row is read into Json before the statement is let go of.
    Json out = rows(*p.query);
    p.query->finish();
    return DbResult<Json>::success(std::move(out));
}

DbResult<int> eachRow(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &row) {
    Prepared p = runDbResult(sql, binds);
    if (!p.query) return DbResult<int>::failure(p.error);
    int count = 0;
    // The callback must use the query only during the call, because the statement is finished once
    // the loop ends.
    while (p.query->next()) {
        row(*p.query);
        ++count;
    }
    p.query->finish();
    return DbResult<int>::success(count);
}

DbResult<int> change(const QString &sql, const QVariantList &binds) {
    Prepared p = runDbResult(sql, binds);
    if (!p.query) return DbResult<int>::failure(p.error);
    // numRowsAffected is read before finish().
    const int changed = p.query->numRowsAffected();
    p.query->finish();
    return DbResult<int>::success(changed);
}

DbResult<qint64> insert(const QString &table, const QStringList &columns, const Json &map) {
    const QString bad = checkColumns(map, columns);
    if (!bad.isEmpty()) return DbResult<qint64>::failure(bad);
    QStringList names;
    for (auto it = map.begin(); it != map.end(); ++it) names << qs(it.key());
    return insertValues(table, names, bindsOf(table, map));
}

// Table and column names are pasted into the text; only the values are bound. For example, columns
// {a, b} on table t give "INSERT INTO t (a, b) VALUES (?, ?)", and an empty list gives "INSERT
// INTO t DEFAULT VALUES".
DbResult<qint64> insertValues(const QString &table, const QStringList &columns, const QVariantList &values) {
    QString sql;
    if (columns.isEmpty()) {
        sql = "INSERT INTO " + table + " DEFAULT VALUES";
    } else {
        const QStringList marks(columns.size(), QStringLiteral("?"));
        sql = "INSERT INTO " + table + " (" + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")";
    }
    Prepared p = runDbResult(sql, values);
    if (!p.query) return DbResult<qint64>::failure(p.error);
    // The row id is read before finish() lets the statement go.
    const qint64 id = p.query->lastInsertId().toLongLong();
    p.query->finish();
    return DbResult<qint64>::success(id);
}

DbResult<int> update(const QString &table, const QStringList &columns, const Json &map, const QString &where,
                     const QVariantList &binds) {
    const QString bad = checkColumns(map, columns);
    if (!bad.isEmpty()) return DbResult<int>::failure(bad);
    if (map.empty()) return DbResult<int>::failure(QStringLiteral("no columns to update"));
    QStringList sets;
    for (auto it = map.begin(); it != map.end(); ++it) sets << qs(it.key()) + " = ?";
    // The map's values are bound first and the caller's where values after them, matching the
    // order of the marks. For example, {"qty": 2} with where "id = ?" and binds {7} gives "UPDATE
    // t SET qty = ? WHERE id = ?" bound to 2, 7.
    return change("UPDATE " + table + " SET " + sets.join(", ") + " WHERE " + where, bindsOf(table, map) + binds);
}

}  // namespace saledb
