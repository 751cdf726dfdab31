// Catalogue download and catalogue query over a large catalogue, each
// figure beside its comparison measured in the same run:
//   bench_catalogue [variations] [--mirror]   (default 20000; --mirror: the download only)
// The download's pages are made before the clock starts and replayed from
// memory by the test back end, so the figure is the client's own work. Its
// comparison is a bare SQLite C-API insert of exactly the rows the download
// wrote, in one transaction. Each query case runs against the same query
// written plainly (every row's stock computed, the whole branch sorted).
// The download is run three times into an empty catalogue and three times
// replacing one, taking turns with its floors: the same rows written bare
// into the same tables, the same indexes and the search index made after
// them, in one transaction (into an empty file, and replacing the same
// catalogue in a full one); medians.
#include "bench_support.h"
#include "catalogue_reference.h"
#include "test_env.h"
#include "models/catalogue_query.h"
#include "models/database.h"
#include "models/kept_statements.h"
#include "models/system.h"
#include "models/variations.h"
#include <QCoreApplication>
#include <QFile>
#include <QCoroTask>
#include <QSqlQuery>
#include <malloc.h>
#include <sqlite3.h>

namespace {
const char *const kPath = "/connector/api/variation";

// Every page the client will ask for, made now and handed out as bytes.
int replayPages(backend::TestBackend &b, const Json &items, int perPage) {
    const int pages = int((items.size() + size_t(perPage) - 1) / size_t(perPage));
    for (int p = pages; p >= 1; --p) {  // the page-less first request matches last
        backend::Request req;
        req.path = kPath;
        req.queryItems = QUrlQuery(QString("per_page=%1&not_for_selling=0&page=%2").arg(perPage).arg(p));
        backend::Override o;
        o.body = backend::Override::Body::Bytes;
        o.bytes = QByteArray::fromStdString(backend::TestBackend::page(items, req, b.baseUrl(), perPage).dump());
        b.setOverride("GET", p == 1 ? QString(kPath) : QString("%1?page=%2").arg(kPath).arg(p), o);
    }
    return pages;
}

// 10,000 local sale lines of existing variations at every branch, dated
// after the download, so every stock figure has lines to subtract.
void addLocalLines(int lines) {
    QSqlDatabase db = DbProvider().database();
    QList<qint64> variations;
    QSqlQuery ids(db);
    ids.exec("SELECT variation_id FROM variations ORDER BY id");
    while (ids.next()) variations << ids.value(0).toLongLong();
    db.transaction();
    QSqlQuery s(db), l(db);
    s.prepare("INSERT INTO sell (transaction_date, location_id, is_quotation, status, is_synced) VALUES (?, ?, 0, 'final', 0)");
    l.prepare("INSERT INTO sell_lines (sell_id, product_id, variation_id, quantity, unit_price, is_completed) "
              "VALUES (?, 0, ?, 1, 10, 1)");
    for (int i = 0; i < lines / 4; ++i) {
        s.bindValue(0, "2999-01-01 10:00:00");
        s.bindValue(1, 1 + i % 3);
        s.exec();
        const QVariant id = s.lastInsertId();
        for (int k = 0; k < 4; ++k) {
            l.bindValue(0, id);
            l.bindValue(1, variations[(i * 7 + k * 13) % variations.size()]);
            l.exec();
        }
    }
    db.commit();
}

// The floor of a page: the same rows fetched by id with their kept stock, one
// statement prepared once, each row made a JSON map of its columns as the
// page's rows are (nothing else: no list, no order, no stamp).
class ByIds {
public:
    ByIds() {
        QString marks;
        for (int i = 0; i < Variations::pageSize; ++i) marks += i ? ", ?" : "?";
        const QByteArray sql = QString("SELECT V.*, ST.stock FROM variations V JOIN variations_stock ST "
                                       "ON ST.location_id = 1 AND ST.variation_id = V.variation_id AND ST.id = V.id WHERE V.id IN (%1) ORDER BY V.id")
                                   .arg(marks)
                                   .toUtf8();
        sqlite3_prepare_v3(KeptStatements::handleOf(DbProvider().database()), sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &s_,
                           nullptr);
    }
    ~ByIds() { sqlite3_finalize(s_); }
    void fetch(const std::vector<qint64> &ids) {
        for (int i = 0; i < Variations::pageSize; ++i)
            if (i < int(ids.size())) sqlite3_bind_int64(s_, i + 1, ids[size_t(i)]);
            else sqlite3_bind_null(s_, i + 1);
        const int n = sqlite3_column_count(s_);
        Json rows = Json::array();
        while (sqlite3_step(s_) == SQLITE_ROW) {
            Json row = Json::object();
            for (int c = 0; c < n; ++c) {
                const char *name = sqlite3_column_name(s_, c);
                switch (sqlite3_column_type(s_, c)) {
                case SQLITE_INTEGER: row[name] = qint64(sqlite3_column_int64(s_, c)); break;
                case SQLITE_FLOAT: row[name] = sqlite3_column_double(s_, c); break;
                case SQLITE_NULL: row[name] = nullptr; break;
                default:
                    row[name] = std::string(reinterpret_cast<const char *>(sqlite3_column_text(s_, c)),
                                            size_t(sqlite3_column_bytes(s_, c)));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(s_);
        rows_ = rows.size();
    }
    size_t rows_ = 0;

private:
    sqlite3_stmt *s_ = nullptr;
};

std::vector<qint64> idsOf(const Json &rows) {
    std::vector<qint64> ids;
    for (const Json &r : rows) ids.push_back(r["id"].get<qint64>());
    return ids;
}

// A target beside its floor, also as a row of scripts/bench.sh's growth table.
void target(const char *name, int count, double median, double floor, const char *goal, bool met) {
    std::printf("  %-44s %7.3f ms  floor %7.3f ms  %5.1fx  %s: %s\n", name, median, floor, median / floor, goal,
                met ? "met" : "MISSED");
    bench::growth(qPrintable(QStringLiteral("%1 (goal: %2)").arg(name, goal)), count,
                  QStringLiteral("%1 ms, %2x floor%3").arg(median, 0, 'f', 3).arg(median / floor, 0, 'f', 1)
                      .arg(met ? "" : " MISSED"));
    bench::row(name, count, QStringLiteral("%1 ms").arg(median, 0, 'f', 3),
               QStringLiteral("floor %1 ms").arg(floor, 0, 'f', 3), median / floor);
}

int branchRows(int location) {
    QSqlQuery q(DbProvider().database());
    q.exec(QString("SELECT count(*) FROM variations V WHERE EXISTS (SELECT 1 FROM product_locations PL "
                   "WHERE PL.product_id = V.product_id AND PL.location_id = %1)").arg(location));
    return q.next() ? q.value(0).toInt() : 0;
}
}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int count = argc > 1 && argv[1][0] != '-' ? QString(argv[1]).toInt() : 20000;
    const bool mirrorOnly = app.arguments().contains(QStringLiteral("--mirror"));
    TestEnv::prepareProcess();
    if (TestEnv::signInDirect().isEmpty()) {
        std::fprintf(stderr, "cannot sign in at the test back end\n");
        return 1;
    }
    auto &b = TestEnv::backend();
    Json big = backend::scaledCatalogue(b.data("variations"), count);
    qint64 stockRows = 0;
    for (const Json &r : big) stockRows += qint64(r["variation_location_details"].size());
    const int pages = replayPages(b, big, 3000);
    big = Json();
    std::printf("== %d variations, %lld stock rows, %d pages replayed from memory ==\n", count,
                static_cast<long long>(stockRows), pages);

    // (1) the download; the tables derived from the catalogue are made once
    // it has returned, from the event loop (timed apart), and the pages the
    // counter shows first are read in between, as the layout after a
    // sign-in reads them.
    Variations variations;
    double mirrorMs[2] = {0, 0}, derivedMs[2] = {0, 0}, firstPagesMs[2] = {0, 0}, keyPressMs[2] = {0, 0};
    int keyPresses[2] = {0, 0};
    // A key press in the counter's search: an event loop turn and the first
    // page of the search, found as on a first visit.
    auto keyPress = [] {
        QCoreApplication::processEvents();
        CatalogueQuery::forgetPositions();
        Variations().get(1, 1, QStringLiteral("te"), {});
    };
    VariationFilter inStockFilter;
    inStockFilter.inStock = true;
    auto firstPages = [&] {
        return bench::elapsedMs([&] {
            Variations().get(1, 1, {}, {});
            Variations().get(1, 1, {}, inStockFilter);
        });
    };
    for (int i = 0; i < 2; ++i) {  // the second replaces a full catalogue
        Outcome outcome;
        mirrorMs[i] = bench::elapsedMs([&] { outcome = QCoro::waitFor(variations.refresh()); });
        if (!outcome.ok) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(outcome.error));
            return 1;
        }
        firstPagesMs[i] = firstPages();
        // The derived tables are made aside: meanwhile a key press (an event
        // loop turn and the search it asks for) is answered again and again
        // until they are in place; the slowest answer is the figure.
        double slowest = 0;
        int presses = 0;
        derivedMs[i] = bench::elapsedMs([&] {
            do {
                slowest = std::max(slowest, bench::elapsedMs(keyPress));
                ++presses;
            } while (DbProvider::derivedPending());
        });
        keyPressMs[i] = slowest;
        keyPresses[i] = presses;
        QSqlQuery kept(DbProvider().database());
        if (!kept.exec("SELECT valid FROM variations_stock_state") || !kept.next() || kept.value(0).toInt() != 1) {
            std::fprintf(stderr, "the derived tables were not made after the download\n");
            return 1;
        }
    }
    const double firstPagesAfter = firstPages();
    // The same key press once they are made: the fastest of a few.
    double keyPressAfter = 1e9;
    for (int i = 0; i < 20; ++i)
        keyPressAfter = std::min(keyPressAfter, bench::elapsedMs(keyPress));
    const QString file = DbProvider().database().databaseName();
    // The download's floor: the rows, the indexes the download makes with
    // them and the search index, bare; replacing, the old tables dropped
    // first (their freed pages not zeroed, as the download drops them).
    const bench::CatalogueFloor catalogueFloor = bench::catalogueFloorOf(file);
    const auto &rows = catalogueFloor.rows;
    const auto &tables = catalogueFloor.tables, &searchIndex = catalogueFloor.searchIndex;
    const auto &floorSchema = catalogueFloor.schema, &floorAfter = catalogueFloor.after;
    const QString bareFile = TestEnv::dir() + "/bare.db";
    std::vector<std::string> floorReplace{"PRAGMA secure_delete = FAST"};
    for (const char *table : {"variations_search", "variations", "variations_location_details", "product_locations"})
        floorReplace.push_back(std::string("DROP TABLE ") + table);
    floorReplace.insert(floorReplace.end(), floorSchema.begin(), floorSchema.end());
    std::vector<double> mirrorEmpty{mirrorMs[0]}, mirrorFull{mirrorMs[1]}, floorEmpty, floorFull, bareRows;
    auto floors = [&] {
        floorEmpty.push_back(bench::bareInsertMs(bareFile, floorSchema, rows, floorAfter));
        floorFull.push_back(bench::bareReplaceMs(bareFile, floorReplace, rows, floorAfter));
        bareRows.push_back(bench::bareInsertMs(bareFile, tables, rows));
    };
    floors();
    for (int round = 1; round < 3; ++round) {
        if (!variations.deleteVariationDetails()) {
            std::fprintf(stderr, "the catalogue cannot be emptied\n");
            return 1;
        }
        for (std::vector<double> *into : {&mirrorEmpty, &mirrorFull}) {
            Outcome outcome;
            into->push_back(bench::elapsedMs([&] { outcome = QCoro::waitFor(variations.refresh()); }));
            if (!outcome.ok) {
                std::fprintf(stderr, "download failed: %s\n", qPrintable(outcome.error));
                return 1;
            }
            while (DbProvider::derivedPending()) QCoreApplication::processEvents();
        }
        floors();
    }
    // The same end state built bare, each step after the rows are in, in one
    // transaction: what the mirror cannot do without.
    auto exec = [](QSqlDatabase &db, const QStringList &statements) {
        for (const QString &sql : statements)
            if (!QSqlQuery(db).exec(sql)) return false;
        return true;
    };
    const std::vector<bench::Step> endState{
        {"indexes", [&](QSqlDatabase &db) {
             return exec(db, DbProvider::catalogueIndexes(DbProvider::CatalogueIndexes::FirstLists));
         }},
        {"search index", [&](QSqlDatabase &db) {
             return exec(db, {QString::fromStdString(searchIndex.at(0)),
                              "INSERT INTO variations_search (variations_search) VALUES ('rebuild')"});
         }},
        {"derived tables", [&](QSqlDatabase &db) {
             QString error;
             // the tables they are made into, and the (empty) sale tables
             // the stock is worked out from
             QStringList tables{DbProvider::createStatement("system"), DbProvider::createStatement("sell"),
                                DbProvider::createStatement("sell_lines"), DbProvider::createStatement("sell_payments")};
             for (const QString &sql : DbProvider::indexStatements())
                 if (!sql.startsWith("CREATE TRIGGER")) tables << sql;
             // with the indexes of the chosen orders, made after a download's publish
             return exec(db, DbProvider::catalogueIndexes(DbProvider::CatalogueIndexes::ChosenOrders)) &&
                    exec(db, tables) && CatalogueQuery::writeOrders(db, &error) &&
                    CatalogueQuery::writeStock(db, System::dateTimeText(QDateTime::currentDateTime()), &error) &&
                    CatalogueQuery::writePairs(db, &error);
         }},
    };
    const double bare = bench::statsOf(bareRows).median;
    const double empty = bench::statsOf(mirrorEmpty).median, full = bench::statsOf(mirrorFull).median;
    const double emptyFloor = bench::statsOf(floorEmpty).median, fullFloor = bench::statsOf(floorFull).median;
    std::vector<std::pair<std::string, double>> floor;
    double floorMs = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto steps = bench::bareEndStateMs(bareFile, tables, rows, endState);
        double total = 0;
        for (const auto &step : steps) total += step.second;
        if (!steps.empty() && total < floorMs) {
            floorMs = total;
            floor = steps;
        }
    }
    QFile::remove(bareFile);
    std::printf("mirror into an empty catalogue: %8.0f ms   the same %zu + %zu + %zu rows, indexes and search index "
                "written bare: %.0f ms (%.2fx; target at most 2x)\n",
                empty, rows[0].values.size(), rows[1].values.size(), rows[2].values.size(), emptyFloor, empty / emptyFloor);
    std::printf("mirror replacing a catalogue:   %8.0f ms   the same replacing it bare: %.0f ms (%.2fx; target at most 2x)\n",
                full, fullFloor, full / fullFloor);
    std::printf("  (medians of three runs each; the rows alone written bare %.0f ms: the mirror %.1fx / %.1fx that)\n", bare,
                empty / bare, full / bare);
    auto runsOf = [](const std::vector<double> &ms) {
        QString out;
        for (const double m : ms) out += QStringLiteral("%1%2").arg(out.isEmpty() ? "" : " / ").arg(qRound(m));
        return out;
    };
    std::printf("  each run: the mirror %s ms (empty), %s ms (replacing); bare %s ms (empty), %s ms (replacing), %s ms (the "
                "rows alone)\n",
                qPrintable(runsOf(mirrorEmpty)), qPrintable(runsOf(mirrorFull)), qPrintable(runsOf(floorEmpty)),
                qPrintable(runsOf(floorFull)), qPrintable(runsOf(bareRows)));
    QString steps;
    for (const auto &[name, ms] : floor) steps += QStringLiteral("%1%2 %3").arg(steps.isEmpty() ? "" : " + ").arg(qRound(ms)).arg(name.c_str());
    std::printf("  the same end state built bare, in one transaction: %s = %.0f ms (%.1fx the bare insert); "
                "the mirror %.1fx / %.1fx that\n",
                qPrintable(steps), floorMs, floorMs / bare, empty / floorMs, full / floorMs);
    bench::growth("mirror, empty / replacing (x the same written bare)", count,
                  QStringLiteral("%1 / %2 ms (%3x / %4x)").arg(qRound(empty)).arg(qRound(full))
                      .arg(empty / emptyFloor, 0, 'f', 2).arg(full / fullFloor, 0, 'f', 2));
    bench::row("mirror into an empty catalogue", count, QStringLiteral("%1 ms").arg(qRound(empty)),
               QStringLiteral("bare, same indexes and search index %1 ms").arg(qRound(emptyFloor)), empty / emptyFloor);
    bench::row("mirror replacing a catalogue", count, QStringLiteral("%1 ms").arg(qRound(full)),
               QStringLiteral("bare replace, same indexes, search %1 ms").arg(qRound(fullFloor)), full / fullFloor);
    bench::row("mirror into an empty catalogue, beside the rows alone", count, QStringLiteral("%1 ms").arg(qRound(empty)),
               QStringLiteral("bare C insert of the rows %1 ms").arg(qRound(bare)), empty / bare);
    bench::row("mirror replacing a catalogue, beside the rows alone", count, QStringLiteral("%1 ms").arg(qRound(full)),
               QStringLiteral("bare C insert of the rows %1 ms").arg(qRound(bare)), full / bare);
    bench::growth("bare: the rows; with indexes, search index; replacing; the end state", count,
                  QStringLiteral("%1; %2; %3; %4 ms").arg(qRound(bare)).arg(qRound(emptyFloor)).arg(qRound(fullFloor)).arg(qRound(floorMs)));
    double derivedBare = 0;
    for (const auto &[name, ms] : floor)
        if (name == "derived tables") derivedBare = ms;
    std::printf("  the derived tables (and the chosen orders' indexes), made aside after the download returned: %.0f / %.0f ms (built bare %.0f ms); "
                "the mirror and them %.1fx / %.1fx the bare insert\n",
                derivedMs[0], derivedMs[1], derivedBare, (empty + derivedMs[0]) / bare, (full + derivedMs[1]) / bare);
    std::printf("  the counter's first two pages (all, in stock) before them: %.2f / %.2f ms, after them %.2f ms\n",
                firstPagesMs[0], firstPagesMs[1], firstPagesAfter);
    std::printf("  a key press (event loop turn and a search) while they are made aside: slowest %.2f / %.2f ms of %d / %d, "
                "after them %.2f ms\n",
                keyPressMs[0], keyPressMs[1], keyPresses[0], keyPresses[1], keyPressAfter);
    bench::row("key press right after the download, slowest", count, QStringLiteral("%1 ms").arg(keyPressMs[1], 0, 'f', 2),
               QStringLiteral("after the derived tables %1 ms").arg(keyPressAfter, 0, 'f', 2), keyPressMs[1] / keyPressAfter);
    bench::row("the derived tables, after the mirror (replacing)", count, QStringLiteral("%1 ms").arg(qRound(derivedMs[1])),
               QStringLiteral("built bare %1 ms").arg(qRound(derivedBare)), derivedMs[1] / derivedBare);
    bench::row("first two pages before the derived tables", count, QStringLiteral("%1 ms").arg(firstPagesMs[1], 0, 'f', 2),
               QStringLiteral("after them %1 ms").arg(firstPagesAfter, 0, 'f', 2), firstPagesMs[1] / firstPagesAfter);
    {
        // What the download's last step spends on the tables made from the
        // catalogue for its query, each made again here in a transaction that
        // is rolled back.
        QSqlDatabase db = DbProvider().database();
        QString error;
        auto made = [&](const std::function<bool()> &work) {
            db.transaction();
            const double ms = bench::elapsedMs([&] { work(); });
            db.rollback();
            return ms;
        };
        const double orders = made([&] { return CatalogueQuery::writeOrders(db, &error); });
        const double stock = made([&] { return CatalogueQuery::writeStock(db, std::nullopt, &error); });
        const double pairs = made([&] { return CatalogueQuery::writePairs(db, &error); });
        std::printf("  of the derived tables: stored orders %.0f ms, stock per branch %.0f ms, pairs of letters %.0f ms\n", orders,
                    stock, pairs);
    }
    if (mirrorOnly) return 0;
    const double rss = bench::residentMb();
    malloc_trim(0);
    std::printf("this process (the test back end and its pages too) after the download: %.0f MB, after malloc_trim %.0f MB\n",
                rss, bench::residentMb());

    // (2) the query, with 10,000 local sale lines
    System().insertProductLastSyncDateTimeNow();
    addLocalLines(10000);
    // For profiling the queries by hand (EXPLAIN QUERY PLAN in the sqlite3 shell).
    if (const QString copy = qEnvironmentVariable("TILLVORO_BENCH_COPY_DB"); !copy.isEmpty()) {
        QFile::remove(copy);
        QFile::copy(file, copy);
    }
    const int last = (branchRows(1) + Variations::pageSize - 1) / Variations::pageSize;
    auto f = [](auto set) {
        VariationFilter v;
        set(v);
        return v;
    };
    struct Case {
        const char *name;
        int page;
        QString search;
        VariationFilter filter;
        bool firstVisit = false;  // nothing remembered of the list (as after any write to the file)
    };
    const auto inStock = f([](VariationFilter &v) { v.inStock = true; });
    const auto byName = f([](VariationFilter &v) { v.byAlphabets = 0; });
    const QList<Case> cases{
        {"page 1", 1, {}, {}},
        {"middle page", last / 2, {}, {}},
        {"last page", last, {}, {}},
        {"common search \"coffee\"", 1, "coffee", {}},
        {"rare search \"Coffee Beans 41\"", 1, "Coffee Beans 41", {}},
        {"absent search \"zzqqxx\"", 1, "zzqqxx", {}},
        {"two-letter search \"qz\"", 1, "qz", {}},
        {"in stock, page 1", 1, {}, inStock},
        {"in stock, page 50", 50, {}, inStock},
        {"in stock, last pages", last / 2, {}, inStock},
        {"by name A-Z", 1, {}, byName},
        {"by name Z-A", 1, {}, f([](VariationFilter &v) { v.byAlphabets = 1; })},
        {"by name, last page", last, {}, byName},
        {"by price low-high", 1, {}, f([](VariationFilter &v) { v.byPrice = 0; })},
        {"by price high-low", 1, {}, f([](VariationFilter &v) { v.byPrice = 1; })},
        {"category 1", 1, {}, f([](VariationFilter &v) { v.categoryId = 1; })},
        {"category 1, by price", 1, {}, f([](VariationFilter &v) { v.categoryId = 1; v.byPrice = 0; })},
        {"barcode ABX1-7", 0, {}, f([](VariationFilter &v) { v.barcode = "ABX1-7"; })},
        {"middle page, first visit", last / 2, {}, {}, true},
        {"last page, first visit", last, {}, {}, true},
        {"in stock, page 50, first visit", 50, {}, inStock, true},
        {"in stock, last pages, first visit", last / 2, {}, inStock, true},
        {"by name, last page, first visit", last, {}, byName, true},
        {"page 1, first visit", 1, {}, {}, true},
        {"common search \"coffee\", first visit", 1, "coffee", {}, true},
        {"rare search, first visit", 1, "Coffee Beans 41", {}, true},
        {"absent search, first visit", 1, "zzqqxx", {}, true},
        {"two-letter search \"qz\", first visit", 1, "qz", {}, true},
        {"barcode ABX1-7, first visit", 0, {}, f([](VariationFilter &v) { v.barcode = "ABX1-7"; }), true},
    };
    const int runs = count > 20000 ? 50 : 200;
    const int referenceRuns = count > 20000 ? 5 : 20;
    std::printf("catalogue query, branch 1 (%d pages), %d local sale lines: median / p99 over %d calls, "
                "beside the plain query (median of %d)\n", last, 10000, runs, referenceRuns);
    std::printf("  (\"first visit\": nothing remembered of the list, as on the first call after any write)\n");
    std::printf("  %-38s %9s %9s %11s  %s\n", "case", "median", "p99", "plain", "same rows / target");
    for (const Case &c : cases) {
        const std::function<void()> before = c.firstVisit ? std::function<void()>(CatalogueQuery::forgetPositions)
                                                          : std::function<void()>();
        if (before) before();
        const bool same = Variations().get(1, c.page, c.search, c.filter).rows == referencePage(1, c.page, c.search, c.filter);
        const bench::Stats s = bench::measure(runs, [&] { Variations().get(1, c.page, c.search, c.filter); }, before);
        const bench::Stats r = bench::measure(referenceRuns, [&] { referencePage(1, c.page, c.search, c.filter); });
        const bool barcode = c.filter.barcode.has_value();
        std::printf("  %-38s %6.3f ms %6.3f ms %8.3f ms  %s / %s\n", c.name, s.median, s.p99, r.median,
                    same ? "yes" : "NO", barcode ? "under 0.1 ms" : "median under 2 ms, p99 under 10 ms");
    }
    {
        // A scanner reads another code at every call.
        QList<QString> codes;
        QSqlQuery q(DbProvider().database());
        q.exec("SELECT sub_sku FROM variations V WHERE EXISTS (SELECT 1 FROM product_locations PL "
               "WHERE PL.product_id = V.product_id AND PL.location_id = 1) ORDER BY id LIMIT 500");
        while (q.next()) codes << q.value(0).toString();
        bool same = !codes.isEmpty();
        for (int i = 0; i < codes.size(); i += 50) {
            VariationFilter v;
            v.barcode = codes[i];
            same = same && Variations().get(1, 0, {}, v).rows == referencePage(1, 0, {}, v);
        }
        int at = 0;
        auto next = [&] {
            VariationFilter v;
            v.barcode = codes[at++ % codes.size()];
            return v;
        };
        const bench::Stats s = bench::measure(runs, [&] { Variations().get(1, 0, {}, next()); });
        const bench::Stats r = bench::measure(referenceRuns, [&] { referencePage(1, 0, {}, next()); });
        std::printf("  %-38s %6.3f ms %6.3f ms %8.3f ms  %s / %s\n", "barcode, another code each call", s.median, s.p99,
                    r.median, same ? "yes" : "NO", "under 0.1 ms");
    }

    // (3) the targets, each beside its floor: the same rows fetched by id.
    std::printf("targets at %d variations: median over %d first visits (nothing remembered), beside the floor\n", count,
                runs);
    ByIds byIds;
    auto firstVisit = [&](int page, const QString &search, const VariationFilter &filter) {
        const Json rows = Variations().get(1, page, search, filter).rows;
        const std::vector<qint64> ids = idsOf(rows);
        const bench::Stats s = bench::measure(runs, [&] { Variations().get(1, page, search, filter); },
                                              CatalogueQuery::forgetPositions);
        const bench::Stats f = bench::measure(runs, [&] { byIds.fetch(ids); });
        return std::pair{s.median, f.median};
    };
    int stocked = 0;
    {
        QSqlQuery q(DbProvider().database());
        if (q.exec("SELECT count(*) FROM variations_stock WHERE location_id = 1 AND stock > 0") && q.next())
            stocked = (q.value(0).toInt() + Variations::pageSize - 1) / Variations::pageSize;
    }
    std::printf("  (branch 1: %d pages in stock)\n", stocked);
    for (const auto &[name, page] : {std::pair{"in stock, page 50", 50}, std::pair{"in stock, middle page", stocked / 2},
                                     std::pair{"in stock, last page", stocked}}) {
        const auto [ms, base] = firstVisit(page, {}, inStock);
        target(name, count, ms, base, "p50 under 1 ms", ms < 1.0);
    }
    const double searchGoal = count > 20000 ? 4.0 : 2.0;
    const char *searchText = "p50 under 2 ms (20,000), 4 ms (50,000)";
    for (const char *term : {"qz", "Qz", "ka", "ea", "e", "a", "zq", "be", "TV", "-1"}) {
        const auto [ms, base] = firstVisit(1, term, {});
        const QByteArray name = "search \"" + QByteArray(term) + "\"";
        target(name.constData(), count, ms, base, searchText, ms < searchGoal);
    }
    {
        // Deep pages among other queries: each call of a deep page (another
        // page each time, so none continues a list) follows a search and a
        // filtered page, as on the products screen; the floor is the same
        // rows by id among the same queries.
        const VariationFilter category = f([](VariationFilter &v) { v.categoryId = 1; });
        auto others = [&](int i) {
            Variations().get(1, 1 + i % 3, "coffee", {});
            Variations().get(1, 1 + i % 5, {}, category);
        };
        for (const auto &[name, filter] :
             {std::pair{"deep page among other queries", VariationFilter{}}, std::pair{"deep page by name, among others", byName}}) {
            // The ids of each call's page, found beforehand; then the page and
            // its floor take turns at going first, since whichever goes second
            // finds the same rows' file pages already in the cache.
            auto pageOf = [&](int i) { return last / 4 + (i * 37) % (last / 2); };
            std::vector<std::vector<qint64>> pageIds;
            for (int i = 0; i < runs; ++i) pageIds.push_back(idsOf(Variations().get(1, pageOf(i), {}, filter).rows));
            std::vector<double> pageMs, floorMs;
            for (int i = 0; i < runs; ++i) {
                auto ours = [&] {
                    others(i);
                    pageMs.push_back(bench::timedMs([&] { Variations().get(1, pageOf(i), {}, filter); }));
                };
                auto floor = [&] {
                    others(i);
                    floorMs.push_back(bench::timedMs([&] { byIds.fetch(pageIds[size_t(i)]); }));
                };
                if (i % 2 == 0) {
                    ours();
                    floor();
                } else {
                    floor();
                    ours();
                }
            }
            const double ms = bench::statsOf(pageMs).median, base = bench::statsOf(floorMs).median;
            target(name, count, ms, base, "at most 1.5x the floor", ms <= 1.5 * base);
        }
    }
    return 0;
}
