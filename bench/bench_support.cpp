/*
 * Reads a catalogue database's rows and table definitions through the SQLite C API, then writes
 * them back bare into a file to time that work as a baseline. readRows and schemaOf feed
 * catalogueFloorOf, whose rows, schema and after statements are passed to bareInsertMs,
 * bareReplaceMs or bareEndStateMs. All three share insertRows, which binds each value by the
 * QVariant type readRows gave it. bareEndStateMs opens the file through a named Qt SQLite
 * connection so its steps can take a QSqlDatabase, and removes that connection only after the
 * database object has left scope. growth and row print tagged lines to stdout for a collecting
 * script.
 */
#include "bench_support.h"
#include "models/kept_statements.h"
#include <QFile>
#include <QRegularExpression>
#include <sqlite3.h>

namespace bench {

// The VmRSS figure is in kB and is divided by 1024, so "VmRSS: 204800 kB" gives 200.0; -1 when the
// file cannot be opened or has no such line.
double residentMb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QString text = QString::fromLatin1(f.readAll());
    const auto m = QRegularExpression("VmRSS:\\s+(\\d+) kB").match(text);
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

// The table names go straight into the SQL text, so they must be real table names; an unopenable
// file gives an empty result.
std::vector<Rows> readRows(const QString &file, const std::vector<std::string> &tables) {
    std::vector<Rows> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
    for (const std::string &table : tables) {
        Rows rows;
        rows.table = table;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM " + table + " ORDER BY id").c_str(), -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        // Starting at 1 leaves the first column out of both the names and each row, so the two
        // stay aligned index for index.
        for (int c = 1; c < n; ++c) rows.columns.push_back(sqlite3_column_name(st, c));
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<QVariant> row;
            for (int c = 1; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                // Stored explicitly as qint64 so the variant's type is LongLong, the type
                // insertRows tests for.
                case SQLITE_INTEGER: row.emplace_back(qint64(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, c)); break;
                case SQLITE_NULL: row.emplace_back(); break;
                default:
                    // Text and blobs are both kept as a QByteArray of the exact byte length, and
                    // insertRows binds every such value back as text.
                    row.emplace_back(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                sqlite3_column_bytes(st, c)));
                }
            }
            rows.values.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        out.push_back(std::move(rows));
    }
    sqlite3_close(db);
    return out;
}

// Without extras only plain tables not named variations_search* come back; with extras every
// non-trigger entry of the three tables comes back, plus the variations_search entry. Tables sort
// first, then indexes, then the rest, each group in sqlite_master order.
std::vector<std::string> schemaOf(const QString &file, bool extras) {
    std::vector<std::string> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
    sqlite3_stmt *st = nullptr;
    // tables first, then the search index, indexes and triggers
    sqlite3_prepare_v2(db,
                       "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND (tbl_name IN ('variations', "
                       "'variations_location_details', 'product_locations') OR name = 'variations_search') "
                       "AND type <> 'trigger' AND (?1 OR type = 'table' AND name NOT LIKE 'variations_search%') "
                       "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid",
                       -1, &st, nullptr);
    // 1 makes ?1 true so the type filter is skipped; 0 applies it.
    sqlite3_bind_int(st, 1, extras ? 1 : 0);
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

CatalogueFloor catalogueFloorOf(const QString &file) {
    CatalogueFloor f;
    f.rows = readRows(file, {"variations", "variations_location_details", "product_locations"});
    f.tables = schemaOf(file, false);
    // The rfind at position 0 is a prefix test, so only the virtual table's definition is kept
    // from the wider list.
    for (const std::string &sql : schemaOf(file, true))
        if (sql.rfind("CREATE VIRTUAL TABLE", 0) == 0) f.searchIndex.push_back(sql);
    // The schema holds tables and the search index but no indexes; those run after the rows, as
    // the download does.
    f.schema = f.tables;
    f.schema.insert(f.schema.end(), f.searchIndex.begin(), f.searchIndex.end());
    for (const QString &sql : DbProvider::catalogueIndexes(DbProvider::CatalogueIndexes::FirstLists))
        f.after.push_back(sql.toStdString());
    // The full-text 'rebuild' command, placed last so the index is built from the rows already
    // inserted.
    f.after.push_back("INSERT INTO variations_search (variations_search) VALUES ('rebuild')");
    return f;
}

namespace {
// One prepared insert per table, bound by position.
void insertRows(sqlite3 *db, const std::vector<Rows> &rows) {
    for (const Rows &r : rows) {
        std::string sql = "INSERT INTO " + r.table + " (";
        std::string marks;
        // Columns {a, b} of table t build "INSERT INTO t (a, b) VALUES (?, ?)".
        for (size_t c = 0; c < r.columns.size(); ++c) {
            sql += (c ? ", " : "") + r.columns[c];
            marks += c ? ", ?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        for (const auto &row : r.values) {
            for (size_t c = 0; c < row.size(); ++c) {
                const QVariant &v = row[c];
                // SQLite parameters count from 1.
                const int i = int(c) + 1;
                if (v.isNull()) sqlite3_bind_null(st, i);
                else if (v.typeId() == QMetaType::LongLong) sqlite3_bind_int64(st, i, v.toLongLong());
                else if (v.typeId() == QMetaType::Double) sqlite3_bind_double(st, i, v.toDouble());
                else {
                    // Any value that is not null, LongLong or Double is read as a QByteArray, as
                    // readRows stores it; SQLITE_STATIC lets SQLite use these bytes uncopied,
                    // which holds because the Rows outlive the step.
                    const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
                    sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_STATIC);
                }
            }
            sqlite3_step(st);
            // The reset lets the same prepared statement be bound again for the next row.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
}
}  // namespace

namespace {
// One transaction on an open file: the statements before, the rows, the
// statements after; its ms from BEGIN to the end of COMMIT.
double bareTransactionMs(sqlite3 *db, const std::vector<std::string> &before, const std::vector<Rows> &rows,
                         const std::vector<std::string> &after) {
    bool ok = true;
    // Once a statement fails, ok stays false and later exec calls are skipped, though insertRows
    // still runs.
    auto exec = [&](const std::string &sql) { ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    // elapsedMs is one measured run, so this is the transaction's single timing.
    const double ms = elapsedMs([&] {
        exec("BEGIN");
        for (const std::string &sql : before) exec(sql);
        insertRows(db, rows);
        for (const std::string &sql : after) exec(sql);
        exec("COMMIT");
    });
    if (!ok) std::fprintf(stderr, "the bare transaction failed: %s\n", sqlite3_errmsg(db));
    return ok ? ms : -1;
}
}  // namespace

double bareInsertMs(const QString &file, const std::vector<std::string> &schema, const std::vector<Rows> &rows,
                    const std::vector<std::string> &after) {
    // The old file is removed so the schema is created on a fresh file.
    QFile::remove(file);
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return -1;
    // The schema runs outside the timed transaction.
    for (const std::string &s : schema) sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr);
    const double ms = bareTransactionMs(db, {}, rows, after);
    sqlite3_close(db);
    return ms;
}

double bareReplaceMs(const QString &file, const std::vector<std::string> &before, const std::vector<Rows> &rows,
                     const std::vector<std::string> &after) {
    // The file is not removed here: it works on what bareInsertMs left.
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return -1;
    const double ms = bareTransactionMs(db, before, rows, after);
    sqlite3_close(db);
    return ms;
}

std::vector<std::pair<std::string, double>> bareEndStateMs(const QString &file, const std::vector<std::string> &schema,
                                                           const std::vector<Rows> &rows, const std::vector<Step> &steps) {
    std::vector<std::pair<std::string, double>> out;
    QFile::remove(file);
    // The fixed connection name is removed only after the inner block ends, once no QSqlDatabase
    // copy of it remains.
    const QString name = QStringLiteral("bench-end-state");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        // The raw handle belongs to the same connection the steps use, so their work lands inside
        // the same BEGIN.
        sqlite3 *h = db.open() ? KeptStatements::handleOf(db) : nullptr;
        bool ok = h != nullptr;
        for (const std::string &s : schema)
            if (ok) ok = sqlite3_exec(h, s.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
            out.emplace_back("insert", elapsedMs([&] { insertRows(h, rows); }));
            for (const Step &step : steps) {
                // After a failure later steps are not run but still get a near-zero entry; every
                // entry is cleared below.
                out.emplace_back(step.name, elapsedMs([&] { ok = ok && step.run(db); }));
            }
            out.emplace_back("commit", elapsedMs([&] { ok = ok && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }));
        }
        if (!ok) out.clear();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

void growth(const char *figure, int size, const QString &cell) {
    // Example: growth("rows", 1000, "12 ms") prints "@growth rows|1000|12 ms".
    std::printf("@growth %s|%d|%s\n", figure, size, qPrintable(cell));
}

void row(const char *name, int size, const QString &figure, const QString &baseline, double ratio) {
    // The ratio is printed with two decimals and an x, so 1.234 becomes "1.23x".
    std::printf("@row %s|%d|%s|%s|%.2fx\n", name, size, qPrintable(figure), qPrintable(baseline), ratio);
}

}  // namespace bench
