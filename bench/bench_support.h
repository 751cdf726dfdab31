#pragma once
// Shared pieces of the benchmark programs: timing statistics, resident
// memory, and a bare SQLite C-API writer used as the machine's comparison.
#include "models/database.h"
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

struct Stats {
    double median = 0, p99 = 0;  // ms
};

// The median and p99 of timings (ms).
inline Stats statsOf(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    return Stats{at(0.5), at(0.99)};
}

// The ms one call of f takes.
inline double timedMs(const std::function<void()> &f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// `before` (not timed) runs ahead of every call.
inline Stats measure(int runs, const std::function<void()> &f, const std::function<void()> &before = {}) {
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        ms.push_back(timedMs(f));
    }
    return statsOf(std::move(ms));
}

inline double elapsedMs(const std::function<void()> &f) { return measure(1, f).median; }

// Resident memory of this process (MB), from /proc/self/status.
double residentMb();

// A table's rows as values ready to bind: the same rows written again.
struct Rows {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<QVariant>> values;
};
// Every row of the tables (all columns but id) read with the C API.
std::vector<Rows> readRows(const QString &file, const std::vector<std::string> &tables);
// The definitions to create the tables (and, with extras, their indexes
// and the search index).
std::vector<std::string> schemaOf(const QString &file, bool extras);

// The catalogue as the download leaves it, to be written bare: its rows
// (read from `file`), the tables, the search index, the two together
// (`schema`), and what the download makes after the rows (`after`: the
// indexes of the first lists, the search index rebuilt).
struct CatalogueFloor {
    std::vector<Rows> rows;
    std::vector<std::string> tables, searchIndex, schema, after;
};
CatalogueFloor catalogueFloorOf(const QString &file);

// A fresh file with the schema; the rows inserted in one transaction with
// one prepared statement per table, bound by position, then the statements
// after. Returns the ms of the transaction (from BEGIN to the end of COMMIT).
double bareInsertMs(const QString &file, const std::vector<std::string> &schema, const std::vector<Rows> &rows,
                    const std::vector<std::string> &after = {});
// The same on the file as bareInsertMs left it, in one transaction: the
// statements before (the old tables dropped and made anew), the rows, then
// the statements after.
double bareReplaceMs(const QString &file, const std::vector<std::string> &before, const std::vector<Rows> &rows,
                     const std::vector<std::string> &after);

// The same rows inserted as bareInsertMs does, then each step, all in one
// transaction on a fresh file (through a Qt connection, for the steps that
// take one): the ms of the insert, of each step and of the commit, in order.
// Empty when a step fails.
struct Step {
    std::string name;
    std::function<bool(QSqlDatabase &)> run;
};
std::vector<std::pair<std::string, double>> bareEndStateMs(const QString &file, const std::vector<std::string> &schema,
                                                           const std::vector<Rows> &rows, const std::vector<Step> &steps);

// A line that scripts/bench.sh gathers into the growth table at the end:
// "@growth <figure>|<size>|<cell>".
void growth(const char *figure, int size, const QString &cell);
// A line that scripts/bench.sh gathers into its table of figures, each
// beside its baseline of the same run: "@row <case>|<size>|<figure>|<baseline>|<ratio>".
void row(const char *name, int size, const QString &figure, const QString &baseline, double ratio);


// The products screen benchmark's helpers.

inline double averageMs(int runs, const std::function<void()> &f) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < runs; ++i) f();
    return double(t.nsecsElapsed()) / 1e6 / runs;
}

// Saved local sales of three lines each over the first `variations`
// variation ids (1001 on), dated after any catalogue download, at branches 1 to 3.
inline void addLocalSales(int sales, int variations) {
    QSqlDatabase db = DbProvider().database();
    db.transaction();
    QSqlQuery s(db), l(db);
    s.prepare("INSERT INTO sell (transaction_date, location_id, is_quotation, status, is_synced) VALUES (?, ?, 0, 'final', 0)");
    l.prepare("INSERT INTO sell_lines (sell_id, product_id, variation_id, quantity, unit_price, is_completed) "
              "VALUES (?, 0, ?, 1, 10, 1)");
    for (int i = 0; i < sales; ++i) {
        s.bindValue(0, "2999-01-01 10:00:00");
        s.bindValue(1, 1 + i % 3);
        s.exec();
        const QVariant id = s.lastInsertId();
        for (int k = 0; k < 3; ++k) {
            l.bindValue(0, id);
            l.bindValue(1, 1001 + (i * 7 + k * 13) % variations);
            l.exec();
        }
    }
    db.commit();
}

}  // namespace bench
