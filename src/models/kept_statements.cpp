#include "kept_statements.h"
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <map>
#include <sqlite3.h>

namespace {
// Never destroyed: the driver finalizes the statements when it closes, also
// at exit, and a query must not outlive its driver's library.
std::map<QString, KeptStatements> &g_kept = *new std::map<QString, KeptStatements>;
quint64 g_generations = 0;
constexpr size_t kMostKept = 128;  // a bound on the kinds of statement kept
}  // namespace

sqlite3 *KeptStatements::handleOf(const QSqlDatabase &db) {
    if (!db.driver()) return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

sqlite3_stmt *KeptStatements::handleOf(const QSqlQuery &q) {
    if (!q.result()) return nullptr;
    const QVariant v = q.result()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3_stmt*") != 0) return nullptr;
    return *static_cast<sqlite3_stmt *const *>(v.constData());
}

KeptStatements *KeptStatements::of(QSqlDatabase &db) {
    if (!db.isOpen()) return nullptr;
    sqlite3 *h = handleOf(db);
    if (!h) return nullptr;
    KeptStatements &kept = g_kept[db.connectionName()];
    if (!kept.current(h)) kept.restart(db, h);
    // Let go here, before a caller holds any of them, never in the middle
    // of a caller's work.
    else if (kept.statements_.size() >= kMostKept) kept.statements_.clear();
    return kept.sentinel_ && handleOf(*kept.sentinel_) ? &kept : nullptr;
}

bool KeptStatements::current(sqlite3 *h) const {
    return handle_ == h && sentinel_ && handleOf(*sentinel_);
}

void KeptStatements::restart(QSqlDatabase &db, sqlite3 *h) {
    statements_.clear();
    sentinel_.reset();
    db_ = db;
    handle_ = h;
    generation_ = ++g_generations;
    auto sentinel = std::make_unique<QSqlQuery>(db);
    if (sentinel->prepare(QStringLiteral("SELECT 1")) && handleOf(*sentinel)) sentinel_ = std::move(sentinel);
}

QSqlQuery *KeptStatements::query(const QString &sql, QString *error) {
    if (auto it = statements_.find(sql); it != statements_.end()) {
        if (handleOf(*it->second)) return it->second.get();
        statements_.erase(it);
    }
    auto q = std::make_unique<QSqlQuery>(db_);
    q->setForwardOnly(true);
    if (!q->prepare(sql) || !handleOf(*q)) {
        *error = q->lastError().text();
        if (error->trimmed().isEmpty()) *error = QStringLiteral("the statement could not be prepared");
        return nullptr;
    }
    return statements_.emplace(sql, std::move(q)).first->second.get();
}
