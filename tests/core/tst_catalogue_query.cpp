// The catalogue query gives exactly the rows, in the same order and with the
// same values, as a plain reference query that computes every row's stock
// and filters, sorts and pages the whole branch: over the test catalogue,
// with local sales taking stock, for a table of query cases read page by
// page to the end.
#include "catalogue_reference.h"
#include "test_env.h"
#include "test_registry.h"
#include "models/database.h"
#include "models/system.h"
#include "models/variations.h"
#include <QCoroTask>
#include <QSqlQuery>
#include <QTest>

namespace {

void exec(const QString &sql) {
    QSqlQuery q(DbProvider().database());
    if (!q.exec(sql)) qFatal("%s", qPrintable(sql));
}

// Local sales over many variations of every branch: open cart lines,
// finished lines before and after the download, quotations.
void addLocalSales() {
    QSqlDatabase db = DbProvider().database();
    db.transaction();
    QSqlQuery s(db), l(db);
    s.prepare("INSERT INTO sell (transaction_date, location_id, is_quotation, status, is_synced) VALUES (?, ?, ?, 'final', 0)");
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
}  // namespace

class CatalogueQueryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        TestEnv::reset();
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        TestEnv::backend().data("variations")["data"].push_back(accentedRecord());
        QVERIFY(QCoro::waitFor(Variations().refresh()).ok);
        System().insertProductLastSyncDateTimeNow();
        addLocalSales();
    }

    void sameAsReference_data() {
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");  // JSON: barcode, brand, category, sub, name, price, stock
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
        };
        for (const auto &[name, location, search, filter] : cases)
            QTest::newRow(name) << location << search << QString(filter);
    }
    void sameAsReference() {
        QFETCH(int, location);
        QFETCH(QString, search);
        QFETCH(QString, filter);
        const Json f = *parseJson(filter);
        VariationFilter vf;
        if (f.contains("barcode")) vf.barcode = qs(f["barcode"].get<std::string>());
        if (f.contains("brand")) vf.brandId = f["brand"].get<int>();
        if (f.contains("category")) vf.categoryId = f["category"].get<int>();
        if (f.contains("sub")) vf.subCategoryId = f["sub"].get<int>();
        if (f.contains("name")) vf.byAlphabets = f["name"].get<int>();
        if (f.contains("price")) vf.byPrice = f["price"].get<int>();
        vf.inStock = f.value("stock", false);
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

    // The search index follows every change of the catalogue, whoever writes it.
    void searchFollowsChanges() {
        exec("UPDATE variations SET display_name = 'Quokka Biscuits', sub_sku = 'QK-1' WHERE variation_id = 1001");
        QCOMPARE(Variations().get(1, 1, "quokka").rows.size(), size_t(1));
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
        QVERIFY(!Variations().get(1, 1, "tea").rows.empty());
    }
};

TILLVORO_TEST(CatalogueQueryTest, "catalogue_query")
#include "tst_catalogue_query.moc"
