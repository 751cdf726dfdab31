#pragma once
// Small pieces shared by the sale-table access classes: the outcome of one
// operation (its value, or the database's error text), the conversions between
// column values and Json, and a scoped transaction that also nests.
#include "json.h"
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// What one table operation gave: the value, or why the database refused.
// Nothing is thrown; a failed operation reaches the caller as a failed result.
template <typename T>
struct DbResult {
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }

    static DbResult success(T v) { return DbResult{std::move(v), {}}; }
    static DbResult failure(QString e) { return DbResult{std::nullopt, std::move(e)}; }
    // The same failure in another result type.
    template <typename U>
    DbResult<U> as() const { return DbResult<U>::failure(error); }
};

namespace saledb {

// A column value as Json: NULL as null, integers as integers, REAL as numbers
// (5.0 stays 5.0), text and blobs as text.
Json toJson(const QVariant &v);
// A Json value for binding: null as a NULL, booleans as 0/1, numbers and text
// as they are. Lists and maps have no column form (nullopt).
std::optional<QVariant> toBindValue(const Json &j);

// Every row of an executed query as a list of column-name-to-value maps.
Json rows(QSqlQuery &q);

// The open shared connection, or nullopt (error set) when it cannot be opened.
std::optional<QSqlDatabase> connection(QString *error);

// "the statement failed: <driver text>"
QString queryError(const QSqlQuery &q);

// Checks that every key of a column map is a column of the table and that
// every value can be stored; empty when fine, else the reason.
QString checkColumns(const Json &map, const QStringList &columns);

// Statements on the shared connection, every value bound.
DbResult<Json> select(const QString &sql, const QVariantList &binds = {});
// A select whose rows are read off the query one by one (each call sees
// the query on its row); the number of rows.
DbResult<int> eachRow(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &row);
// An update or delete: the number of rows changed.
DbResult<int> change(const QString &sql, const QVariantList &binds = {});
// Inserts a column map (keys checked against the table's columns); the new row id.
DbResult<qint64> insert(const QString &table, const QStringList &columns, const Json &map);
// Inserts one row of those columns with those values, bound in order; the new row id.
DbResult<qint64> insertValues(const QString &table, const QStringList &columns, const QVariantList &values);
// Sets the map's columns on the rows matching the where text; the number changed.
DbResult<int> update(const QString &table, const QStringList &columns, const Json &map, const QString &where,
                     const QVariantList &binds);

// A transaction over the shared connection, taken as a savepoint so that it
// also works inside a caller's transaction. Rolled back unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool begun() const { return begun_; }
    const QString &error() const { return error_; }
    bool commit();

private:
    QSqlDatabase db_;
    QString name_;
    QString error_;
    bool begun_ = false;
    bool done_ = false;
    bool outer_ = false;  // it began the connection's transaction
};

}  // namespace saledb
