// A POS cash sale of five lines saved locally (Sell::saveSale: the sale, its
// lines and its payment in one transaction, the stock kept per branch worked
// out again by the sale tables' triggers), median and p99, into a file that
// holds the mirrored catalogue and 2,300 sales of 5 lines (11,500 sale
// lines; `bench_sale [saves] [sale lines]`), beside a bare SQLite C-API transaction writing the same seven rows
// into a copy of that same file (whose triggers do the same stock work), and
// beside the same plain transaction into a copy without triggers. The three
// take turns, so all meet the disk in the same state: a run of one after the other measured the first one while
// the disk was still writing back the set-up.
#include "bench_support.h"
#include "test_env.h"
#include "models/database.h"
#include "models/sell.h"
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <sqlite3.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? QString(argv[1]).toInt() : 300;
    const int saleLines = argc > 2 ? QString(argv[2]).toInt() : 11500;
    TestEnv::prepareProcess();
    if (!TestEnv::signInWithCatalogue()) {
        std::fprintf(stderr, "cannot sign in and mirror the catalogue at the test back end\n");
        return 1;
    }
    // A file in use: earlier sales with their lines and payments.
    const int earlierSales = std::max(1, saleLines / 5);
    {
        QSqlDatabase db = DbProvider().database();
        db.transaction();
        QSqlQuery sale(db), line(db), pay(db);
        sale.prepare("INSERT INTO sell (transaction_date, invoice_no, contact_id, location_id, status, invoice_amount, "
                     "is_quotation, is_synced) VALUES ('2026-03-01 09:00:00.000', ?, 1, 1, 'final', 50, 0, 1)");
        line.prepare("INSERT INTO sell_lines (sell_id, product_id, variation_id, quantity, unit_price, is_completed) "
                     "VALUES (?, ?, ?, 1, 10, 1)");
        pay.prepare("INSERT INTO sell_payments (sell_id, method, amount, note) VALUES (?, 'cash', 50, '')");
        for (int i = 0; i < earlierSales; ++i) {
            sale.addBindValue(QStringLiteral("E%1").arg(i));
            sale.exec();
            const qint64 id = sale.lastInsertId().toLongLong();
            for (int k = 1; k <= 5; ++k) {
                line.addBindValue(id);
                line.addBindValue(k);
                line.addBindValue(1000 + (i * 5 + k) % 400);
                line.exec();
            }
            pay.addBindValue(id);
            pay.exec();
        }
        db.commit();
    }
    // The bare runs write into copies of the same file, taken before the
    // saves: one with the file's triggers, one without any (a plain
    // transaction of the same rows).
    const QString file = TestEnv::dir() + "/bare_sale.db", plainFile = TestEnv::dir() + "/plain_sale.db";
    for (const QString &copy : {file, plainFile}) {
        QFile::remove(copy);
        QFile::copy(DbProvider::filePath(*currentUserId()), copy);
    }
    ::sync();  // the set-up's writes on the disk before anything is timed

    // The same rows, bare: one transaction of 1 + 5 + 1 inserts.
    struct Bare {
        sqlite3 *db = nullptr;
        sqlite3_stmt *s = nullptr, *l = nullptr, *p = nullptr;
        explicit Bare(const QString &path, bool withoutTriggers) {
            sqlite3_open(path.toUtf8().constData(), &db);
            if (withoutTriggers) {
                std::vector<std::string> triggers;
                sqlite3_stmt *q = nullptr;
                sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &q, nullptr);
                while (sqlite3_step(q) == SQLITE_ROW) triggers.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
                sqlite3_finalize(q);
                for (const std::string &t : triggers) sqlite3_exec(db, ("DROP TRIGGER \"" + t + "\"").c_str(), nullptr, nullptr, nullptr);
            }
            sqlite3_prepare_v2(db, "INSERT INTO sell (transaction_date, invoice_no, contact_id, location_id, status, "
                                   "invoice_amount, is_quotation, is_synced) VALUES ('2026-03-04 10:05:00', ?, 1, 1, 'final', 50, 0, 0)",
                               -1, &s, nullptr);
            sqlite3_prepare_v2(db, "INSERT INTO sell_lines (sell_id, product_id, variation_id, quantity, unit_price, is_completed) "
                                   "VALUES (?, ?, ?, 1, 10, 1)", -1, &l, nullptr);
            sqlite3_prepare_v2(db, "INSERT INTO sell_payments (sell_id, method, amount, note) VALUES (?, 'cash', 50, '')", -1, &p,
                               nullptr);
        }
        ~Bare() {
            for (sqlite3_stmt *st : {s, l, p}) sqlite3_finalize(st);
            sqlite3_close(db);
        }
        void sale() {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_text(s, 1, "B1", -1, SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (int k = 1; k <= 5; ++k) {
                sqlite3_bind_int64(l, 1, id);
                sqlite3_bind_int(l, 2, k);
                sqlite3_bind_int(l, 3, 1000 + k);
                sqlite3_step(l);
                sqlite3_reset(l);
            }
            sqlite3_bind_int64(p, 1, id);
            sqlite3_step(p);
            sqlite3_reset(p);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    };
    Bare withTriggers(file, false), plain(plainFile, true);

    Sell sell;
    int ticket = 0;
    auto posSale = [&] {
        ++ticket;
        SaleSave save;
        save.sale = SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(50.0), QStringLiteral("B%1").arg(ticket),
                                     0, 1, Money::fromDouble(0.0), "final", 0, "2026-03-04 10:05:00.000");
        QList<SaleDraftLine> lines;
        for (int k = 1; k <= 5; ++k) {
            SaleDraftLine line;
            line.variationId = 1000 + k;
            line.productId = k;
            line.unitPrice = Money::fromDouble(10.0, 4);
            lines << line;
        }
        save.sale->lines = Sell::chargedLines(lines);
        save.sale->payments = {SalePaymentRecord::of(QStringLiteral("cash"), Money::fromDouble(50.0))};
        if (!sell.saveSale(save)) std::fprintf(stderr, "save failed\n");
    };
    std::vector<double> savedMs, bareMs, plainMs;
    for (int i = 0; i < runs; ++i) {
        savedMs.push_back(bench::timedMs(posSale));
        bareMs.push_back(bench::timedMs([&] { withTriggers.sale(); }));
        plainMs.push_back(bench::timedMs([&] { plain.sale(); }));
    }
    const bench::Stats saved = bench::statsOf(savedMs), bare = bench::statsOf(bareMs), plainStats = bench::statsOf(plainMs);
    std::printf("POS cash sale, 5 lines + 1 payment, saved locally into a file with %d sale lines (%d saves): "
                "median %.2f ms, p99 %.2f ms\n", earlierSales * 5, runs, saved.median, saved.p99);
    std::printf("  bare C-API transaction of the same 7 rows into a copy of the same file: median %.2f ms, p99 %.2f ms "
                "(the save is %.2fx; target at most 1.3x)\n", bare.median, bare.p99, saved.median / bare.median);
    bench::row("sale save on a used file (size: sale lines)", earlierSales * 5,
               QStringLiteral("%1 ms").arg(saved.median, 0, 'f', 2),
               QStringLiteral("bare transaction, same triggers, %1 ms").arg(bare.median, 0, 'f', 2),
               saved.median / bare.median);
    std::printf("  plain C-API transaction of the same 7 rows into a copy without triggers: median %.2f ms (the save is %.2fx)\n",
                plainStats.median, saved.median / plainStats.median);
    bench::row("sale save on a used file, beside a plain one (size: sale lines)", earlierSales * 5,
               QStringLiteral("%1 ms").arg(saved.median, 0, 'f', 2),
               QStringLiteral("plain transaction, no triggers, %1 ms").arg(plainStats.median, 0, 'f', 2),
               saved.median / plainStats.median);
    bench::growth("sale save (x the bare transaction; by sale lines in the file)", earlierSales * 5,
                  QStringLiteral("%1 / %2 ms (%3x)")
                      .arg(saved.median, 0, 'f', 2)
                      .arg(bare.median, 0, 'f', 2)
                      .arg(saved.median / bare.median, 0, 'f', 2));
    return 0;
}
