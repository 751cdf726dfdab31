#pragma once
// Shared pieces of the benchmark programs: timing statistics, resident
// memory, and a bare SQLite C-API writer used as the machine's comparison.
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

inline Stats measure(int runs, const std::function<void()> &f) {
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    return Stats{at(0.5), at(0.99)};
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

// A fresh file with the schema; the rows inserted in one transaction with
// one prepared statement per table, bound by position, then the statements
// after. Returns the ms of the transaction (from BEGIN to the end of COMMIT).
double bareInsertMs(const QString &file, const std::vector<std::string> &schema, const std::vector<Rows> &rows,
                    const std::vector<std::string> &after = {});

}  // namespace bench
