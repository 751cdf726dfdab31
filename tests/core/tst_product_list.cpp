// The server product list and its records.
#include "test_env.h"
#include "test_registry.h"
#include "apis/products_service.h"
#include "models/database.h"
#include <QCoroTask>
#include <QSqlDatabase>
#include <QTest>

namespace {
// One page holding the fixture's first product (sold everywhere, one variation).
Json onePage() {
    // The page holds only the fixture's first product. Its links and meta describe a single last
    // page: page 1 of 1 with a null next link.
    const Json product = TestEnv::backend().data("product_list")["products"][0];
    return Json{{"data", Json::array({product})},
                {"links", {{"first", "http://x/p?page=1"}, {"last", "http://x/p?page=1"}, {"prev", nullptr}, {"next", nullptr}}},
                {"meta", {{"current_page", 1}, {"from", 1}, {"path", "http://x/p"}, {"per_page", 10}, {"to", 1}, {"last_page", 1}}}};
}
}  // namespace

class ProductListTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        TestEnv::reset();
        // Every named Qt SQL connection is removed, so each row starts without a connection left
        // open by the previous one.
        for (const QString &name : QSqlDatabase::connectionNames()) QSqlDatabase::removeDatabase(name);
    }

    // A member changed in an otherwise valid page: the page parses with the
    // value as sent, or fails as a whole naming the member.
    void parse_data() {
        // A pointer such as "/data/0/brand" picks the member to change. "/meta/to" with "1"
        // rewrites a value to what it already is, so the page stays as served.
        QTest::addColumn<QString>("pointer");  // JSON pointer into the page
        QTest::addColumn<QString>("value");    // JSON text; "absent" removes the member
        QTest::addColumn<QString>("error");    // empty: the page parses
        QTest::newRow("as served") << "/meta/to" << "1" << "";
        QTest::newRow("brand absent") << "/data/0/brand" << "absent" << "";
        QTest::newRow("brand null") << "/data/0/brand" << "null" << "";
        QTest::newRow("no variations key") << "/data/0/product_variations" << "absent" << "";
        QTest::newRow("empty variations") << "/data/0/product_variations" << "[]" << "";
        // The price is sent as text, and the row checks it is kept as the same text, "12.5000",
        // not turned into a number.
        QTest::newRow("price text kept") << "/data/0/product_variations/0/variations/0/sell_price_inc_tax" << "\"12.5000\"" << "";
        QTest::newRow("two featured products") << "/data/0/product_locations/0/featured_products" << "[\"3\",\"9\"]" << "";
        QTest::newRow("featured products null") << "/data/0/product_locations/0/featured_products" << "null" << "";
        QTest::newRow("combo variations any value") << "/data/0/product_variations/0/variations/0/combo_variations" << "{\"a\":[1]}" << "";
        QTest::newRow("name null") << "/data/0/name" << "null" << "";
        // Errors name the member as a dotted path with list indices, then the expected kind and
        // the kind received.
        QTest::newRow("id as text") << "/data/0/id" << "\"1\"" << "data[0].id: expected an integer, got a text";
        QTest::newRow("id as real") << "/data/0/id" << "1.0" << "data[0].id: expected an integer, got a real number";
        QTest::newRow("id as boolean") << "/data/0/id" << "true" << "data[0].id: expected an integer, got a boolean";
        QTest::newRow("name as number") << "/data/0/name" << "7" << "data[0].name: expected a text, got an integer";
        QTest::newRow("brand as list") << "/data/0/brand" << "[]" << "data[0].brand: expected an object, got a list";
        QTest::newRow("variations as object") << "/data/0/product_variations" << "{}" << "data[0].product_variations: expected a list, got an object";
        QTest::newRow("stock as number")
            << "/data/0/product_variations/0/variations/0/variation_location_details/1/qty_available" << "4"
            << "data[0].product_variations[0].variations[0].variation_location_details[1].qty_available: expected a text, got an integer";
        QTest::newRow("featured product as number") << "/data/0/product_locations/2/featured_products" << "[\"1\",2]"
                                                     << "data[0].product_locations[2].featured_products[1]: expected a text, got an integer";
        QTest::newRow("pivot location as text") << "/data/0/product_locations/0/pivot/location_id" << "\"1\""
                                                 << "data[0].product_locations[0].pivot.location_id: expected an integer, got a text";
        QTest::newRow("tax amount real") << "/data/0/product_tax" << "{\"id\":1,\"amount\":25.5}"
                                         << "data[0].product_tax.amount: expected an integer, got a real number";
        // Replacing the whole product with a number fails at the product itself, before any of its
        // members are read.
        QTest::newRow("product not an object") << "/data/0" << "5" << "data[0]: expected an object, got an integer";
        QTest::newRow("last page as text") << "/meta/last_page" << "\"1\"" << "meta.last_page: expected an integer, got a text";
        QTest::newRow("next link as number") << "/links/next" << "2" << "links.next: expected a text, got an integer";
    }
    void parse() {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(QString, error);
        Json page = onePage();
        const Json::json_pointer at(ss(pointer));
        // For "absent", the last pointer token is erased from its parent. For example,
        // "/data/0/brand" erases "brand" from "/data/0". Any other value is parsed and written in
        // place.
        if (value == "absent") page.at(at.parent_pointer()).erase(at.back());
        else page[at] = Json::parse(ss(value));

        QString why;
        const auto model = ProductItemModel::fromJson(page, &why);
        QCOMPARE(why, error);
        // A model is returned exactly when no error is reported, so an empty error and a present
        // model must agree.
        QCOMPARE(model.has_value(), error.isEmpty());
        if (!model) return;
        const product_list::Data &p = model->data->first();
        QCOMPARE(model->data->size(), 1);
        // The page was built as its own last page, so the links must be present with no next link.
        QVERIFY(model->links && !model->links->next);  // next is null on the last page
        QCOMPARE(*model->meta->currentPage, *model->meta->lastPage);
        QCOMPARE(*p.id, 1);
        if (pointer == "/data/0/brand") QVERIFY(!p.brand);
        if (pointer == "/data/0/product_variations") {
            // A missing product_variations key leaves the member unset, while an empty list gives
            // a set but empty list.
            QCOMPARE(p.productVariations.has_value(), value == "[]");
            if (p.productVariations) QVERIFY(p.productVariations->isEmpty());
        }
        if (value == "\"12.5000\"")
            QCOMPARE(*p.productVariations->first().variations->first().sellPriceIncTax, QString("12.5000"));
        if (pointer.endsWith("featured_products")) {
            const auto &featured = p.productLocations->first().featuredProducts;
            // A null featured_products leaves the member unset. Otherwise it holds the text list,
            // which only the row with two products reaches.
            QCOMPARE(featured.has_value(), value != "null");
            if (featured) QCOMPARE(*featured, QStringList({"3", "9"}));
        }
        if (pointer.endsWith("combo_variations"))
            QCOMPARE(p.productVariations->first().variations->first().comboVariations, Json::parse(ss(value)));
        // what was read is written back unchanged
        const Json written = model->toJson();
        // toJson output must parse again and give identical JSON. This shows that writing neither
        // loses nor changes what parsing kept.
        QCOMPARE(ProductItemModel::fromJson(written)->toJson(), written);
    }

    // A product read without brand and product_locations, and with a null name, shows how toJson
    // treats missing records and null scalars.
    void toJsonKeepsScalarsAndDropsMissingRecords() {
        Json product = onePage()["data"][0];
        product.erase("brand");
        product["name"] = nullptr;
        product.erase("product_locations");
        const auto p = product_list::Data::fromJson(product);
        QVERIFY(p);
        const Json out = p->toJson();
        QVERIFY(!out.contains("brand"));
        QVERIFY(!out.contains("product_locations"));
        QVERIFY(out.contains("name"));
        QVERIFY(out["name"].is_null());
        // sub_category is written only when the parsed record has one.
        QVERIFY(out.contains("sub_category") == p->subCategory.has_value());
        QCOMPARE(out["unit"]["short_name"], Json("kg"));
        // scalar members come in the order of the record, records where they stand
        QStringList keys;
        for (const auto &[k, v] : out.items()) keys << qs(k);
        QCOMPARE(keys.first(), QString("id"));
        QCOMPARE(keys.indexOf("image_url") + 1, keys.indexOf("product_variations"));
        // Scalars keep the record's order, with id first. The records sit where they stand, so
        // product_variations comes right after image_url. sub_category is last because product 1
        // has no tax record.
        QCOMPARE(keys.last(), QString("sub_category"));  // product 1 has no tax record
        // an empty record still lists every scalar key with null
        const Json empty = product_list::Pivot().toJson();
        // A default Pivot still writes both of its scalar keys as null, in the order product_id
        // then location_id.
        QCOMPARE(qs(empty.dump()), QString(R"({"product_id":null,"location_id":null})"));
        // A list cannot be read as a Brand record, so fromJson returns nothing.
        QVERIFY(!product_list::Brand::fromJson(Json::array()));
    }

    // Every page of every location, as the purchase picker reads them.
    void everyPageOfTheServerParses_data() {
        QTest::addColumn<int>("location");
        QTest::addColumn<int>("products");
        // At 10 per page, 22 products take three pages: 10, 10 and 2. The unknown location expects
        // no products at all.
        QTest::newRow("Main Street") << 1 << 22;
        QTest::newRow("Harbour") << 2 << 18;
        QTest::newRow("Airport") << 3 << 16;
        QTest::newRow("unknown location") << 99 << 0;
    }
    void everyPageOfTheServerParses() {
        QFETCH(int, location);
        QFETCH(int, products);
        const QString token = TestEnv::signInDirect();
        ProductsService service;
        int read = 0;
        // Pages are read until current_page reaches last_page. The next link must be null on the
        // last page and present on every earlier one.
        for (int page = 1;; ++page) {
            const ApiResponse response = QCoro::waitFor(service.getProducts(location, page));
            QVERIFY(!response.error);
            QCOMPARE(response.response->status, 200);
            const ProductsService::Page parsed = ProductsService::readPage(response);
            QVERIFY2(parsed.page, qPrintable(parsed.error));
            read += int(parsed.page->data->size());
            QVERIFY(parsed.page->data->size() <= 10);
            for (const auto &p : *parsed.page->data) {
                bool sold = false;
                // Each product on a page must list the requested location in the pivot of at least
                // one of its product_locations.
                for (const auto &l : *p.productLocations) sold = sold || *l.pivot->locationId == location;
                QVERIFY(sold);
            }
            const auto &meta = *parsed.page->meta;
            QCOMPARE(*meta.currentPage, page);
            if (*meta.currentPage == *meta.lastPage) {
                QVERIFY(!parsed.page->links->next);
                break;
            }
            QVERIFY(parsed.page->links->next);
        }
        QCOMPARE(read, products);
        const auto requests = TestEnv::backend().requests("GET", "/connector/api/product");
        // The first request must ask for page 1 with 10 per page and send the signed-in token as a
        // Bearer header, along with a JSON Accept header.
        QCOMPARE(requests.first().query, QStringLiteral("location_id=%1&page=1&per_page=10").arg(location));
        QCOMPARE(requests.first().header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(requests.first().header("Accept"), QByteArray("application/json"));
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("server error") << 500 << "" << "Internal Server Error";
        QTest::newRow("422 without errors") << 422 << "json" << "Failed to load data - status code: 422";
        QTest::newRow("dropped") << -1 << "" << "Connection to API server failed due to internet connection";
        // A 200 reply whose first sku is an integer passes the transport but fails the reading,
        // which prefixes the parse error.
        QTest::newRow("malformed page") << 200 << "badtype" << "The product list reply is malformed: data[0].sku: expected a text, got an integer";
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        TestEnv::signInDirect();
        backend::Override o;
        // A status of -1 stands for a dropped connection. Every other status is returned as set.
        if (status == -1) o.drop = true;
        else o.status = status;
        if (body == "json") {
            o.body = backend::Override::Body::Json;
            o.json = Json{{"message", "invalid"}};
        } else if (body == "badtype") {
            Json page = onePage();
            page["data"][0]["sku"] = 1001;
            o.body = backend::Override::Body::Json;
            o.json = page;
        }
        TestEnv::backend().setOverride("GET", "/connector/api/product", o);
        // Rows without status 200 must log a warning starting with "ERROR ". ignoreMessage both
        // expects it and keeps it out of the test output.
        if (status != 200) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR "));
        ProductsService service;
        const ApiResponse response = QCoro::waitFor(service.getProducts(1, 1));
        const ProductsService::Page parsed = ProductsService::readPage(response);
        QVERIFY(!parsed.page);
        QCOMPARE(parsed.error, error);
        // Only transport failures set response.error, and then it matches the page error. The
        // malformed row fails in readPage alone.
        QCOMPARE(response.error.has_value(), status != 200);
        if (response.error) QCOMPARE(*response.error, error);
    }

    void withoutTokenNothingIsSent() {
        // A user id is set but no token is stored, so getProducts must fail before sending
        // anything: no response, and an empty back end log.
        setCurrentUserId(3);
        QTest::ignoreMessage(QtWarningMsg, "ERROR no access token is stored");
        ProductsService service;
        const ApiResponse response = QCoro::waitFor(service.getProducts(1, 1));
        QVERIFY(response.error);
        QVERIFY(!response.response);
        QCOMPARE(TestEnv::backend().log().size(), 0);
    }
};

// The class is registered with the test registry under the name product_list.
TILLVORO_TEST(ProductListTest, "product_list")
#include "tst_product_list.moc"
