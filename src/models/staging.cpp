/*
 * Stages downloads in temporary copies of tables and swaps them into the real tables in one
 * transaction. create() builds each copy from the table's stored definition under a temp name, the
 * caller fills the copies through copyOf(), and publish() empties each real table and refills it
 * from its copy. The destructor drops the copies. beginWrite and inTransaction open write
 * transactions that take the file's lock at once.
 */
#include "models/staging.h"
#include "models/database.h"
#include "models/db_result.h"
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Runs one statement; on failure it stores the driver's message in *error, which must not be null.
bool exec(QSqlDatabase &db, const QString &sql, QString *error) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    *error = q.lastError().text();
    return false;
}
}  // namespace

StagingTables::StagingTables(QSqlDatabase db, QStringList tables, QString tag)
    : db_(std::move(db)), tables_(std::move(tables)), tag_(std::move(tag)) {}

StagingTables::~StagingTables() { drop(); }

QString StagingTables::copyOf(const QString &table) const { return "temp.staging_" + table + tag_; }

bool StagingTables::create(QString *error) {
    drop();
    for (const QString &table : std::as_const(tables_)) {
        // The table's own definition, as a temporary table of another name.
        QString sql = DbProvider::createStatement(table);
        const QString head = QStringLiteral("CREATE TABLE %1 ").arg(table);
        if (!sql.startsWith(head)) {
            *error = QStringLiteral("no definition of table %1").arg(table);
            return false;
        }
        // With tag "_2", "CREATE TABLE sell (...)" becomes "CREATE TEMP TABLE staging_sell_2
        // (...)", and the rest of the definition is kept as it stands.
        sql.replace(0, head.size(), QStringLiteral("CREATE TEMP TABLE staging_%1%2 ").arg(table, tag_));
        if (!exec(db_, sql, error)) return false;
    }
    return true;
}

bool StagingTables::publish(const QList<Publish> &tables, QString *error, const QStringList &before,
                            const QStringList &after, const std::function<bool(QString *)> &last) {
    saledb::Transaction transaction(db_);
    if (!transaction.begun()) {
        *error = transaction.error();
        return false;
    }
    for (const QString &sql : before)
        if (!exec(db_, sql, error)) return false;
    for (const Publish &p : tables) {
        const QString columns = p.keepIds ? "id, " + p.columns : p.columns;
        if (!exec(db_, "DELETE FROM " + p.table, error)) return false;
        // ORDER BY id makes a table that assigns new ids number the rows in the copy's id order.
        if (!exec(db_, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY id")
                           .arg(p.table, columns, copyOf(p.table)), error))
            return false;
    }
    for (const QString &sql : after)
        if (!exec(db_, sql, error)) return false;
    // The last step runs inside the transaction; if it returns false, publish stops before the
    // commit.
    if (last && !last(error)) return false;
    if (transaction.commit()) return true;
    *error = transaction.error();
    return false;
}

void StagingTables::drop() {
    if (!db_.isOpen()) return;
    for (const QString &table : std::as_const(tables_)) QSqlQuery(db_).exec("DROP TABLE IF EXISTS " + copyOf(table));
}

bool beginWrite(QSqlDatabase &db, QString *error) {
    QSqlQuery begin(db);
    if (begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
    if (error) *error = begin.lastError().text();
    return false;
}

bool inTransaction(QSqlDatabase &db, QString *error, const std::function<bool()> &work) {
    if (!beginWrite(db, error)) return false;
    if (!work()) {
        db.rollback();
        return false;
    }
    // A failed commit needs a non-null error and is rolled back; a failed work step sets no error
    // here.
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}
