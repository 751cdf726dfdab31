#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// Temporary copies of some tables on one connection, for a download that
// must not touch the real tables before it has arrived whole: the pages go
// into the copies, and publish() replaces the real tables with them in one
// transaction. The copies are dropped when the object goes, whatever the
// outcome, so a failed download leaves the real tables as they were.
class StagingTables {
public:
    // `tag` names this object's copies apart from another's on the same
    // connection ("staging_<table><tag>"), for downloads that may overlap.
    StagingTables(QSqlDatabase db, QStringList tables, QString tag = {});
    ~StagingTables();
    StagingTables(const StagingTables &) = delete;
    StagingTables &operator=(const StagingTables &) = delete;

    // Creates empty copies (dropping what an interrupted earlier run left).
    bool create(QString *error);
    // The copy of a table, for statements: "temp.staging_<table><tag>".
    QString copyOf(const QString &table) const;

    struct Publish {
        QString table;
        QString columns;  // the columns copied, comma-separated
        bool keepIds = false;  // copy "id" too; otherwise the table gives new ids (in staging order)
    };
    // One transaction: the statements before, each table emptied and filled
    // from its copy, the statements after, then the last step (when given).
    bool publish(const QList<Publish> &tables, QString *error, const QStringList &before = {},
                 const QStringList &after = {}, const std::function<bool(QString *)> &last = {});

    QSqlDatabase &db() { return db_; }

private:
    void drop();
    QSqlDatabase db_;
    QStringList tables_;
    QString tag_;
};

// Runs the work in one transaction: committed when it succeeds, else rolled
// back (error set when the transaction itself fails).
bool inTransaction(QSqlDatabase &db, QString *error, const std::function<bool()> &work);
// Begins a transaction holding the file's write lock from its start, so that
// another connection writing meanwhile is waited for (a transaction that has
// read first is refused at its first write instead).
bool beginWrite(QSqlDatabase &db, QString *error = nullptr);
