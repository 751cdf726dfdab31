#pragma once
// Statements prepared once per connection and run again and again. Preparing
// is not free: a statement on the sale tables compiles the programs of every
// trigger it fires (the stock kept per branch), a tenth of a millisecond or
// more each time. Qt's driver finalizes the statements when the connection
// closes; the next use after that prepares them again on the new connection.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class KeptStatements {
public:
    // The kept statements of db's connection (by connection name), let go
    // and started afresh when db is another connection or was closed since
    // the last call; nullptr when db is not an open SQLite connection. The
    // statements handed out stay valid until the next call of of().
    static KeptStatements *of(QSqlDatabase &db);

    // The prepared query for sql (forward only): bind by position, exec, and
    // read or finish() it before it is used again. nullptr with the driver's
    // error when it cannot be prepared.
    QSqlQuery *query(const QString &sql, QString *error);

    sqlite3 *handle() const { return handle_; }
    // Counts the fresh starts: whoever keeps state of its own about this
    // connection compares it to know the connection was opened again.
    quint64 generation() const { return generation_; }

    // The SQLite handles behind a Qt connection and a prepared query (null
    // when there is none, or the driver finalized the statement).
    static sqlite3 *handleOf(const QSqlDatabase &db);
    static sqlite3_stmt *handleOf(const QSqlQuery &q);

private:
    bool current(sqlite3 *h) const;
    void restart(QSqlDatabase &db, sqlite3 *h);

    QSqlDatabase db_;
    sqlite3 *handle_ = nullptr;
    quint64 generation_ = 0;
    std::unique_ptr<QSqlQuery> sentinel_;  // finalized by the driver when the connection closes
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> statements_;
};
