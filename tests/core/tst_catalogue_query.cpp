// The catalogue query gives exactly the rows, in the same order and with the
// same values, as a plain reference query that computes every row's stock
// and filters, sorts and pages the whole branch: over the test catalogue,
// with local sales taking stock, for a table of query cases read page by
// page to the end, with the stock kept per branch and with it worked out
// from the sale lines. The stock kept per branch follows every sale write.
#include "catalogue_reference.h"
#include "test_env.h"
#include "test_registry.h"
#include "models/catalogue_query.h"
#include "models/database.h"
#include "models/product_model.h"
#include "models/sell.h"
#include "models/sell_database.h"
#include "models/staging.h"
#include "models/system.h"
#include "models/variations.h"
#include "sale_test_data.h"
#include <QCoroTask>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

void exec(const QString &sql) {
    QSqlQuery q(DbProvider().database());
    if (!q.exec(sql)) qFatal("%s", qPrintable(sql));
}

// Local sales over many variations of every branch: open cart lines,
// finished lines before and after the download, synced and not, quotations.
void addLocalSales() {
    QSqlDatabase db = DbProvider().database();
    db.transaction();
    QSqlQuery s(db), l(db);
    s.prepare("INSERT INTO sell (transaction_date, location_id, is_quotation, status, is_synced) VALUES (?, ?, ?, 'final', ?)");
    l.prepare("INSERT INTO sell_lines (sell_id, product_id, variation_id, quantity, unit_price, is_completed) "
              "VALUES (?, 0, ?, ?, 10, ?)");
    QSqlQuery ids(db);
    ids.exec("SELECT DISTINCT variation_id FROM variations ORDER BY variation_id");
    QList<qint64> variations;
    while (ids.next()) variations << ids.value(0).toLongLong();
    for (int i = 0; i < 120; ++i) {
        s.bindValue(0, i % 4 == 0 ? "2000-01-01 10:00:00" : "2999-01-01 10:00:00");
        s.bindValue(1, 1 + i % 3);
        s.bindValue(2, i % 7 == 0 ? 1 : 0);
        s.bindValue(3, i % 3 == 0 ? 0 : 1);
        s.exec();
        const QVariant id = s.lastInsertId();
        for (int k = 0; k < 4; ++k) {
            l.bindValue(0, id);
            l.bindValue(1, variations[(i * 11 + k * 29) % variations.size()]);
            l.bindValue(2, 0.5 + (i + k) % 9);
            l.bindValue(3, (i + k) % 5 == 0 ? 0 : 1);
            l.exec();
        }
    }
    db.commit();
}

// A variation with letters outside ASCII (whose case LIKE does not fold).
Json accentedRecord() {
    return Json{{"product_id", 9001}, {"variation_id", 99001}, {"product_name", "Café CRÈME Éclair"},
                {"product_variation_name", "DUMMY"}, {"variation_name", "DUMMY"}, {"sku", "CAFE1"},
                {"sub_sku", "CAFÉ-1"}, {"type", "single"}, {"enable_stock", 1}, {"brand_id", nullptr},
                {"unit_id", 1}, {"category_id", nullptr}, {"sub_category_id", nullptr}, {"tax_id", nullptr},
                {"default_sell_price", "3.0000"}, {"sell_price_inc_tax", "3.3000"}, {"product_image_url", ""},
                {"product_description", nullptr}, {"selling_price_group", Json::array()},
                {"product_locations", Json::array({Json{{"id", 1}}, Json{{"id", 2}}})},
                {"variation_location_details",
                 Json::array({Json{{"product_id", 9001}, {"variation_id", 99001}, {"location_id", 1}, {"qty_available", 4}}})}};
}

// A variation with an Arabic name and code.
Json arabicRecord() {
    Json r = accentedRecord();
    r["product_id"] = 9002;
    r["variation_id"] = 99002;
    r["product_name"] = "قهوة عربية";
    r["sub_sku"] = "عر-7";
    r["variation_location_details"][0]["product_id"] = 9002;
    r["variation_location_details"][0]["variation_id"] = 99002;
    return r;
}

// Rows without a name or a price (sorted first ascending, last descending),
// some of them with equal keys, at every branch.
void addRowsWithoutKeys() {
    exec("INSERT INTO variations (product_id, variation_id, product_name, display_name, sub_sku, enable_stock, "
         "sell_price_inc_tax) SELECT product_id, 70000 + id, CASE WHEN id % 3 = 0 THEN NULL ELSE product_name END, "
         "display_name, sub_sku || '-N', enable_stock, CASE WHEN id % 3 = 1 THEN NULL ELSE sell_price_inc_tax END "
         "FROM variations WHERE id % 9 = 4 AND id < 600");
}

VariationFilter filterOf(const QString &json) {
    const Json f = *parseJson(json);
    VariationFilter vf;
    if (f.contains("barcode")) vf.barcode = qs(f["barcode"].get<std::string>());
    if (f.contains("brand")) vf.brandId = f["brand"].get<int>();
    if (f.contains("category")) vf.categoryId = f["category"].get<int>();
    if (f.contains("sub")) vf.subCategoryId = f["sub"].get<int>();
    if (f.contains("name")) vf.byAlphabets = f["name"].get<int>();
    if (f.contains("price")) vf.byPrice = f["price"].get<int>();
    vf.inStock = f.value("stock", false);
    return vf;
}

// The page as the reference gives it, or a message saying how it differs.
QString differs(int location, int page, const QString &search, const VariationFilter &vf) {
    const Variations::Page got = Variations().get(location, page, search, vf);
    if (!got.outcome.ok) return "page " + QString::number(page) + " failed: " + got.outcome.error;
    const Json expected = referencePage(location, page, search, vf);
    if (got.rows == expected) return {};
    return QString("page %1:\n%2\nexpected:\n%3").arg(page).arg(qs(got.rows.dump()), qs(expected.dump()));
}

int countOf(const char *table) {
    QSqlQuery q(DbProvider().database());
    return q.exec(QString("SELECT count(*) FROM %1").arg(table)) && q.next() ? q.value(0).toInt() : -1;
}

int syncedOf(qint64 sale) {
    QSqlQuery q(DbProvider().database());
    return q.exec(QString("SELECT is_synced FROM sell WHERE id = %1").arg(sale)) && q.next() ? q.value(0).toInt() : -1;
}

bool stockKept() {
    QSqlQuery q(DbProvider().database());
    return q.exec("SELECT valid FROM variations_stock_state WHERE id = 1") && q.next() && q.value(0).toInt() == 1;
}

// The stock kept per branch and the search's pairs of letters made afresh
// (as at the open of a file), or set aside so that the query works the
// stock out from the sale lines and scans the rows for a short search.
void keepStock(bool kept) {
    QSqlDatabase db = DbProvider().database();
    QString error;
    if (kept) {
        if (!inTransaction(db, &error, [&] {
                return CatalogueQuery::writeStock(db, std::nullopt, &error) && CatalogueQuery::writePairs(db, &error);
            }))
            qFatal("%s", qPrintable(error));
    } else {
        exec("UPDATE variations_stock_state SET valid = 0");
        exec("DELETE FROM variations_pairs");
    }
}

// Rows of variations_stock whose stock is not the one the plain query
// works out from the catalogue and the sale lines.
int staleStockRows() {
    QSqlQuery q(DbProvider().database());
    const bool ok = q.exec(
        "SELECT count(*) FROM variations_stock ST JOIN variations V ON V.id = ST.id "
        "LEFT JOIN variations_location_details VLD ON VLD.id = (SELECT D.id FROM variations_location_details D "
        "WHERE D.variation_id = V.variation_id AND D.location_id = ST.location_id ORDER BY D.id LIMIT 1) "
        "WHERE ST.stock IS NOT (CASE WHEN VLD.id IS NULL THEN (CASE V.enable_stock WHEN 0 THEN 9999 WHEN 1 THEN 0 END) "
        "ELSE VLD.qty_available - COALESCE((SELECT SUM(SL.quantity) FROM sell_lines SL "
        "JOIN sell S ON S.id = SL.sell_id WHERE SL.variation_id = V.variation_id AND S.location_id = ST.location_id "
        "AND S.is_quotation = 0 AND (SL.is_completed = 0 OR S.is_synced IS NOT 1 OR S.transaction_date > "
        "(SELECT downloaded FROM variations_stock_state) OR S.id IN (SELECT sell_id FROM sell_synced_after_download))), "
        "0) END)");
    if (!ok || !q.next()) return -1;
    const int stale = q.value(0).toInt();
    // The counts of rows in stock by part of ids are the rows' own.
    QSqlQuery counts(DbProvider().database());
    const QString kept = counts.exec("SELECT group_concat(location_id || ':' || part || ':' || n, ' ') FROM "
                                     "(SELECT * FROM variations_stock_parts WHERE n > 0 ORDER BY location_id, part)") &&
                                 counts.next()
                             ? counts.value(0).toString()
                             : "?";
    counts.finish();
    const QString actual = counts.exec("SELECT group_concat(l || ':' || p || ':' || c, ' ') FROM (SELECT location_id l, "
                                       "id >> 8 p, count(*) c FROM variations_stock WHERE stock > 0 GROUP BY 1, 2 "
                                       "ORDER BY 1, 2)") &&
                                   counts.next()
                               ? counts.value(0).toString()
                               : "!";
    return stale + (kept == actual ? 0 : 1000000);
}

// Every page of the list, from the first to the end, as the reference gives it.
QString differsAnyPage(int location, const QString &search, const VariationFilter &vf) {
    for (int page = 1; page < 200; ++page) {
        const QString d = differs(location, page, search, vf);
        if (!d.isEmpty()) return d;
        if (referencePage(location, page, search, vf).size() < size_t(Variations::pageSize)) return {};
    }
    return {};
}
}  // namespace

class CatalogueQueryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(TestEnv::start());
        TestEnv::backend().data("variations")["data"].push_back(accentedRecord());
        TestEnv::backend().data("variations")["data"].push_back(arabicRecord());
        QVERIFY(TestEnv::refreshCatalogue().ok);
        System().insertProductLastSyncDateTimeNow();
        addLocalSales();
        addRowsWithoutKeys();
    }

    void sameAsReference_data() {
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");  // JSON: barcode, brand, category, sub, name, price, stock
        QTest::addColumn<bool>("kept");       // the stock kept per branch, or worked out
        const QList<std::tuple<const char *, int, QString, const char *>> cases{
            {"all of branch 1", 1, "", "{}"},
            {"all of branch 2", 2, "", "{}"},
            {"no such branch", 7, "", "{}"},
            {"in stock", 1, "", R"({"stock":true})"},
            {"in stock, branch 3", 3, "", R"({"stock":true})"},
            {"by name ascending", 2, "", R"({"name":0})"},
            {"by name descending", 1, "", R"({"name":1})"},
            {"by price ascending", 1, "", R"({"price":0})"},
            {"by price descending", 3, "", R"({"price":1})"},
            {"name and price", 1, "", R"({"name":1,"price":0})"},
            {"unknown orders", 1, "", R"({"name":5,"price":-1})"},
            {"in stock by price", 2, "", R"({"stock":true,"price":1})"},
            {"category", 2, "", R"({"category":1})"},
            {"brand, in stock", 1, "", R"({"brand":1,"stock":true})"},
            {"sub-category by name", 3, "", R"({"sub":6,"name":0})"},
            {"zero ids", 1, "", R"({"brand":0,"category":0,"sub":0})"},
            {"common search", 1, "coffee", "{}"},
            {"search any case", 2, "cOfFeE", R"({"name":1})"},
            {"search in sub_sku", 1, "tv0001", "{}"},
            {"rare search", 1, "pretzel", "{}"},
            {"absent search", 1, "zzqqxx", "{}"},
            {"short search", 1, "a", "{}"},
            {"two letters", 2, "ea", R"({"price":0})"},
            {"search keeps %", 1, "AB%1", "{}"},
            {"search keeps _", 1, "A_C", "{}"},
            {"search with quote", 2, "Baker's", "{}"},
            {"search, category, in stock", 1, "Organic", R"({"category":4,"stock":true})"},
            {"accented, same case", 1, "CRÈME", "{}"},
            {"accented, other case", 1, "crème", "{}"},
            {"accented, ASCII part other case", 2, "cAFÉ", "{}"},
            {"barcode", 1, "", R"({"barcode":"TV00014-2"})"},
            {"barcode other case", 1, "", R"({"barcode":"tv00014-2"})"},
            {"barcode with %", 1, "", R"({"barcode":"AB%1"})"},
            {"barcode with _", 1, "", R"({"barcode":"A_C1"})"},
            {"barcode only %", 1, "", R"({"barcode":"%"})"},
            {"barcode, part of a code", 1, "", R"({"barcode":"AB"})"},
            {"barcode accented", 1, "", R"({"barcode":"cafÉ-1"})"},
            {"barcode and search", 1, "Arabica", R"({"barcode":"AB%1"})"},
            {"barcode, in stock", 1, "", R"({"barcode":"TV00014-2","stock":true})"},
            {"barcode absent", 1, "", R"({"barcode":"NO-SUCH-CODE"})"},
            {"two letters, no match", 1, "qz", "{}"},
            {"two letters, mixed case", 1, "eA", "{}"},
            {"two letters, upper case, in stock", 2, "CO", R"({"stock":true})"},
            {"two letters of a code", 1, "tV", "{}"},
            {"two letters of a code, by price", 3, "0-", R"({"price":1})"},
            {"two letters, Arabic", 1, "قه", "{}"},
            {"two letters, Arabic code", 2, "عر", R"({"name":0})"},
            {"two letters, accented", 1, "Éc", "{}"},
            {"two letters, accented other case", 1, "éc", "{}"},
            {"two letters around a wildcard", 1, "Co%ee", "{}"},
            {"two letters and one", 1, "e_a", "{}"},
            {"two letters, barcode", 1, "TV", R"({"barcode":"TV00014-2"})"},
            {"one letter, rare", 1, "ق", "{}"},
            {"two letters by name", 1, "ff", R"({"name":1})"},
            {"two letters, in stock", 3, "ee", R"({"stock":true})"},
            {"search by name", 1, "coffee", R"({"name":0})"},
            {"search by price descending", 2, "tea", R"({"price":1})"},
            {"search in stock", 1, "coffee", R"({"stock":true})"},
            {"search around a wildcard", 1, "Cof_ee", "{}"},
            {"search, two parts", 1, "Cof%Bea", "{}"},
            {"search with double quote", 1, "Cof\"fee", "{}"},
            {"search for a sub_sku part", 2, "-N", R"({"price":0})"},
            {"name and price descending", 2, "", R"({"name":1,"price":1})"},
            {"price and name ascending, in stock", 1, "", R"({"name":0,"price":0,"stock":true})"},
        };
        for (const bool kept : {true, false})
            for (const auto &[name, location, search, filter] : cases)
                QTest::newRow(qPrintable(QString(name) + (kept ? "" : ", worked out")))
                    << location << search << QString(filter) << kept;
    }
    void sameAsReference() {
        QFETCH(int, location);
        QFETCH(QString, search);
        QFETCH(QString, filter);
        QFETCH(bool, kept);
        const VariationFilter vf = filterOf(filter);
        keepStock(kept);
        QCOMPARE(stockKept(), kept);
        int rows = 0;
        for (int page = 0; page < 100; ++page) {
            const Variations::Page got = Variations().get(location, page, search, vf);
            QVERIFY(got.outcome.ok);
            const Json expected = referencePage(location, page, search, vf);
            if (got.rows != expected)
                QFAIL(qPrintable(QString("page %1:\n%2\nexpected:\n%3").arg(page).arg(qs(got.rows.dump()), qs(expected.dump()))));
            rows += int(got.rows.size());
            if (got.rows.size() < size_t(Variations::pageSize)) break;
        }
        qDebug() << rows << "rows";
    }

    // Every local sale write keeps the stock per branch in step in its own
    // transaction: after each, every kept row equals the stock worked out
    // from the sale lines, the stock stays kept, and the pages in stock of
    // both branches touched are the reference's.
    void stockFollowsSaleWrites_data() {
        QTest::addColumn<QString>("write");
        for (const char *w : {"open line of the new cart", "open line of a stored sale", "cart quantity changed",
                              "cart line removed", "sale saved", "sale saved, dated before the download",
                              "quotation saved", "sale of a variation whose stock is not managed",
                              "sale edited: quantity", "sale edited: line removed", "sale edited: line added",
                              "sale moved to another branch", "sale turned into a quotation", "sale deleted",
                              "sale uploaded", "sale uploaded, then edited", "sale lines left without their sale",
                              "sales wiped at sign-in", "sold in fractions"})
            QTest::newRow(w) << QString(w);
    }
    void stockFollowsSaleWrites() {
        QFETCH(QString, write);
        keepStock(true);
        const VariationFilter inStock = filterOf(R"({"stock":true})");
        // Managed rows of branch 1 with stock, and one whose stock is not managed.
        QList<Json> managed;
        Json unmanaged;
        for (int page = 1; managed.size() < 3 || unmanaged.is_null(); ++page) {
            const Json rows = referencePage(1, page, {}, {});
            QVERIFY(!rows.empty());
            for (const Json &r : rows) {
                if (!r["stock_available"].is_number()) continue;
                const double left = r["stock_available"].get<double>();
                if (left == 9999 && unmanaged.is_null()) unmanaged = r;
                else if (left > 2 && left < 9999 && managed.size() < 3) managed << r;
            }
        }
        Sell sell;
        auto line = [](const Json &row, double quantity) {
            Json p = ProductModel().product(row);
            p["quantity"] = quantity;
            return p;
        };
        auto save = [&](const Json &rows, const QString &date = "2999-01-01 10:00:00", int quotation = 0,
                        std::optional<qint64> id = std::nullopt) {
            SaleSave s;
            s.sellId = id;
            s.sale = SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(10), "1_T", quotation, 1,
                                      Money::fromDouble(0), quotation ? "draft" : "final", 0, date);
            s.sale->lines = saletest::chargedLines(rows);
            if (!quotation) s.sale->payments = {SalePaymentRecord::of(QStringLiteral("cash"), Money::fromDouble(10.0))};
            const auto r = sell.saveSale(s);
            if (!r) qFatal("%s", qPrintable(r.error));
            return r->sellId;
        };
        auto linesOf = [](qint64 sale) {
            QList<qint64> ids;
            QSqlQuery q(DbProvider().database());
            q.exec(QString("SELECT id FROM sell_lines WHERE sell_id = %1 ORDER BY id").arg(sale));
            while (q.next()) ids << q.value(0).toLongLong();
            return ids;
        };
        const Json two = Json::array({line(managed[0], 2), line(managed[1], 1)});
        if (write == "open line of the new cart") {
            QVERIFY(*sell.addToCart(ProductModel().product(managed[0]), std::nullopt) > 0);
        } else if (write == "open line of a stored sale") {
            const qint64 sale = save(two);
            QVERIFY(*sell.addToCart(ProductModel().product(managed[2]), sale) > 0);
        } else if (write == "cart quantity changed" || write == "cart line removed") {
            const qint64 sale = save(two);
            const qint64 lineId = *sell.addToCart(ProductModel().product(managed[2]), sale);
            if (write == "cart line removed") QVERIFY(SellDatabase().remove(managed[2]["variation_id"].get<qint64>(),
                                                                            managed[2]["product_id"].get<qint64>(), sale).ok());
            else QVERIFY(SellDatabase().update(lineId, Json{{"quantity", 3}}).ok());
        } else if (write == "sale saved") {
            QVERIFY(*sell.addToCart(ProductModel().product(managed[2]), std::nullopt) > 0);
            save(two);
        } else if (write == "sale saved, dated before the download") {
            save(two, "2000-01-01 10:00:00");
        } else if (write == "quotation saved") {
            save(two, "2999-01-01 10:00:00", 1);
        } else if (write == "sale of a variation whose stock is not managed") {
            save(Json::array({line(unmanaged, 4)}));
        } else if (write.startsWith("sale edited")) {
            const qint64 sale = save(two);
            SaleSave edit;
            edit.sellId = sale;
            edit.sale = SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(10), "1_T", 0, 1,
                                         Money::fromDouble(0), "final", 0, "2999-01-01 10:00:00");
            if (write.endsWith("quantity")) edit.changedLines = {{linesOf(sale)[0], {.quantity = Decimal::of(5)}}};
            if (write.endsWith("removed")) edit.removedLineIds = {linesOf(sale)[1]};
            if (write.endsWith("added")) edit.sale->lines = saletest::chargedLines(Json::array({line(managed[2], 1)}));
            QVERIFY(sell.saveSale(edit).ok());
        } else if (write == "sale moved to another branch") {
            QVERIFY(SellDatabase().updateSells(save(two), Json{{"location_id", 2}}).ok());
        } else if (write == "sale turned into a quotation") {
            QVERIFY(SellDatabase().updateSells(save(two), Json{{"is_quotation", 1}}).ok());
        } else if (write == "sale deleted") {
            QVERIFY(SellDatabase().deleteSell(save(two)).ok());
        } else if (write.startsWith("sale uploaded")) {
            // Dated before the download: only its upload since tells that the
            // server's figure does not hold it.
            const qint64 sale = save(two, "2000-01-01 10:00:00");
            QVERIFY(QCoro::waitFor(sell.createApiSell(sale)).ok());
            QCOMPARE(syncedOf(sale), 1);
            if (write.endsWith("edited")) QVERIFY(SellDatabase().updateSells(sale, Json{{"is_synced", 0}}).ok());
        } else if (write == "sale lines left without their sale") {
            const qint64 sale = save(two);
            exec(QString("DELETE FROM sell WHERE id = %1").arg(sale));
        } else if (write == "sales wiped at sign-in") {
            const qint64 sale = save(two);
            QVERIFY(SellDatabase().updateSells(sale, Json{{"is_synced", 1}}).ok());
            save(Json::array({line(managed[2], 1)}));
            QVERIFY(SellDatabase().deleteSellTables().ok());
        } else if (write == "sold in fractions") {
            save(Json::array({line(managed[0], 0.1), line(managed[0], 0.2), line(managed[0], 0.7)}));
            save(Json::array({line(managed[0], 0.3)}));
        }
        QVERIFY(stockKept());
        QCOMPARE(staleStockRows(), 0);
        for (int location : {1, 2}) QCOMPARE(differsAnyPage(location, {}, inStock), QString());
    }

    // A sale marked synced in the same millisecond as a download takes its
    // time is in the downloaded figure (a manual sync uploads, then
    // downloads at once): its lines are no longer taken from the stock.
    void saleSyncedAsTheDownloadStarts() {
        keepStock(true);
        Json managed;
        for (int page = 1; managed.is_null(); ++page) {
            const Json rows = referencePage(1, page, {}, {});
            QVERIFY(!rows.empty());
            for (const Json &r : rows)
                if (managed.is_null() && r["stock_available"].is_number() && r["stock_available"].get<double>() > 2 &&
                    r["stock_available"].get<double>() < 9999)
                    managed = r;
        }
        const double before = managed["stock_available"].get<double>();
        Sell sell;
        SaleSave save;
        save.sale = SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(10), "1_T", 0, 1,
                                     Money::fromDouble(0), "final", 0, "2000-01-01 10:00:00");
        Json line = ProductModel().product(managed);
        line["quantity"] = 2;
        save.sale->lines = saletest::chargedLines(Json::array({line}));
        save.sale->payments = {SalePaymentRecord::of(QStringLiteral("cash"), Money::fromDouble(10.0))};
        const auto saved = sell.saveSale(save);
        QVERIFY(saved.ok());
        QVERIFY(SellDatabase().updateSells(saved->sellId, Json{{"is_synced", 1}}).ok());
        auto shown = [&] {
            for (int page = 1; page < 1000; ++page) {
                const Json rows = Variations().get(1, page).rows;
                if (rows.empty()) break;
                for (const Json &r : rows)
                    if (r["id"] == managed["id"]) return r["stock_available"].get<double>();
            }
            return -1.0;
        };
        QCOMPARE(shown(), before - 2);  // synced after the download: not in its figure yet
        QSqlQuery at(DbProvider().database());
        QVERIFY(at.exec(QString("SELECT at FROM sell_synced_after_download WHERE sell_id = %1").arg(saved->sellId)) &&
                at.next());
        const QString syncedAt = at.value(0).toString();
        at.finish();
        // a download taking its time in that millisecond (its figures as they are)
        QSqlDatabase db = DbProvider().database();
        QString error;
        QVERIFY2(inTransaction(db, &error, [&] { return CatalogueQuery::clearDerived(db, syncedAt, &error); }),
                 qPrintable(error));
        DbProvider::keepDerived(db);
        QVERIFY(stockKept());
        QCOMPARE(shown(), before);
        QCOMPARE(staleStockRows(), 0);
    }

    // A file made before the stock was kept per branch gets it made when it
    // is opened, from its catalogue and its sales, which all stay.
    void oldFileGetsStock() {
        const int sales = countOf("sell"), lines = countOf("sell_lines");
        for (const char *sql : {"DROP TABLE variations_stock", "DROP TABLE variations_stock_state",
                                "DROP TABLE sell_synced_after_download"})
            exec(sql);
        for (const QString &create : DbProvider::stockTriggers() + DbProvider::orderTriggers())
            exec("DROP TRIGGER IF EXISTS " + create.section(' ', 5, 5));
        DbProvider::closeDatabase();
        QVERIFY(DbProvider().database().isOpen());
        QVERIFY(stockKept());
        QCOMPARE(staleStockRows(), 0);
        QCOMPARE(countOf("sell"), sales);
        QCOMPARE(countOf("sell_lines"), lines);
        for (const char *f : {R"({"stock":true})", R"({"stock":true,"name":1})", "{}"})
            QCOMPARE(differsAnyPage(3, {}, filterOf(f)), QString());
    }

    // Pages read in any order (a jump forward, back, the same page again)
    // give the reference's rows: a page continues from a remembered end only
    // where one is known, else it skips rows from the start or from the
    // nearest earlier end.
    void pagesInAnyOrder_data() {
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");
        QTest::newRow("branch 1") << 1 << "" << "{}";
        QTest::newRow("in stock") << 2 << "" << R"({"stock":true})";
        QTest::newRow("by name descending") << 1 << "" << R"({"name":1})";
        QTest::newRow("by price ascending") << 3 << "" << R"({"price":0})";
        QTest::newRow("name and price") << 1 << "" << R"({"name":0,"price":1})";
        QTest::newRow("search") << 1 << "coffee" << "{}";
        QTest::newRow("search by name") << 2 << "tea" << R"({"name":0})";
    }
    void pagesInAnyOrder() {
        QFETCH(int, location);
        QFETCH(QString, search);
        QFETCH(QString, filter);
        const VariationFilter vf = filterOf(filter);
        CatalogueQuery::forgetPositions();
        for (int page : {7, 3, 3, 4, 1, 2, 9, 8, 8, 12, 40, 41, 39, 5, 6, 0, 2, 400, 399, 13})
            if (const QString d = differs(location, page, search, vf); !d.isEmpty()) QFAIL(qPrintable(d));
    }

    // What was remembered of the lists is dropped when the file changes:
    // after a local sale line, a new download stamp, a change of the
    // catalogue by another connection, and when the connection is closed,
    // every page is again the reference's.
    void followsChanges() {
        const VariationFilter inStock = filterOf(R"({"stock":true})");
        const VariationFilter byName = filterOf(R"({"name":0})");
        const VariationFilter byPrice = filterOf(R"({"price":1,"stock":true})");
        auto readAll = [&] {
            for (const VariationFilter &vf : {inStock, byName, byPrice})
                if (const QString d = differsAnyPage(2, {}, vf); !d.isEmpty()) return d;
            return differsAnyPage(2, "coffee", inStock);
        };
        QCOMPARE(readAll(), QString());

        // An open cart line of a sale at the branch that takes all the stock
        // of a row of the first page in stock (one whose stock is managed).
        const Json firstPage = Variations().get(2, 1, {}, inStock).rows;
        Json taken;
        for (const Json &row : firstPage)
            if (row["stock_available"].get<double>() < 9999) taken = row;
        QVERIFY(taken.is_object());
        SellDatabase sales;
        const auto sell = sales.storeSell(Json{{"transaction_date", "2999-01-01 10:00:00"}, {"location_id", 2},
                                               {"is_quotation", 0}, {"status", "final"}, {"is_synced", 0}});
        QVERIFY(sell.ok());
        QVERIFY(sales.store(Json{{"sell_id", *sell.value}, {"product_id", taken["product_id"]},
                                 {"variation_id", taken["variation_id"]}, {"quantity", taken["stock_available"]},
                                 {"unit_price", 1}, {"is_completed", 0}}).ok());
        for (const Json &row : Variations().get(2, 1, {}, inStock).rows) QVERIFY(row["id"] != taken["id"]);
        QCOMPARE(readAll(), QString());

        // A new stamp: sales dated before it no longer count.
        QVERIFY(TestEnv::waitPast(QDateTime::currentMSecsSinceEpoch()));  // the clock is past the old stamp
        System().insertProductLastSyncDateTimeNow();
        QCOMPARE(readAll(), QString());

        // Another connection renames the last row by name so that it comes first.
        const QString file = DbProvider().database().databaseName();
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "catalogue-other-writer");
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec("UPDATE variations SET product_name = ' first' WHERE id = (SELECT max(id) FROM variations)"));
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase("catalogue-other-writer");
        QCOMPARE(readAll(), QString());

        // Closing the connection finalizes the kept statements (the close
        // succeeds) and the next call opens it again.
        QSqlDatabase db = DbProvider().database();
        db.close();
        QCOMPARE(db.lastError().type(), QSqlError::NoError);
        QCOMPARE(readAll(), QString());
    }

    // The search index follows every change of the catalogue, whoever writes it.
    void searchFollowsChanges() {
        exec("UPDATE variations SET display_name = 'Quokka Biscuits', sub_sku = 'QK-1' WHERE variation_id = 1001");
        QCOMPARE(Variations().get(1, 1, "quokka").rows.size(), size_t(1));
        QCOMPARE(Variations().get(1, 1, "qk").rows, referencePage(1, 1, "qk", {}));
        QCOMPARE(Variations().get(1, 1, "qk").rows.size(), size_t(1));
        QCOMPARE(Variations().get(1, 1, "Arabica").rows, referencePage(1, 1, "Arabica", {}));
        exec("DELETE FROM variations WHERE sub_sku = 'QK-1'");
        QVERIFY(Variations().get(1, 1, "quokka").rows.empty());
        exec("INSERT INTO variations (product_id, variation_id, product_name, display_name, sub_sku, enable_stock) "
             "SELECT product_id, 55555, 'Wombat Tea', 'Wombat Tea DUMMY  DUMMY', 'WB-1', 0 FROM variations LIMIT 1");
        QCOMPARE(Variations().get(1, 1, "wombat").rows, referencePage(1, 1, "wombat", {}));
        QCOMPARE(Variations().get(1, 1, "wombat").rows.size(), size_t(1));
        QVERIFY(Variations().deleteVariationDetails());
        QVERIFY(Variations().get(1, 1, "tea").rows.empty());
        QVERIFY(QCoro::waitFor(Variations().refresh()).ok);
        QCOMPARE(Variations().get(1, 2, "tea").rows, referencePage(1, 2, "tea", {}));
        QCOMPARE(Variations().get(1, 2, "te").rows, referencePage(1, 2, "te", {}));
        QCOMPARE(Variations().get(2, 1, "wr").rows, referencePage(2, 1, "wr", {}));
        QVERIFY(!Variations().get(1, 1, "tea").rows.empty());
    }

    // The tables made after a download wait for a transaction still open on
    // the connection (a nested event loop inside it), then are made.
    void derivedTablesWaitForOpenTransaction() {
        QVERIFY(QCoro::waitFor(Variations().refresh()).ok);
        QSqlDatabase db = DbProvider().database();
        QVERIFY(db.transaction());
        QCoreApplication::processEvents();
        QVERIFY(!stockKept());
        QVERIFY(db.commit());
        QTRY_VERIFY(stockKept());
    }

    // The tables made after a download are made off the window's thread,
    // while pages go on being read on the window's connection, and are the
    // same as those made at an open; a build stopped half-way leaves them
    // as the download left them, and the next open makes them.
    void derivedTablesMadeAside() {
        QVERIFY(QCoro::waitFor(Variations().refresh()).ok);
        QVERIFY(!stockKept());
        QVERIFY(DbProvider::derivedPending());
        QCOMPARE(differsAnyPage(1, {}, filterOf("{}")), QString());
        QTRY_VERIFY(!DbProvider::derivedPending());
        QVERIFY(stockKept());
        QCOMPARE(differsAnyPage(1, {}, filterOf(R"({"name":0})")), QString());

        QVERIFY(QCoro::waitFor(Variations().refresh()).ok);
        QCOMPARE(differsAnyPage(2, {}, filterOf("{}")), QString());
        DbProvider::closeDatabase();
        QVERIFY(stockKept());
        QCOMPARE(differsAnyPage(2, {}, filterOf(R"({"price":1})")), QString());
    }

    // After a download, a page anywhere in a whole branch in a single order
    // is read by its position in the orders the download stored. Pages read
    // in any order with nothing remembered are the reference's: right after
    // the download, after a local sale takes the stock of a row far down the
    // list, and after another connection changes the catalogue (which drops
    // the stored orders).
    void storedOrders_data() {
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("filter");
        QTest::newRow("id order") << 1 << "{}";
        QTest::newRow("id order, branch 3") << 3 << "{}";
        QTest::newRow("by name") << 2 << R"({"name":0})";
        QTest::newRow("by name descending") << 1 << R"({"name":1})";
        QTest::newRow("by price") << 3 << R"({"price":0})";
        QTest::newRow("by price descending") << 2 << R"({"price":1})";
        QTest::newRow("no such branch") << 7 << R"({"name":0})";
    }
    void storedOrders() {
        QFETCH(int, location);
        QFETCH(QString, filter);
        const VariationFilter vf = filterOf(filter);
        Json &records = TestEnv::backend().data("variations")["data"];
        if (records.back()["variation_id"] != Json(99103)) {
            // rows without a price and with equal names and prices
            for (int i = 0; i < 3; ++i) {
                Json r = accentedRecord();
                r["variation_id"] = 99101 + i;
                r["sub_sku"] = "TIE-" + std::to_string(i);
                r["product_name"] = i == 0 ? "Café CRÈME Éclair" : "Arabica Coffee Beans";
                r["sell_price_inc_tax"] = i == 2 ? Json(nullptr) : Json("3.3000");
                records.push_back(r);
            }
        }
        auto stored = [] {
            QSqlQuery q(DbProvider().database());
            return q.exec("SELECT count(*) FROM variations_order_parts") && q.next() ? q.value(0).toInt() : -1;
        };
        const int rows = int(referencePage(location, 1, {}, filterOf("{}")).size());
        auto readAll = [&] {
            for (int page : {7, 3, 3, 4, 1, 2, 9, 8, 12, 40, 41, 39, 5, 6, 0, 400, 13, 25, 26, 24}) {
                CatalogueQuery::forgetPositions();
                if (const QString d = differs(location, page, {}, vf); !d.isEmpty()) return d;
            }
            return differsAnyPage(location, {}, vf);
        };
        // Right after the download the orders and the stock kept are not
        // made yet (the event loop makes them): the pages are the same.
        QVERIFY(QCoro::waitFor(Variations().refresh()).ok);
        QCOMPARE(stored(), 0);
        QVERIFY(!stockKept());
        QCOMPARE(readAll(), QString());
        QTRY_VERIFY(!DbProvider::derivedPending());
        QVERIFY(stored() > 0);
        QVERIFY(stockKept());
        QCOMPARE(readAll(), QString());

        if (rows > 0) {
            // A sale line takes all the stock of a managed row of page 8.
            Json taken;
            for (const Json &row : referencePage(location, 8, {}, vf))
                if (row["stock_available"].is_number() && row["stock_available"].get<double>() > 0 &&
                    row["stock_available"].get<double>() < 9999)
                    taken = row;
            QVERIFY(taken.is_object());
            SellDatabase sales;
            const auto sell = sales.storeSell(Json{{"transaction_date", "2999-01-01 10:00:00"}, {"location_id", location},
                                                   {"is_quotation", 0}, {"status", "final"}, {"is_synced", 0}});
            QVERIFY(sell.ok());
            QVERIFY(sales.store(Json{{"sell_id", *sell.value}, {"product_id", taken["product_id"]},
                                     {"variation_id", taken["variation_id"]}, {"quantity", taken["stock_available"]},
                                     {"unit_price", 1}, {"is_completed", 1}}).ok());
            QVERIFY(stored() > 0);
            CatalogueQuery::forgetPositions();
            bool seen = false;
            for (const Json &row : Variations().get(location, 8, {}, vf).rows)
                if (row["id"] == taken["id"]) seen = row["stock_available"].get<double>() == 0;
            QVERIFY(seen);
            QCOMPARE(readAll(), QString());
        }

        // A download that fails on its second page keeps them with the catalogue.
        const int kept = stored();
        backend::Override failing;
        failing.status = 500;
        TestEnv::backend().setOverride("GET", "/connector/api/variation?page=2", failing);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Catalogue download failed at page 2"));
        const Outcome failed = QCoro::waitFor(Variations().refresh());
        TestEnv::backend().clearOverrides();
        QVERIFY(!failed.ok);
        QCOMPARE(stored(), kept);
        QCOMPARE(readAll(), QString());

        // Another connection gives the last row by name the first name.
        const QString file = DbProvider().database().databaseName();
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "catalogue-order-writer");
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec("UPDATE variations SET product_name = ' first', sell_price_inc_tax = 0.01 "
                           "WHERE id = (SELECT max(id) FROM variations)"));
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase("catalogue-order-writer");
        QCOMPARE(stored(), 0);
        QCOMPARE(readAll(), QString());
    }
};

TILLVORO_TEST(CatalogueQueryTest, "catalogue_query")
#include "tst_catalogue_query.moc"
