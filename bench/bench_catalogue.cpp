// Catalogue download and catalogue query over a large catalogue, beside raw
// SQLite insert speed on the same machine in the same run.
//   bench_catalogue [variations]   (default 20000)
#include "bench_support.h"
#include "test_env.h"
#include "models/database.h"
#include "models/system.h"
#include "models/variations.h"
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {
double rate(qint64 items, qint64 ms) { return ms > 0 ? items * 1000.0 / ms : 0; }

// Rows of the variations table written straight into a fresh file, one
// transaction, prepared statement reused: the machine's comparison figure.
qint64 rawInsertMs(int rows) {
    QTemporaryDir dir;
    qint64 ms = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench_raw");
        db.setDatabaseName(dir.path() + "/raw.db");
        if (!db.open()) return -1;
        QSqlQuery(db).exec(DbProvider::createStatement("variations"));
        QElapsedTimer t;
        t.start();
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO variations (product_id, variation_id, product_name, product_variation_name, "
                  "variation_name, display_name, sku, sub_sku, type, enable_stock, brand_id, unit_id, category_id, "
                  "sub_category_id, tax_id, default_sell_price, sell_price_inc_tax, product_image_url, "
                  "selling_price_group, product_description) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < rows; ++i) {
            const QVariant values[] = {i / 2, i, QString("Product %1").arg(i), "Size", "Small",
                                       QString("Product %1 Size  Small").arg(i), QString("TV%1").arg(i),
                                       QString("TV%1-1").arg(i), "variable", 1, 1, 1, 1, 6, 1, "10.0000", "11.0000",
                                       "http://127.0.0.1/img/default.png", "[{\"key\":1,\"value\":\"9.5000\"}]",
                                       QVariant(QMetaType(QMetaType::QString))};
            for (int c = 0; c < 20; ++c) q.bindValue(c, values[c]);
            q.exec();
        }
        db.commit();
        ms = t.elapsed();
        db.close();
    }
    QSqlDatabase::removeDatabase("bench_raw");
    return ms;
}

// What the test back end spends building and encoding the pages; it runs in
// this process, so that time is part of the download figure.
qint64 serverPagesMs(backend::TestBackend &b, int perPage) {
    QElapsedTimer t;
    t.start();
    const Json &items = b.data("variations")["data"];
    const int pages = int((items.size() + size_t(perPage) - 1) / size_t(perPage));
    for (int p = 1; p <= pages; ++p) {
        backend::Request req;
        req.path = "/connector/api/variation";
        req.queryItems = QUrlQuery(QString("per_page=%1&not_for_selling=0&page=%2").arg(perPage).arg(p));
        const QByteArray body = QByteArray::fromStdString(backend::TestBackend::page(items, req, b.baseUrl(), perPage).dump());
        if (body.isEmpty()) return -1;
    }
    return t.elapsed();
}

void queryFigures(const char *title, int runs, bool all) {
    Variations v;
    VariationFilter inStock;
    inStock.inStock = true;
    VariationFilter byName;
    byName.byAlphabets = 0;
    VariationFilter scan;
    scan.barcode = "TV00150-1-7";
    std::printf("%s\n", title);
    std::printf("  page 1, branch 1:                 %8.2f ms\n", bench::averageMs(runs, [&] { v.get(1, 1); }));
    if (!all) return;
    std::printf("  page 500, branch 1:               %8.2f ms\n", bench::averageMs(runs, [&] { v.get(1, 500); }));
    std::printf("  page 1, in stock only:            %8.2f ms\n", bench::averageMs(runs, [&] { v.get(1, 1, {}, inStock); }));
    std::printf("  page 1, by name:                  %8.2f ms\n", bench::averageMs(runs, [&] { v.get(1, 1, {}, byName); }));
    std::printf("  page 1, search \"organic\":         %8.2f ms\n", bench::averageMs(runs, [&] { v.get(1, 1, "organic"); }));
    std::printf("  barcode scan:                     %8.2f ms\n", bench::averageMs(runs, [&] { v.get(1, 0, {}, scan); }));
}
}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 20000;
    TestEnv::prepareProcess();
    if (TestEnv::signInDirect().isEmpty()) {
        std::fprintf(stderr, "cannot sign in at the test back end\n");
        return 1;
    }
    auto &b = TestEnv::backend();
    const Json big = backend::scaledCatalogue(b.data("variations"), count);
    qint64 stockRows = 0;
    for (const Json &r : big) stockRows += qint64(r["variation_location_details"].size());
    b.data("variations") = Json{{"max_per_page", 3000}, {"data", big}};

    const qint64 rawMs = rawInsertMs(count);
    std::printf("raw SQLite insert, %d variations rows, one transaction: %lld ms (%.0f rows/s)\n", count,
                static_cast<long long>(rawMs), rate(count, rawMs));

    Variations variations;
    for (int run = 1; run <= 2; ++run) {  // the second run replaces a full catalogue
        b.clearLog();
        QElapsedTimer t;
        t.start();
        const Outcome outcome = QCoro::waitFor(variations.refresh());
        const qint64 ms = t.elapsed();
        if (!outcome.ok) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(outcome.error));
            return 1;
        }
        std::printf("catalogue download %d: %d variations + %lld stock rows in %d pages: %lld ms "
                    "(%.0f variations/s, %.1fx the raw insert time)\n",
                    run, count, static_cast<long long>(stockRows), b.count("GET", "/connector/api/variation"),
                    static_cast<long long>(ms), rate(count, ms), rawMs > 0 ? double(ms) / rawMs : 0.0);
    }
    const qint64 serverMs = serverPagesMs(b, 3000);
    std::printf("  of which the test back end (same process) builds and encodes the pages: about %lld ms\n",
                static_cast<long long>(serverMs));
    System().insertProductLastSyncDateTimeNow();
    bench::addLocalSales(2000, count);
    queryFigures("catalogue query, 2000 local sales (6000 lines), with indexes:", 10, true);
    QSqlDatabase db = DbProvider().database();
    for (const char *name : {"idx_product_locations_product_location",
                             "idx_variations_location_details_variation_location", "idx_sell_lines_variation"})
        QSqlQuery(db).exec(QString("DROP INDEX %1").arg(name));
    queryFigures("the same without the indexes (one run):", 1, false);
    return 0;
}
