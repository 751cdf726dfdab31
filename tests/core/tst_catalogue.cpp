// The catalogue mirror (download into the three local tables) and the
// stock-aware catalogue query, against the test back end's catalogue.
#include "test_env.h"
#include "test_registry.h"
#include "apis/variations_api.h"
#include "config.h"
#include "models/database.h"
#include "models/product_model.h"
#include "models/system.h"
#include "models/variations.h"
#include "locale/my_localizations.h"
#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QScopeGuard>
#include <QTest>
#include <set>

namespace {
const char *const kVariationPath = "/connector/api/variation";

QVariant scalar(const QString &sql) {
    QSqlQuery q(DbProvider().database());
    if (!q.exec(sql) || !q.next()) return {};
    return q.value(0);
}
int count(const QString &table) { return scalar("SELECT count(*) FROM " + table).toInt(); }

Json &catalogue() { return TestEnv::backend().data("variations"); }
Json &records() { return catalogue()["data"]; }

// What a caller does: download, and stamp "product_last_sync" only on success.
Outcome refreshAsCaller() {
    const Outcome outcome = TestEnv::refreshCatalogue();
    if (outcome.ok) System().insertProductLastSyncDateTimeNow();
    return outcome;
}

// product_locations rows the download writes: those of the first record of
// each product on each page.
int expectedLocationRows(const Json &recs, int perPage) {
    int rows = 0;
    for (size_t start = 0; start < recs.size(); start += size_t(perPage)) {
        std::set<qint64> seen;
        for (size_t i = start; i < qMin(recs.size(), start + size_t(perPage)); ++i)
            if (seen.insert(recs[i]["product_id"].get<qint64>()).second) rows += int(recs[i]["product_locations"].size());
    }
    return rows;
}

bool soldAt(const Json &r, int location) {
    for (const Json &l : r["product_locations"])
        if (l["id"] == location) return true;
    return false;
}

// Every page of a query, read until a short page.
Json allRows(int location, const QString &search = {}, const VariationFilter &filter = {}) {
    Json rows = Json::array();
    for (int page = 1; page < 200; ++page) {
        Variations::Page p = Variations().get(location, page, search, filter);
        if (!p.outcome.ok) qFatal("catalogue query failed: %s", qPrintable(p.outcome.error));
        for (const Json &r : p.rows) rows.push_back(r);
        if (p.rows.size() < size_t(Variations::pageSize)) break;
    }
    return rows;
}

QStringList subSkus(const Json &rows) {
    QStringList out;
    for (const Json &r : rows) out << qs(r["sub_sku"].get<std::string>());
    return out;
}

Json rowOf(const Json &rows, qint64 variationId) {
    for (const Json &r : rows)
        if (r["variation_id"] == variationId) return r;
    return nullptr;
}

// A minimal variation record of the server.
Json recordCatalogue(int product, int variation, int enableStock, const Json &branches, const Json &stock) {
    Json locations = Json::array();
    for (const Json &b : branches) locations.push_back(Json{{"id", b}, {"business_id", 1}});
    Json details = Json::array();
    for (const Json &s : stock)
        details.push_back(Json{{"product_id", product}, {"variation_id", variation}, {"location_id", s[0]},
                               {"qty_available", s[1]}});
    return Json{{"product_id", product}, {"variation_id", variation}, {"product_name", "Item " + std::to_string(product)},
                {"product_variation_name", "DUMMY"}, {"variation_name", "DUMMY"}, {"sku", "S" + std::to_string(product)},
                {"sub_sku", "S" + std::to_string(variation)}, {"type", "single"}, {"enable_stock", enableStock},
                {"brand_id", nullptr}, {"unit_id", 1}, {"category_id", nullptr}, {"sub_category_id", nullptr},
                {"tax_id", nullptr}, {"default_sell_price", "10.0000"}, {"sell_price_inc_tax", "10.0000"},
                {"product_image_url", ""}, {"product_description", nullptr}, {"selling_price_group", Json::array()},
                {"product_locations", locations}, {"variation_location_details", details}};
}

// A local sale line: {"sale": "before"|"after"|"missing"|"none", "loc", "quotation", "completed", "qty"}.
void insertLine(const Json &line, int variation, int product) {
    QSqlDatabase db = DbProvider().database();
    QVariant sellId;
    const std::string sale = line.value("sale", "after");
    if (sale == "missing") sellId = 999999;
    else if (sale == "none") sellId = QVariant(QMetaType(QMetaType::Int));
    else {
        QSqlQuery s(db);
        s.prepare("INSERT INTO sell (transaction_date, location_id, is_quotation, status, is_synced) VALUES (?, ?, ?, ?, ?)");
        s.addBindValue(sale == "before" ? "2000-01-01 09:00:00" : "2999-01-01 09:00:00");
        s.addBindValue(line.value("loc", 2));
        s.addBindValue(line.value("quotation", 0));
        s.addBindValue("final");
        s.addBindValue(line.value("synced", 0));  // synced: on the server before the download
        QVERIFY(s.exec());
        sellId = s.lastInsertId();
    }
    QSqlQuery l(db);
    l.prepare("INSERT INTO sell_lines (sell_id, product_id, variation_id, quantity, unit_price, is_completed) "
              "VALUES (?, ?, ?, ?, 10, ?)");
    l.addBindValue(sellId);
    l.addBindValue(product);
    l.addBindValue(variation);
    l.addBindValue(line.value("qty", 1.0));
    l.addBindValue(line.value("completed", 1));
    QVERIFY(l.exec());
}

QByteArray fixture(const QString &name) {
    QFile f(QString(QT_TESTCASE_SOURCEDIR) + "/core/fixtures/" + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Every row of the three catalogue tables, one JSON line per row: the table,
// then each column (id first) as [its SQLite storage class, its value], reals
// with 17 digits and the back end's address as {base}.
QStringList catalogueRows() {
    QSqlDatabase db = DbProvider().database();
    const std::string base = ss(TestEnv::backend().baseUrl());
    QStringList lines;
    for (const char *table : {"variations", "variations_location_details", "product_locations"}) {
        QStringList columns;
        QSqlQuery info(db);
        info.exec(QString("PRAGMA table_info(%1)").arg(table));
        while (info.next()) columns << info.value("name").toString();
        QStringList select;
        for (const QString &c : columns) select << "typeof(" + c + ")" << c;
        QSqlQuery q(db);
        if (!q.exec("SELECT " + select.join(", ") + " FROM " + table + " ORDER BY id")) qFatal("cannot read %s", table);
        while (q.next()) {
            Json line = Json::array({table});
            for (int i = 0; i < columns.size(); ++i) {
                const QString type = q.value(2 * i).toString();
                const QVariant v = q.value(2 * i + 1);
                Json value;
                if (type == "integer") value = v.toLongLong();
                else if (type == "real") value = ss(QString::number(v.toDouble(), 'g', 17));
                else if (type == "text") {
                    std::string text = ss(v.toString());
                    if (text.rfind(base, 0) == 0) text = "{base}" + text.substr(base.size());
                    value = text;
                } else if (type == "blob") value = v.toByteArray().toHex().toStdString();
                line.push_back(Json::array({ss(type), value}));
            }
            lines << qs(line.dump());
        }
    }
    return lines;
}

// Everything a download leaves behind: the rows of the three tables
// (catalogueRows), their autoincrement counters, their indexes (name, table,
// columns), their triggers, the search index's matches for a few terms, the
// branches' stored orders, and no staging leftovers.
QStringList catalogueEndState() {
    QSqlDatabase db = DbProvider().database();
    QStringList lines = catalogueRows();
    auto add = [&](const QString &kind, const QString &sql) {
        QSqlQuery q(db);
        if (!q.exec(sql)) qFatal("cannot read %s: %s", qPrintable(kind), qPrintable(sql));
        while (q.next()) {
            Json line = Json::array({ss(kind)});
            for (int i = 0; i < q.record().count(); ++i) line.push_back(ss(q.value(i).toString()));
            lines << qs(line.dump());
        }
    };
    const QString tables = "('variations', 'variations_location_details', 'product_locations')";
    add("sequence", "SELECT name, seq FROM main.sqlite_sequence WHERE name IN " + tables + " ORDER BY name");
    add("index", "SELECT M.name, M.tbl_name, group_concat(coalesce(X.name, '') || ' ' || X.\"desc\" || ' ' || X.coll, ', ') "
                 "FROM sqlite_master M, pragma_index_xinfo(M.name) X WHERE M.type = 'index' AND M.tbl_name IN " + tables +
                 " AND X.key GROUP BY M.name ORDER BY M.name");
    add("trigger", "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN " + tables +
                   " ORDER BY name");
    for (const char *term : {"Coffee", "BIG", "null", "Loaf"})
        add(QString("search ") + term, QString("SELECT group_concat(rowid, ' ') FROM (SELECT rowid FROM variations_search "
                                               "WHERE variations_search MATCH '\"%1\"' ORDER BY rowid)").arg(term));
    add("order", "SELECT location_id, sort, group_concat(hex(ids), '') FROM (SELECT * FROM variations_order_parts "
                 "ORDER BY location_id, sort, part) GROUP BY location_id, sort ORDER BY location_id, sort");
    add("staging", "SELECT count(*) FROM (SELECT name FROM sqlite_master UNION ALL SELECT name FROM sqlite_temp_master) "
                   "WHERE name LIKE '%staging%'");
    return lines;
}

// Compares with a reference file of tests/core/fixtures; writes it instead
// when TILLVORO_WRITE_CATALOGUE_ROWS is set.
void compareWithReference(const QStringList &lines, const QString &name) {
    const QString reference = QString(QT_TESTCASE_SOURCEDIR) + "/core/fixtures/" + name;
    if (qEnvironmentVariableIsSet("TILLVORO_WRITE_CATALOGUE_ROWS")) {
        QFile out(reference);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((lines.join('\n') + '\n').toUtf8());
    }
    const QStringList expected = QString::fromUtf8(fixture(name)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) QCOMPARE(lines[i], expected[i]);
}
}  // namespace

class CatalogueTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(TestEnv::start());
    }

    // Once the first page has said how many pages there are (five here), the
    // pages after it are asked for a few at a time: at most three unanswered,
    // and a freed slot asks for the next page as soon as an answer is in, not
    // only once the pages before it are stored. The download still ends
    // whole, each page asked once.
    void pagesAskedAFewAtATime_data() {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("askedWhileHeld");
        // three unanswered: the fourth page waits for an answer
        QTest::newRow("pages 2-4 held") << QStringList{"2", "3", "4"} << QStringList{"", "2", "3", "4"};
        // pages 3 and 4 answered: page 5 asked while page 2 is still held
        QTest::newRow("page 2 held") << QStringList{"2"} << QStringList{"", "2", "3", "4", "5"};
    }
    void pagesAskedAFewAtATime() {
        QFETCH(QStringList, held);
        QFETCH(QStringList, askedWhileHeld);
        auto &b = TestEnv::backend();
        backend::Override late;
        late.delayMs = 6000;
        for (const QString &page : held) b.setOverride("GET", QString(kVariationPath) + "?page=" + page, late);
        auto asked = [&b] {
            QStringList pages;
            for (const auto &r : b.requests("GET", kVariationPath)) pages << r.queryValue("page");
            std::sort(pages.begin(), pages.end());
            return pages;
        };
        Variations variations;
        auto download = variations.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(asked(), askedWhileHeld, 5000);
        // Only an answer frees a slot, so with the held pages' answers still
        // out nothing more can have been asked.
        QTRY_COMPARE_WITH_TIMEOUT(b.heldAnswers(), int(held.size()), 5000);
        QCOMPARE(asked(), askedWhileHeld);
        const Outcome outcome = QCoro::waitFor(download);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(asked(), (QStringList{"", "2", "3", "4", "5"}));
        QCOMPARE(count("variations"), int(records().size()));
    }

    // The first page's count and "next" are read by a quick pass before the
    // page itself, to ask for the pages after it sooner. Both readings follow
    // one rule: a key given twice counts with its last value, a value of
    // another kind counts as none. Page 1 says its paging twice here (the
    // first time wrongly), once with a count given as a text, once after a
    // byte order mark: the pages asked are those the page's last words name,
    // each once, and the catalogue comes whole.
    void firstPagePaging_data() {
        QTest::addColumn<QString>("lastPage");  // the count as the page's last words give it
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("given twice") << "%1" << QByteArray();
        QTest::newRow("count as a text") << "\"%1\"" << QByteArray();
        QTest::newRow("after a byte order mark") << "%1" << QByteArray("\xEF\xBB\xBF");
    }
    void firstPagePaging() {
        QFETCH(QString, lastPage);
        QFETCH(QByteArray, before);
        auto &b = TestEnv::backend();
        const int perPage = catalogue()["max_per_page"].get<int>();
        const int pages = int((records().size() + size_t(perPage) - 1) / size_t(perPage));
        QVERIFY(pages > 3);
        Json data = Json::array();
        for (int i = 0; i < perPage; ++i) data.push_back(records()[size_t(i)]);
        const QString list = b.baseUrl() + kVariationPath;
        const QString wrong = QString(R"("links": {"next": "%1?per_page=1&page=2"}, "meta": {"last_page": 2})").arg(list);
        const QString right = QString(R"("links": {"next": "%1?page=9", "next": "%1?per_page=3000&not_for_selling=0&page=2"}, )"
                                      R"("meta": {"last_page": 1, "current_page": 1, "last_page": %2})")
                                  .arg(list, lastPage.arg(pages));
        backend::Override first;
        first.body = backend::Override::Body::Bytes;
        first.bytes = before + "{" + wrong.toUtf8() + ", \"data\": " + QByteArray::fromStdString(data.dump()) + ", " +
                      right.toUtf8() + "}";
        first.times = 1;
        b.setOverride("GET", kVariationPath, first);
        const Outcome outcome = refreshAsCaller();
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QStringList asked;
        for (const auto &r : b.requests("GET", kVariationPath)) {
            QVERIFY2(r.queryValue("per_page") != "1", qPrintable(r.query));  // the wrong first words
            asked << r.queryValue("page");
        }
        std::sort(asked.begin(), asked.end(), [](const QString &x, const QString &y) { return x.toInt() < y.toInt(); });
        QStringList expected{""};
        for (int n = 2; n <= pages; ++n) expected << QString::number(n);
        QCOMPARE(asked, expected);
        QCOMPARE(count("variations"), int(records().size()));
    }

    // The download ends at a page that names no page not read yet: its
    // "last_page", or a "next" that is empty, names the page itself or one
    // read before. Each page is asked once and the catalogue keeps what came.
    void pagingEnds_data() {
        QTest::addColumn<QString>("firstNext");   // %1: the list's address
        QTest::addColumn<QString>("firstMeta");
        QTest::addColumn<QString>("secondNext");  // empty: page 2 is not overridden
        QTest::addColumn<int>("requests");
        const QString self = "%1?per_page=3000&not_for_selling=0";
        QTest::newRow("next names the page itself") << self << "{}" << "" << 1;
        QTest::newRow("next is empty") << "" << "{}" << "" << 1;
        QTest::newRow("last_page reached") << "%1?page=2" << "{\"last_page\": 1}" << "" << 1;
        QTest::newRow("page 2 leads back to page 1") << "%1?page=2" << "{}" << self << 2;
        QTest::newRow("page 2 names itself") << "%1?page=2" << "{}" << "%1?page=2" << 2;
    }
    void pagingEnds() {
        QFETCH(QString, firstNext);
        QFETCH(QString, firstMeta);
        QFETCH(QString, secondNext);
        QFETCH(int, requests);
        auto &b = TestEnv::backend();
        const int perPage = catalogue()["max_per_page"].get<int>();
        const QString list = b.baseUrl() + kVariationPath;
        auto page = [&](int n, const QString &next, const QString &meta) {
            Json data = Json::array();
            for (int i = (n - 1) * perPage; i < n * perPage; ++i) data.push_back(records()[size_t(i)]);
            backend::Override o;
            o.body = backend::Override::Body::Bytes;
            o.bytes = ("{\"data\": " + QString::fromStdString(data.dump()) + ", \"links\": {\"next\": \"" +
                       QString(next).replace("%1", list) + "\"}, \"meta\": " + meta + "}").toUtf8();
            return o;
        };
        b.setOverride("GET", kVariationPath, page(1, firstNext, firstMeta));
        if (!secondNext.isEmpty()) b.setOverride("GET", QString(kVariationPath) + "?page=2", page(2, secondNext, "{}"));
        const Outcome outcome = refreshAsCaller();
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(b.count("GET", kVariationPath), requests);
        QCOMPARE(count("variations"), requests * perPage);
    }

    // A catalogue page beyond its limit fails the download; the catalogue
    // of before stays.
    void pageBeyondLimit() {
        QVERIFY(refreshAsCaller().ok);
        const int before = count("variations");
        Config::maxCatalogueReplyMb = 1;
        const auto restore = qScopeGuard([] { Config::maxCatalogueReplyMb = 256; });
        backend::Override o;
        o.body = backend::Override::Body::Bytes;
        o.bytes = "{\"data\": [], \"pad\": \"" + QByteArray(2 << 20, 'x') + "\"}";
        TestEnv::backend().setOverride("GET", QString(kVariationPath) + "?page=2", o);
        const Outcome outcome = refreshAsCaller();
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, QString("The server's reply is larger than the 1 MB this till takes"));
        QCOMPARE(count("variations"), before);
    }

    // A record nested deeper than any JSON the program takes (here 5,000
    // levels inside one field) fails its page cleanly; the catalogue of
    // before stays.
    void deepRecordRefused() {
        QVERIFY(refreshAsCaller().ok);
        const int before = count("variations");
        Json record = records()[0];
        const QByteArray text = QByteArray::fromStdString(record.dump());
        backend::Override o;
        o.body = backend::Override::Body::Bytes;
        o.bytes = "{\"data\": [" + text.chopped(1) + ", \"deep\": " + QByteArray(5000, '[') + QByteArray(5000, ']') +
                  "}], \"links\": {\"next\": null}}";
        TestEnv::backend().setOverride("GET", kVariationPath, o);
        const Outcome outcome = refreshAsCaller();
        QVERIFY(!outcome.ok);
        QCOMPARE(count("variations"), before);
    }

    void fullMirror() {
        auto &b = TestEnv::backend();
        const QString token = Api::storedToken();
        const Outcome outcome = refreshAsCaller();
        QVERIFY2(outcome.ok, qPrintable(outcome.error));

        const Json &recs = records();
        const int perPage = catalogue()["max_per_page"].get<int>();
        const int pages = int((recs.size() + size_t(perPage) - 1) / size_t(perPage));
        const auto log = b.requests("GET", kVariationPath);
        QCOMPARE(log.size(), pages);
        QCOMPARE(log[0].queryValue("per_page"), QString("3000"));
        QCOMPARE(log[0].queryValue("not_for_selling"), QString("0"));
        // The first page first; the pages it counted after it, each once
        // (a few at a time, so not always in arrival order).
        QCOMPARE(log[0].queryValue("page"), QString());
        QList<int> numbered;
        for (int i = 0; i < log.size(); ++i) {
            QCOMPARE(log[i].header("Authorization"), "Bearer " + token.toUtf8());
            if (i > 0) numbered << log[i].queryValue("page").toInt();
        }
        std::sort(numbered.begin(), numbered.end());
        QList<int> expected;
        for (int n = 2; n <= pages; ++n) expected << n;
        QCOMPARE(numbered, expected);

        int stockRows = 0;
        for (const Json &r : recs) stockRows += int(r["variation_location_details"].size());
        QCOMPARE(count("variations"), int(recs.size()));
        QCOMPARE(count("variations_location_details"), stockRows);
        QCOMPARE(count("product_locations"), expectedLocationRows(recs, perPage));

        // Exact rows.
        QSqlQuery q(DbProvider().database());
        QVERIFY(q.exec("SELECT product_id, variation_id, display_name, sku, sub_sku, type, enable_stock, brand_id, "
                       "category_id, sub_category_id, tax_id, default_sell_price, sell_price_inc_tax, "
                       "selling_price_group, product_description, typeof(default_sell_price), product_image_url "
                       "FROM variations WHERE sub_sku = 'AB%1'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toInt(), 1001);
        QCOMPARE(q.value(2).toString(), QString("Arabica Coffee Beans DUMMY  DUMMY"));
        QCOMPARE(q.value(3).toString(), QString("TV00001"));
        QCOMPARE(q.value(5).toString(), QString("single"));
        QCOMPARE(q.value(6).toInt(), 1);
        QCOMPARE(q.value(7).toInt(), 1);
        QCOMPARE(q.value(8).toInt(), 1);
        QCOMPARE(q.value(9).toInt(), 6);
        QVERIFY(q.value(10).isNull());
        QCOMPARE(q.value(11).toDouble(), 18.5);
        QCOMPARE(q.value(12).toDouble(), 18.5);
        QCOMPARE(q.value(13).toString(), QString("[{\"key\":1,\"value\":\"17.0000\"},{\"key\":2,\"value\":\"16.2500\"}]"));
        QCOMPARE(q.value(14).toString(), QString("Whole beans, medium roast"));
        QCOMPARE(q.value(15).toString(), QString("real"));
        QCOMPARE(q.value(16).toString(), b.baseUrl() + "/img/default.png");

        QCOMPARE(scalar("SELECT group_concat(location_id || ':' || qty_available, ' ') FROM "
                        "(SELECT * FROM variations_location_details WHERE variation_id = 1001 ORDER BY id)").toString(),
                 QString("1:12.5 2:40.0"));
        QVERIFY(scalar("SELECT selling_price_group IS NULL FROM variations WHERE sub_sku = 'ABX1'").toBool());
        QCOMPARE(scalar("SELECT selling_price_group FROM variations WHERE sub_sku = 'AB1'").toString(),
                 QString("[{\"key\":1,\"value\":\"3.5000\"}]"));
        QCOMPARE(scalar("SELECT display_name FROM variations WHERE sub_sku = 'CIT-X'").toString(),
                 QString("Citrus Juice Flavour  null"));
        // kept so in the file; shown without the missing name
        QCOMPARE(ProductModel::shownName(scalar("SELECT display_name FROM variations WHERE sub_sku = 'CIT-X'").toString()),
                 QString("Citrus Juice Flavour"));
        QCOMPARE(ProductModel::shownName("Tea null  Green"), QString("Tea Green"));
        // a product's one variation, named twice alike: the product's name
        QCOMPARE(ProductModel::shownName("Arabica Coffee Beans DUMMY  DUMMY"), QString("Arabica Coffee Beans"));
        QCOMPARE(ProductModel::shownName("Espresso Standard  Standard"), QString("Espresso"));
        QCOMPARE(ProductModel::shownName("Loaf Size  Small"), QString("Loaf Size  Small"));
        QCOMPARE(scalar("SELECT display_name FROM variations WHERE sub_sku = 'BAKE-S'").toString(),
                 QString("Baker's \"Best\" Loaf Size  Small"));
        // Three records of one product on one page: its two branches once.
        QCOMPARE(scalar("SELECT count(*) FROM product_locations WHERE product_id = 5").toInt(), 2);
        // A product whose records straddle a page boundary: its branches once per page.
        const Json &last = recs[size_t(perPage) - 1];
        QCOMPARE(recs[size_t(perPage)]["product_id"], last["product_id"]);
        QCOMPARE(scalar(QString("SELECT count(*) FROM product_locations WHERE product_id = %1")
                            .arg(last["product_id"].get<int>())).toInt(),
                 2 * int(last["product_locations"].size()));
        // A product sold nowhere has its variation but no branch.
        QCOMPARE(scalar("SELECT count(*) FROM product_locations WHERE product_id = 8").toInt(), 0);
        QCOMPARE(scalar("SELECT count(*) FROM variations WHERE product_id = 8").toInt(), 1);
    }

    // A page's rows go into the file many to a statement: the whole fixture
    // in one page (several statements' worth of each table, and some left
    // over) stores the same rows, every column and its type, as the same
    // records in pages of seven (each row on its own). A product's branches
    // are stored once per page, so those are compared once each.
    void rowsTheSameInPagesOfAnySize() {
        auto rowsWithoutIds = [] {
            QStringList lines;
            std::set<std::string> branches;
            for (const QString &line : catalogueRows()) {
                Json row = Json::parse(ss(line));
                row.erase(1);  // the id
                if (row[0] == "product_locations" && !branches.insert(row.dump()).second) continue;
                lines << qs(row.dump());
            }
            return lines;
        };
        catalogue()["max_per_page"] = 7;
        QVERIFY(refreshAsCaller().ok);
        QCOMPARE(TestEnv::backend().count("GET", kVariationPath), int(records().size() + 6) / 7);
        const QStringList small = rowsWithoutIds();
        QVERIFY(TestEnv::start());
        const int all = int(records().size());
        QVERIFY(all > 2 * 128);
        catalogue()["max_per_page"] = all;
        QVERIFY(refreshAsCaller().ok);
        QCOMPARE(TestEnv::backend().count("GET", kVariationPath), 1);
        QCOMPARE(count("variations"), all);
        QCOMPARE(count("product_locations"), expectedLocationRows(records(), all));
        const QStringList whole = rowsWithoutIds();
        QCOMPARE(whole.size(), small.size());
        for (int i = 0; i < whole.size(); ++i) QCOMPARE(whole[i], small[i]);
    }

    // What the mirror stores, every column of every row of the three tables,
    // stays what it has always been: the fixture catalogue, whose fifth page is
    // replaced by records of odd shapes (nulls, numbers given as texts, missing
    // and repeated keys, values of unexpected kinds, escapes and non-ASCII
    // text, product locations without an id) and followed by a page with
    // numbers beyond 64 bits. Downloaded twice, so the rows replace a catalogue.
    // TILLVORO_WRITE_CATALOGUE_ROWS=1 writes the reference file anew.
    void storedRowsStayTheSame() {
        auto &b = TestEnv::backend();
        const QList<QPair<int, QString>> pages{{5, "catalogue_edge_page.json"}, {6, "catalogue_fallback_page.json"}};
        for (const auto &[page, file] : pages) {
            backend::Override o;
            o.body = backend::Override::Body::Bytes;
            o.bytes = fixture(file);
            b.setOverride("GET", QString("%1?page=%2").arg(kVariationPath).arg(page), o);
        }
        for (int run = 0; run < 2; ++run) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Catalogue: skipped \\d+ product location"));
            const Outcome outcome = refreshAsCaller();
            QVERIFY2(outcome.ok, qPrintable(outcome.error));
        }
        QCOMPARE(b.count("GET", kVariationPath), 12);
        const QStringList rows = catalogueRows();
        const QString reference = QString(QT_TESTCASE_SOURCEDIR) + "/core/fixtures/catalogue_mirror_rows.jsonl";
        if (qEnvironmentVariableIsSet("TILLVORO_WRITE_CATALOGUE_ROWS")) {
            QFile out(reference);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write((rows.join('\n') + '\n').toUtf8());
        }
        const QStringList expected = QString::fromUtf8(fixture("catalogue_mirror_rows.jsonl")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows[i], expected[i]);
    }

    // The whole end state of a download (rows and their ids, counters,
    // indexes, triggers, search index, stored orders) over a small catalogue
    // of five pages, two of them of odd shapes: into an empty file, replacing
    // a catalogue (a record gone, one renamed), and a download that fails on
    // its third page after a first one (the first one's state, whole).
    void endState_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("reference");
        QTest::newRow("into an empty catalogue") << "once" << "catalogue_end_state_once.jsonl";
        // The search index then filled page by page while the next is on its way.
        QTest::newRow("pages slow to come") << "slow" << "catalogue_end_state_once.jsonl";
        QTest::newRow("replacing a catalogue") << "replace" << "catalogue_end_state_replace.jsonl";
        QTest::newRow("failing midway keeps the catalogue") << "fail" << "catalogue_end_state_once.jsonl";
    }
    void endState() {
        QFETCH(QString, scenario);
        QFETCH(QString, reference);
        auto &b = TestEnv::backend();
        Json &recs = records();
        recs.erase(recs.begin() + 24, recs.end());
        catalogue()["max_per_page"] = 6;
        for (const auto &[page, file] : QList<QPair<int, QString>>{{4, "catalogue_edge_page.json"},
                                                                   {6, "catalogue_fallback_page.json"}}) {
            backend::Override o;
            o.body = backend::Override::Body::Bytes;
            o.bytes = fixture(file);
            b.setOverride("GET", QString("%1?page=%2").arg(kVariationPath).arg(page), o);
        }
        if (scenario == "slow") b.setPageDelay(kVariationPath, 300, 300);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Catalogue: skipped \\d+ product location"));
        QVERIFY(refreshAsCaller().ok);
        if (scenario == "replace" || scenario == "fail") {
            recs.erase(recs.begin() + 1);
            recs[0]["product_name"] = "Arabica Beans";
            recs[0]["variation_location_details"] = Json::array();
        }
        if (scenario == "fail") {
            backend::Override o;
            o.status = 500;
            b.setOverride("GET", QString(kVariationPath) + "?page=3", o);
            QVERIFY(!refreshAsCaller().ok);
        } else if (scenario == "replace") {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Catalogue: skipped \\d+ product location"));
            QVERIFY(refreshAsCaller().ok);
        }
        compareWithReference(catalogueEndState(), reference);
        // The search index, filled beside the staged pages, holds exactly the
        // texts of the rows in place.
        QSqlQuery check(DbProvider().database());
        QVERIFY2(check.exec("INSERT INTO variations_search (variations_search, rank) VALUES ('integrity-check', 1)"),
                 qPrintable(check.lastError().text()));
    }

    // A later download replaces the catalogue: no rows of the old one stay.
    void secondDownloadReplaces() {
        QVERIFY(refreshAsCaller().ok);
        Json &recs = records();
        recs.erase(recs.begin() + 1);  // Barista Blend is gone
        recs[0]["product_name"] = "Arabica Beans";
        recs[0]["variation_location_details"] = Json::array();
        const int secureDelete = scalar("PRAGMA secure_delete").toInt();
        QVERIFY(refreshAsCaller().ok);
        // the old tables' pages are freed as they are; every other delete stays as the build sets it
        QCOMPARE(scalar("PRAGMA secure_delete").toInt(), secureDelete);
        QCOMPARE(count("variations"), int(recs.size()));
        QCOMPARE(scalar("SELECT count(*) FROM variations WHERE sub_sku = 'ABX1'").toInt(), 0);
        QCOMPARE(scalar("SELECT display_name FROM variations WHERE sub_sku = 'AB%1'").toString(),
                 QString("Arabica Beans DUMMY  DUMMY"));
        QCOMPARE(scalar("SELECT count(*) FROM variations_location_details WHERE variation_id = 1001").toInt(), 0);
        QCOMPARE(count("product_locations"), expectedLocationRows(recs, catalogue()["max_per_page"].get<int>()));
    }

    void failedPageKeepsCatalogue_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("badRecordKey");  // a page whose record lacks this key / has a wrong kind
        QTest::addColumn<QString>("error");
        using B = backend::Override::Body;
        QTest::newRow("server error") << 500 << int(B::Handler) << false << "" << "Internal Server Error";
        QTest::newRow("unauthorised") << 401 << int(B::Handler) << false << ""
                                      << "Failed to load data - status code: 401";
        QTest::newRow("html page") << 0 << int(B::Html) << false << "" << "server_reply_unreadable";
        QTest::newRow("malformed json") << 0 << int(B::Malformed) << false << "" << "server_reply_unreadable";
        QTest::newRow("dropped connection") << 0 << int(B::Handler) << true << ""
                                            << "Connection to API server failed due to internet connection";
        // A record that cannot be read: the translated text is shown, the log says which and why.
        QTest::newRow("record without stock list") << 0 << int(B::Json) << false << "variation_location_details"
                                                   << "server_reply_unreadable|variation_location_details is not a list";
        QTest::newRow("record with a number as name") << 0 << int(B::Json) << false << "product_name"
                                                      << "server_reply_unreadable|product_name is not a text";
        QTest::newRow("stock that is not a number") << 0 << int(B::Json) << false << "qty_available"
                                                    << "server_reply_unreadable|a qty_available is not a number";
    }
    void failedPageKeepsCatalogue() {
        QFETCH(int, status);
        QFETCH(int, body);
        QFETCH(bool, drop);
        QFETCH(QString, badRecordKey);
        QFETCH(QString, error);
        auto &b = TestEnv::backend();
        QVERIFY(refreshAsCaller().ok);
        const QString stamp = System().getProductLastSync().value_or(QString());
        QVERIFY(!stamp.isEmpty());
        const int rows = count("variations"), stockRows = count("variations_location_details"),
                  locationRows = count("product_locations");

        // The server's catalogue changes; its third page then fails.
        records()[0]["product_name"] = "Renamed On Server";
        backend::Override o;
        o.status = status;
        o.body = backend::Override::Body(body);
        o.drop = drop;
        if (!badRecordKey.isEmpty()) {
            Json bad = records()[size_t(2) * 100];
            if (badRecordKey == "qty_available") bad["variation_location_details"] =
                Json::array({Json{{"location_id", 1}, {"variation_id", 1}, {"qty_available", "lots"}}});
            else if (badRecordKey == "product_name") bad["product_name"] = 42;
            else bad.erase(ss(badRecordKey));
            o.json = Json{{"data", Json::array({records()[0], bad})}, {"links", Json{{"next", nullptr}}}};
        }
        b.setOverride("GET", QString(kVariationPath) + "?page=3", o);
        b.clearLog();
        QVERIFY(TestEnv::waitPast(QDateTime::currentMSecsSinceEpoch()));  // a new stamp would differ from the old one

        // "key|logged": the translated text of the key, and a warning naming the problem.
        const QStringList parts = error.split('|');
        const QString shown = parts[0].contains(' ') ? parts[0] : translate(parts[0]);
        if (parts.size() > 1)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Catalogue record 2 of page 3 rejected: " +
                                                                  QRegularExpression::escape(parts[1])));
        const Outcome outcome = refreshAsCaller();
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, shown);
        // The first page and the three after it together; page 5, the last,
        // only if page 2 or 4 was answered before the failing page, which is
        // the scheduler's choice (pagesAskedAFewAtATime holds answers to show
        // when the next page is asked). A dropped answer is asked again once
        // by the network layer itself.
        QVERIFY(TestEnv::settle());
        QStringList asked;
        for (const auto &r : b.requests("GET", kVariationPath))
            if (!asked.contains(r.queryValue("page"))) asked << r.queryValue("page");
        asked.removeAll(QStringLiteral("5"));
        std::sort(asked.begin(), asked.end());
        QCOMPARE(asked, (QStringList{"", "2", "3", "4"}));
        QCOMPARE(count("variations"), rows);
        QCOMPARE(count("variations_location_details"), stockRows);
        QCOMPARE(count("product_locations"), locationRows);
        QCOMPARE(scalar("SELECT product_name FROM variations WHERE sub_sku = 'AB%1'").toString(),
                 QString("Arabica Coffee Beans"));
        QCOMPARE(System().getProductLastSync().value_or(QString()), stamp);
        QCOMPARE(scalar("SELECT count(*) FROM (SELECT name FROM sqlite_master UNION ALL SELECT name FROM "
                        "sqlite_temp_master) WHERE name LIKE 'staging%'").toInt(), 0);
        QVERIFY(Variations().get(1, 1).outcome.ok);

        // Once the server answers again, the next refresh brings the change.
        b.clearOverrides();
        QVERIFY(refreshAsCaller().ok);
        QCOMPARE(scalar("SELECT product_name FROM variations WHERE sub_sku = 'AB%1'").toString(),
                 QString("Renamed On Server"));
    }

    // A product location without an id names no branch: that entry is left
    // out with a warning, the record and the rest of the page are stored.
    void productLocationWithoutId() {
        Json &recs = records();
        recs = Json::array({recordCatalogue(901, 9011, 1, Json::array({1, 2}), Json::array({Json::array({1, "4.0000"})})),
                            recordCatalogue(902, 9021, 1, Json::array({3}), Json::array())});
        recs[0]["product_locations"].push_back(Json{{"business_id", 1}, {"name", "no id"}});
        recs[0]["product_locations"].push_back(Json{{"id", nullptr}});
        recs[0]["product_locations"].push_back("3");
        QTest::ignoreMessage(QtWarningMsg, "Catalogue: skipped 3 product location(s) without an id");
        const Outcome outcome = refreshAsCaller();
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(count("variations"), 2);
        QCOMPARE(count("variations_location_details"), 1);
        QCOMPARE(scalar("SELECT group_concat(product_id || ':' || location_id, ' ') FROM "
                        "(SELECT * FROM product_locations ORDER BY id)").toString(),
                 QString("901:1 901:2 902:3"));
        QCOMPARE(Variations().get(2, 1).rows.size(), size_t(1));
    }

    // Two users' downloads: user B's refresh while user A's runs is B's own,
    // into B's file with B's token; A's stops when B signs in and A's file
    // keeps its catalogue.
    void twoUsersDownloads() {
        auto &b = TestEnv::backend();
        QVERIFY(refreshAsCaller().ok);  // user 1's catalogue of before
        const int userOneRows = count("variations");
        const QString tokenOne = Api::storedToken();
        records().erase(records().begin(), records().begin() + 10);
        backend::Override slow;
        slow.delayMs = 800;
        slow.times = 1;
        b.setOverride("GET", kVariationPath, slow);
        b.clearLog();

        Variations forOne;
        auto downloadOne = forOne.refresh();
        QTRY_COMPARE(b.count("GET", kVariationPath), 1);  // user 1's first page is on its way
        const QString tokenTwo = TestEnv::signInDirect("cashier", "cashier1234");
        QCOMPARE(*currentUserId(), 2);
        Variations forTwo;
        const Outcome two = QCoro::waitFor(forTwo.refresh());
        QVERIFY2(two.ok, qPrintable(two.error));
        const Outcome one = QCoro::waitFor(downloadOne);
        QVERIFY(!one.ok);
        QVERIFY2(one.error.contains("user changed"), qPrintable(one.error));

        QCOMPARE(count("variations"), int(records().size()));  // user 2's file
        const auto requests = b.requests("GET", kVariationPath);
        QCOMPARE(requests[0].header("Authorization"), "Bearer " + tokenOne.toUtf8());
        for (int i = 1; i < requests.size(); ++i)
            QCOMPARE(requests[i].header("Authorization"), "Bearer " + tokenTwo.toUtf8());
        setCurrentUserId(1);
        QCOMPARE(count("variations"), userOneRows);
        QCOMPARE(scalar("SELECT count(*) FROM (SELECT name FROM sqlite_master UNION ALL SELECT name FROM "
                        "sqlite_temp_master) WHERE name LIKE 'staging%'").toInt(), 0);
    }

    void pageAddress_data() {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("expected");  // with BASE for the configured server
        QTest::newRow("same server") << "BASE/connector/api/variation?per_page=3000&page=2"
                                     << "BASE/connector/api/variation?per_page=3000&page=2";
        QTest::newRow("relative") << "/connector/api/variation?page=2" << "BASE/connector/api/variation?page=2";
        QTest::newRow("another host") << "https://cdn.example:8443/connector/api/variation?page=2&per_page=3000"
                                      << "BASE/connector/api/variation?page=2&per_page=3000";
        QTest::newRow("user info") << "http://user:pw@evil.example/connector/api/variation?page=4"
                                   << "BASE/connector/api/variation?page=4";
    }
    void pageAddress() {
        QFETCH(QString, next);
        QFETCH(QString, expected);
        const QString base = TestEnv::backend().baseUrl();
        next.replace("BASE", base);
        expected.replace("BASE", base);
        const QUrl current(base + "/connector/api/variation?per_page=3000&not_for_selling=0");
        QCOMPARE(VariationsApi::pageAddress(next, current).toString(), expected);
    }

    // "next" links that name another server are followed on the configured
    // one, with the token, and never sent elsewhere.
    void nextLinkOnAnotherServer() {
        auto &b = TestEnv::backend();
        catalogue()["link_base"] = "http://catalogue.invalid:81";
        const Outcome outcome = refreshAsCaller();
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        const int perPage = catalogue()["max_per_page"].get<int>();
        const auto log = b.requests("GET", kVariationPath);
        QCOMPARE(log.size(), int((records().size() + size_t(perPage) - 1) / size_t(perPage)));
        for (const auto &r : log) QVERIFY(r.header("Authorization").startsWith("Bearer tok"));
        QCOMPARE(count("variations"), int(records().size()));
    }

    void concurrentRefreshesShareOneDownload_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("fails") << true;
    }
    void concurrentRefreshesShareOneDownload() {
        QFETCH(bool, fails);
        auto &b = TestEnv::backend();
        if (fails) {
            backend::Override o;
            o.status = 503;
            b.setOverride("GET", QString(kVariationPath) + "?page=2", o);
        }
        Variations first, second;
        auto a = first.refresh();
        auto c = second.refresh();
        const Outcome oa = QCoro::waitFor(a);
        const Outcome oc = QCoro::waitFor(c);
        QCOMPARE(oa.ok, !fails);
        QCOMPARE(oc.ok, oa.ok);
        QCOMPARE(oc.error, oa.error);
        int firstPages = 0;
        for (const auto &r : b.requests("GET", kVariationPath))
            if (r.queryValue("page").isEmpty()) ++firstPages;
        QCOMPARE(firstPages, 1);
        const int perPage = catalogue()["max_per_page"].get<int>();
        const int pages = int((records().size() + size_t(perPage) - 1) / size_t(perPage));
        // failing: the first page, then pages 2 to 4 asked for together
        QCOMPARE(b.count("GET", kVariationPath), fails ? 4 : pages);
        QCOMPARE(count("variations"), fails ? 0 : int(records().size()));

        // A refresh after the shared one has ended downloads again.
        b.clearOverrides();
        Variations third;
        QVERIFY(QCoro::waitFor(third.refresh()).ok);
        QCOMPARE(b.count("GET", kVariationPath), (fails ? 4 : pages) + pages);
    }

    void stockAvailable_data() {
        QTest::addColumn<int>("enableStock");
        QTest::addColumn<QString>("stock");    // [[branch, qty_available], ...]
        QTest::addColumn<QString>("lines");    // local sale lines of the variation
        QTest::addColumn<bool>("duplicateLocations");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("inStock");     // listed when only in-stock rows are asked for
        const QVariant none;
        QTest::newRow("untracked, no stock row, sales") << 0 << "[]" << "[{\"qty\": 3}, {\"qty\": 2, \"completed\": 0}]"
                                                        << false << QVariant(9999) << true;
        QTest::newRow("tracked, no stock row") << 1 << "[[1, \"50.0000\"]]" << "[]" << false << QVariant(0) << false;
        QTest::newRow("other enable_stock, no stock row") << 2 << "[]" << "[]" << false << none << false;
        QTest::newRow("open, later, quotation and other branch")
            << 1 << "[[2, \"10.0000\"], [3, \"20.0000\"]]"
            << "[{\"qty\": 3, \"completed\": 0, \"sale\": \"before\"}, {\"qty\": 2}, "
               "{\"qty\": 4, \"quotation\": 1}, {\"qty\": 4, \"quotation\": 1, \"completed\": 0}, {\"qty\": 5, \"loc\": 3}]"
            << false << QVariant(5.0) << true;
        QTest::newRow("sale before the download") << 1 << "[[2, \"10.0000\"]]"
                                                  << "[{\"qty\": 2, \"sale\": \"before\", \"synced\": 1}]"
                                                  << false << QVariant(10.0) << true;
        // Not on the server yet: its figure does not hold it, whatever the date.
        QTest::newRow("unsynced sale before the download") << 1 << "[[2, \"10.0000\"]]"
                                                           << "[{\"qty\": 2, \"sale\": \"before\"}]"
                                                           << false << QVariant(8.0) << true;
        QTest::newRow("open line without its sale") << 1 << "[[2, \"10.0000\"]]"
                                                    << "[{\"qty\": 4, \"completed\": 0, \"sale\": \"missing\"}]"
                                                    << false << QVariant(10.0) << true;
        QTest::newRow("open line of a new cart") << 1 << "[[2, \"10.0000\"]]"
                                                 << "[{\"qty\": 2, \"completed\": 0, \"sale\": \"none\"}]"
                                                 << false << QVariant(10.0) << true;
        QTest::newRow("untracked with a stock row") << 0 << "[[2, \"6.0000\"]]" << "[{\"qty\": 2}]"
                                                    << false << QVariant(4.0) << true;
        QTest::newRow("fractional stock") << 1 << "[[2, \"12.5000\"]]" << "[{\"qty\": 0.5}]"
                                          << false << QVariant(12.0) << true;
        QTest::newRow("sold out") << 1 << "[[2, \"3.0000\"]]" << "[{\"qty\": 3}]" << false << QVariant(0.0) << false;
        QTest::newRow("duplicate product_locations rows") << 1 << "[[2, \"10.0000\"]]" << "[{\"qty\": 2}]"
                                                          << true << QVariant(8.0) << true;
    }
    void stockAvailable() {
        QFETCH(int, enableStock);
        QFETCH(QString, stock);
        QFETCH(QString, lines);
        QFETCH(bool, duplicateLocations);
        QFETCH(QVariant, expected);
        QFETCH(bool, inStock);
        const int variation = 500, product = 50;
        Json recs = Json::array({recordCatalogue(product, variation, enableStock, Json::array({2, 3}), *parseJson(stock))});
        if (duplicateLocations) {
            // The product's branch listed twice, and a second variation of it
            // on the next page: product_locations holds branch 2 four times.
            recs[0]["product_locations"].push_back(recs[0]["product_locations"][0]);
            recs.push_back(recordCatalogue(product, variation + 1, 1, Json::array({2, 3, 2}), Json::array()));
        }
        catalogue() = Json{{"max_per_page", 1}, {"data", recs}};
        QVERIFY(refreshAsCaller().ok);
        if (duplicateLocations)
            QCOMPARE(scalar("SELECT count(*) FROM product_locations WHERE location_id = 2").toInt(), 4);
        const Json localLines = parseJson(lines).value();
        for (const Json &line : localLines) insertLine(line, variation, product);

        const Json rows = allRows(2);
        QCOMPARE(int(std::count_if(rows.begin(), rows.end(), [&](const Json &r) { return r["variation_id"] == variation; })), 1);
        const Json row = rowOf(rows, variation);
        if (expected.isValid()) {
            QVERIFY2(row["stock_available"].is_number(), row.dump().c_str());
            QCOMPARE(row["stock_available"].get<double>(), expected.toDouble());
        } else {
            QVERIFY(row["stock_available"].is_null());
        }
        VariationFilter onlyInStock;
        onlyInStock.inStock = true;
        QCOMPARE(!rowOf(allRows(2, {}, onlyInStock), variation).is_null(), inStock);
    }

    void queryNeedsDownloadTime() {
        QVERIFY(QCoro::waitFor(Variations().refresh()).ok);  // not stamped
        const Variations::Page page = Variations().get(1, 1);
        QVERIFY(!page.outcome.ok);
        QVERIFY(page.rows.empty());
    }

    void pages() {
        QVERIFY(refreshAsCaller().ok);
        Variations variations;
        const Json first = variations.get(1, 1).rows;
        QCOMPARE(first.size(), size_t(10));
        QCOMPARE(variations.get(1, 0).rows, first);
        QCOMPARE(variations.get(1, -3).rows, first);
        const Json second = variations.get(1, 2).rows;
        QCOMPARE(second.size(), size_t(10));
        QVERIFY(first.back()["id"].get<qint64>() < second.front()["id"].get<qint64>());

        // Every page of branch 1: the variations of products sold there, in id order.
        const Json all = allRows(1);
        QStringList expected;
        for (const Json &r : records())
            if (soldAt(r, 1)) expected << qs(r["sub_sku"].get<std::string>());
        QCOMPARE(subSkus(all), expected);
        for (size_t i = 1; i < all.size(); ++i) QVERIFY(all[i - 1]["id"].get<qint64>() < all[i]["id"].get<qint64>());
        QVERIFY(!subSkus(all).contains("WH-0"));  // sold nowhere
        QVERIFY(variations.get(0, 1).rows.empty());

        // A catalogue row: every column of variations, then stock_available.
        const QStringList columns{"id", "product_id", "variation_id", "product_name", "product_variation_name",
                                  "variation_name", "display_name", "sku", "sub_sku", "type", "enable_stock",
                                  "brand_id", "unit_id", "category_id", "sub_category_id", "tax_id",
                                  "default_sell_price", "sell_price_inc_tax", "product_image_url",
                                  "selling_price_group", "product_description", "stock_available"};
        QStringList keys;
        for (auto it = first[0].begin(); it != first[0].end(); ++it) keys << qs(it.key());
        QCOMPARE(keys, columns);
        const Json arabica = rowOf(all, 1001);
        QCOMPARE(arabica["stock_available"].get<double>(), 12.5);
        QCOMPARE(arabica["sell_price_inc_tax"].get<double>(), 18.5);
        QCOMPARE(arabica["selling_price_group"], Json("[{\"key\":1,\"value\":\"17.0000\"},{\"key\":2,\"value\":\"16.2500\"}]"));
    }

    void order_data() {
        QTest::addColumn<int>("byAlphabets");
        QTest::addColumn<int>("byPrice");
        QTest::newRow("name descending, price ascending") << 1 << 0;
        QTest::newRow("name ascending") << 0 << -1;
        QTest::newRow("price descending") << -1 << 1;
        QTest::newRow("unknown values: id only") << 7 << 2;
    }
    void order() {
        QFETCH(int, byAlphabets);
        QFETCH(int, byPrice);
        QVERIFY(refreshAsCaller().ok);
        VariationFilter f;
        if (byAlphabets >= 0) f.byAlphabets = byAlphabets;
        if (byPrice >= 0) f.byPrice = byPrice;
        const Json rows = allRows(2, {}, f);
        QVERIFY(rows.size() > 20);
        auto before = [&](const Json &a, const Json &b) {  // a sorts strictly before b
            const std::string na = a["product_name"], nb = b["product_name"];
            if ((byAlphabets == 0 || byAlphabets == 1) && na != nb) return byAlphabets == 0 ? na < nb : na > nb;
            const double pa = a["sell_price_inc_tax"], pb = b["sell_price_inc_tax"];
            if ((byPrice == 0 || byPrice == 1) && pa != pb) return byPrice == 0 ? pa < pb : pa > pb;
            return a["id"].get<qint64>() < b["id"].get<qint64>();
        };
        for (size_t i = 1; i < rows.size(); ++i)
            QVERIFY2(before(rows[i - 1], rows[i]), (rows[i - 1].dump() + " / " + rows[i].dump()).c_str());
    }

    void filters_data() {
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("brandId");
        QTest::addColumn<int>("categoryId");
        QTest::addColumn<int>("subCategoryId");
        QTest::newRow("brand") << 1 << "" << 1 << 0 << 0;
        QTest::newRow("category") << 2 << "" << 0 << 1 << 0;
        QTest::newRow("sub-category") << 3 << "" << 0 << 0 << 6;
        QTest::newRow("category and brand") << 1 << "" << 2 << 1 << 0;
        QTest::newRow("search, any case") << 1 << "cOfFeE" << 0 << 0 << 0;
        QTest::newRow("search in sub_sku") << 2 << "tv0001" << 0 << 0 << 0;
        QTest::newRow("search with quotes") << 2 << "Baker's \"Best\"" << 0 << 0 << 0;
        QTest::newRow("search and category") << 1 << "Organic" << 0 << 4 << 0;
        QTest::newRow("zero ids filter nothing") << 3 << "" << 0 << 0 << 0;
    }
    void filters() {
        QFETCH(int, location);
        QFETCH(QString, search);
        QFETCH(int, brandId);
        QFETCH(int, categoryId);
        QFETCH(int, subCategoryId);
        QVERIFY(refreshAsCaller().ok);
        VariationFilter f;
        f.brandId = brandId;
        f.categoryId = categoryId;
        f.subCategoryId = subCategoryId;
        QStringList expected;
        for (const Json &r : records()) {
            if (!soldAt(r, location)) continue;
            if (brandId && r["brand_id"] != brandId) continue;
            if (categoryId && r["category_id"] != categoryId) continue;
            if (subCategoryId && r["sub_category_id"] != subCategoryId) continue;
            if (!search.isEmpty() && !Variations::displayName(r).contains(search, Qt::CaseInsensitive) &&
                !qs(r["sub_sku"].get<std::string>()).contains(search, Qt::CaseInsensitive))
                continue;
            expected << qs(r["sub_sku"].get<std::string>());
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(subSkus(allRows(location, search, f)), expected);
    }

    void barcode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("percent sign") << "AB%1" << QStringList{"AB%1"};
        QTest::newRow("other case") << "ab%1" << QStringList{"AB%1"};
        QTest::newRow("underscore") << "A_C1" << QStringList{"A_C1"};
        QTest::newRow("plain") << "ABX1" << QStringList{"ABX1"};
        QTest::newRow("only a wildcard") << "%" << QStringList{};
        QTest::newRow("backslash") << "AB\\%1" << QStringList{};
        QTest::newRow("part of a code") << "AB" << QStringList{};
    }
    void barcode() {
        QFETCH(QString, code);
        QFETCH(QStringList, found);
        QVERIFY(refreshAsCaller().ok);
        VariationFilter f;
        f.barcode = code;
        QCOMPARE(subSkus(Variations().get(1, 0, {}, f).rows), found);
    }

    // The search text is looked for as typed: LIKE's wildcards are letters.
    void searchTakesWildcardsAsText() {
        QVERIFY(refreshAsCaller().ok);
        QCOMPARE(subSkus(allRows(1, "AB%1")), QStringList{"AB%1"});
        QCOMPARE(subSkus(allRows(1, "A_C")), QStringList{"A_C1"});
        QCOMPARE(subSkus(allRows(1, "%")), QStringList{"AB%1"});
    }

    void productMap_data() {
        QTest::addColumn<QString>("price");  // JSON
        QTest::addColumn<double>("unitPrice");
        QTest::newRow("group price") << "12.5" << 12.5;
        QTest::newRow("no price") << "null" << 18.5;
    }
    void productMap() {
        QFETCH(QString, price);
        QFETCH(double, unitPrice);
        QVERIFY(refreshAsCaller().ok);
        VariationFilter f;
        f.barcode = "AB%1";
        const Json rows = Variations().get(1, 0, {}, f).rows;
        QCOMPARE(rows.size(), size_t(1));
        const Json map = ProductModel().product(rows[0], *parseJson(price));
        QStringList keys;
        for (auto it = map.begin(); it != map.end(); ++it) keys << qs(it.key());
        QCOMPARE(keys, (QStringList{"variation_id", "product_id", "tax_rate_id", "discount_type", "quantity",
                                    "discount_amount", "stock_available", "display_name", "product_image_url",
                                    "enable_stock", "unit_price"}));
        QCOMPARE(map["variation_id"], Json(1001));
        QCOMPARE(map["product_id"], Json(1));
        QVERIFY(map["tax_rate_id"].is_null());
        QVERIFY(map["discount_type"].is_null());
        QVERIFY(map["quantity"].is_null());
        QVERIFY(map["discount_amount"].is_null());
        QCOMPARE(map["stock_available"].get<double>(), 12.5);
        QCOMPARE(map["display_name"], Json("Arabica Coffee Beans DUMMY  DUMMY"));
        QCOMPARE(map["enable_stock"], Json(1));
        QCOMPARE(map["unit_price"].get<double>(), unitPrice);
    }

    // The indexes the query relies on exist in a new file.
    void indexes() {
        for (const char *name : {"idx_product_locations_product_location",
                                 "idx_variations_location_details_variation_location", "idx_sell_lines_variation"})
            QCOMPARE(scalar(QString("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(name))
                         .toInt(), 1);
        QCOMPARE(scalar("PRAGMA user_version").toInt(), 7);
    }
};

TILLVORO_TEST(CatalogueTest, "catalogue")
#include "tst_catalogue.moc"
