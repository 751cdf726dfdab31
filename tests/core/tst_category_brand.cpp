// The category and brand fetchers of the settings download.
#include "test_env.h"
#include "test_registry.h"
#include "apis/category_brand.h"
#include "models/database.h"
#include "models/system.h"
#include <QCoroTask>
#include <QSqlQuery>
#include <QTest>

namespace {
// The rows of a key: "keyId=value" texts in table order.
QStringList rows(const QString &key) {
    // Runs a fresh query on each call; if the query fails it returns an empty list, so a
    // comparison against expected rows fails instead of stopping the test.
    QSqlQuery q(DbProvider().database());
    q.prepare("SELECT keyId, value FROM system WHERE key = ? ORDER BY id");
    q.addBindValue(key);
    QStringList out;
    // A NULL keyId is shown as "-". For example, the single taxonomy row, which has no keyId,
    // reads "-=" followed by the stored JSON text.
    if (!q.exec()) return out;
    while (q.next()) out << (q.value(0).isNull() ? QString("-") : q.value(0).toString()) + "=" + q.value(1).toString();
    return out;
}

// Builds one category of a taxonomy reply. Passing a null subs value leaves out "sub_categories"
// entirely, which is how the "a category without the list" row is made; an empty array keeps the
// key.
Json category(int id, const QString &name, const Json &subs) {
    Json c{{"id", id}, {"name", ss(name)}, {"business_id", 1}, {"parent_id", 0}};
    if (!subs.is_null()) c["sub_categories"] = subs;
    return c;
}
// The stored sub-category rows keep only "id" and "name", so "business_id", "parent_id" and the
// null "slug" never show in the expected texts.
Json sub(int id, const QString &name, int parent) {
    return Json{{"id", id}, {"name", ss(name)}, {"business_id", 1}, {"parent_id", parent}, {"slug", nullptr}};
}
}  // namespace

class CategoryBrandTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so every case starts from the environment TestEnv::start
    // sets up and never sees another case's rows.
    void init() {
        QVERIFY(TestEnv::start());
    }

    // The whole served list is stored as one taxonomy row with no keyId. Each sub-category becomes
    // its own row, keyed by its parent, in the order shown below.
    void categoriesStored() {
        auto &b = TestEnv::backend();
        const Json result = QCoro::waitFor(Category().get());
        const Json &served = b.data("taxonomy")["data"];
        QCOMPARE(result, served);
        QCOMPARE(rows("taxonomy"), QStringList{"-=" + dumpJson(served)});
        QCOMPARE(System().getCategories(), served);
        QCOMPARE(rows("sub_categories"),
                 (QStringList{"1={\"id\":6,\"name\":\"Coffee\"}", "1={\"id\":7,\"name\":\"Tea\"}",
                              "1={\"id\":8,\"name\":\"Juice\"}", "2={\"id\":9,\"name\":\"Bread\"}",
                              "2={\"id\":10,\"name\":\"Pastry\"}", "4={\"id\":11,\"name\":\"Chips\"}",
                              "4={\"id\":12,\"name\":\"Nuts\"}", "5={\"id\":13,\"name\":\"Cheese\"}"}));
        // Parent 2 has exactly the two rows "Bread" and "Pastry" in the list above.
        QCOMPARE(System().getSubCategories(2).size(), size_t(2));
        // Exactly one request is expected, carrying type=product and the stored token as a Bearer
        // header.
        const auto log = b.requests("GET", "/connector/api/taxonomy");
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].queryValue("type"), QString("product"));
        QCOMPARE(log[0].header("Authorization"), "Bearer " + Api::storedToken().toUtf8());
    }

    void subCategories_data() {
        QTest::addColumn<QString>("data");  // the reply's "data"
        QTest::addColumn<QStringList>("expected");
        const Json two = Json::array({sub(21, "Red", 7), sub(22, "White", 7)});
        QTest::newRow("second of three with two") << dumpJson(Json::array(
            {category(5, "A", Json::array()), category(7, "B", two), category(9, "C", Json::array())}))
                                                  << QStringList{"7={\"id\":21,\"name\":\"Red\"}",
                                                                 "7={\"id\":22,\"name\":\"White\"}"};
        // Sub 21 appears three times: twice in category 7, and once in category 8 with parent 7.
        // The expected rows still hold 21 once and 22 once, both under key 7.
        QTest::newRow("listed twice") << dumpJson(Json::array(
            {category(7, "B", Json::array({sub(21, "Red", 7), sub(21, "Red", 7), sub(22, "White", 7)})),
             category(8, "D", Json::array({sub(21, "Red", 7)}))}))
                                      << QStringList{"7={\"id\":21,\"name\":\"Red\"}",
                                                     "7={\"id\":22,\"name\":\"White\"}"};
        QTest::newRow("a category without the list") << dumpJson(Json::array(
            {category(5, "A", nullptr), category(7, "B", two)}))
                                                     << QStringList{"7={\"id\":21,\"name\":\"Red\"}",
                                                                    "7={\"id\":22,\"name\":\"White\"}"};
        // An empty reply still stores a taxonomy row ("-=[]") but leaves no sub-category rows.
        QTest::newRow("no categories") << "[]" << QStringList{};
    }
    void subCategories() {
        QFETCH(QString, data);
        QFETCH(QStringList, expected);
        auto &b = TestEnv::backend();
        // Fills the tables from the default backend data first, so the second fetch must replace
        // those rows rather than write into empty tables.
        QVERIFY(!QCoro::waitFor(Category().get()).empty());  // rows of an earlier run are replaced
        b.data("taxonomy") = Json{{"data", *parseJson(data)}};
        const Json result = QCoro::waitFor(Category().get());
        QCOMPARE(result, *parseJson(data));
        QCOMPARE(rows("taxonomy"), QStringList{"-=" + dumpJson(*parseJson(data))});
        QCOMPARE(rows("sub_categories"), expected);
    }

    // A second download takes effect; brands as well.
    void secondRunReplaces() {
        auto &b = TestEnv::backend();
        QCOMPARE(QCoro::waitFor(Brand().get()).size(), size_t(5));
        QVERIFY(!QCoro::waitFor(Category().get()).empty());
        // Drops the first of the five brands and the first sub of category 1 (Coffee) from what
        // the backend serves next.
        b.data("brands")["data"].erase(0);
        b.data("taxonomy")["data"][0]["sub_categories"].erase(0);
        QCOMPARE(QCoro::waitFor(Brand().get()).size(), size_t(4));
        QVERIFY(!QCoro::waitFor(Category().get()).empty());
        QCOMPARE(rows("brand"), QStringList{"-=" + dumpJson(b.data("brands")["data"])});
        QCOMPARE(System().getBrands().size(), size_t(4));
        // Still a single taxonomy row. Category 1 goes from 3 subs to 2, and the total goes from 8
        // to 7.
        QCOMPARE(rows("taxonomy").size(), 1);
        QCOMPARE(System().getSubCategories(1).size(), size_t(2));
        QCOMPARE(rows("sub_categories").size(), 7);
    }

    void failureKeepsRows_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("body");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("drop");
        using B = backend::Override::Body;
        // Adds the same six failure kinds for each endpoint. The row name uses the path's last
        // segment, such as "taxonomy 500".
        for (const char *path : {"/connector/api/taxonomy", "/connector/api/brand"}) {
            const QString p(path);
            const QString name = p.section('/', -1);
            QTest::addRow("%s 401 without data", qPrintable(name)) << p << 401 << int(B::Json)
                                                                   << "{\"message\": \"Unauthenticated.\"}" << false;
            QTest::addRow("%s 500", qPrintable(name)) << p << 500 << int(B::Handler) << "" << false;
            QTest::addRow("%s html", qPrintable(name)) << p << 0 << int(B::Html) << "" << false;
            QTest::addRow("%s malformed", qPrintable(name)) << p << 0 << int(B::Malformed) << "" << false;
            QTest::addRow("%s data not a list", qPrintable(name)) << p << 0 << int(B::Json)
                                                                  << "{\"data\": {\"id\": 1}}" << false;
            QTest::addRow("%s dropped", qPrintable(name)) << p << 0 << int(B::Handler) << "" << true;
        }
    }
    void failureKeepsRows() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, body);
        QFETCH(QString, json);
        QFETCH(bool, drop);
        auto &b = TestEnv::backend();
        QVERIFY(!QCoro::waitFor(Category().get()).empty());
        QVERIFY(!QCoro::waitFor(Brand().get()).empty());
        // Takes a snapshot across all three keys, so a failure in one fetcher is also shown to
        // leave the other fetcher's rows alone.
        const QStringList before = rows("taxonomy") + rows("sub_categories") + rows("brand");
        backend::Override o;
        o.status = status;
        o.body = backend::Override::Body(body);
        if (!json.isEmpty()) o.json = *parseJson(json);
        o.drop = drop;
        b.setOverride("GET", path, o);
        // Paths ending in "brand" call the brand fetcher; all others call the category fetcher.
        const Json result = path.endsWith("brand") ? QCoro::waitFor(Brand().get()) : QCoro::waitFor(Category().get());
        // Every failure kind yields an empty array, and the stored rows stay exactly as before.
        QCOMPARE(result, Json::array());
        QCOMPARE(rows("taxonomy") + rows("sub_categories") + rows("brand"), before);
    }

    // Unlike a failure, an empty but valid list is written: the brand row becomes "-=[]", and
    // reading it back gives an empty array.
    void emptyBrandList() {
        TestEnv::backend().data("brands") = Json{{"data", Json::array()}};
        QCOMPARE(QCoro::waitFor(Brand().get()), Json::array());
        QCOMPARE(rows("brand"), QStringList{"-=[]"});
        QCOMPARE(System().getBrands(), Json::array());
    }
};

TILLVORO_TEST(CategoryBrandTest, "category_brand")
#include "tst_category_brand.moc"
