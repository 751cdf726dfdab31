#pragma once
// Shared steps of the benchmark programs.
#include "models/database.h"
#include <QElapsedTimer>
#include <QSqlQuery>
#include <functional>

namespace bench {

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
