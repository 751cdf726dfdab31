// The purchase holders against the test back end: the purchases list, the
// add-purchase form's suppliers and locations and the header it hands on,
// and the product picker's pages and selection.
#include "test_env.h"
#include "test_registry.h"
#include "apis/http.h"
#include "locale/my_localizations.h"
#include "models/system.h"
#include "states/add_purchase_cubit.h"
#include "states/product_selection_cubit.h"
#include "states/purchases_cubit.h"
#include <QCoroTask>
#include <QTest>

namespace {
using backend::Override;

Json supplierPurchases(int id, const Json &businessName) {
    return Json{{"id", id}, {"business_id", 1}, {"type", "supplier"}, {"supplier_business_name", businessName},
                {"name", "Supplier " + std::to_string(id)}, {"contact_id", "SU" + std::to_string(id)},
                {"mobile", "+46 70 555 " + std::to_string(id)}};
}

// A product of the picker's pages: one variation with a price and stock.
Json product(int id, const std::string &price = "10.5000", const std::string &stock = "3.0000") {
    Json p = TestEnv::backend().data("product_list")["products"][0];
    p["id"] = id;
    p["name"] = "Product " + std::to_string(id);
    Json &v = p["product_variations"][0]["variations"][0];
    v["id"] = id * 10;
    v["default_purchase_price"] = price;
    v["variation_location_details"] = Json::array({Json{{"id", id}, {"location_id", 1}, {"qty_available", stock}}});
    p["product_locations"] = Json::array({Json{{"id", 1}, {"name", "Main Street Store"}}});
    return p;
}

void serveProducts(int count) {
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) list.push_back(product(i));
    TestEnv::backend().data("product_list")["products"] = list;
}
}  // namespace

class PurchasesTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(TestEnv::start(TestEnv::UserAndCatalogue));
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
    }
    void cleanup() { AppLocalizations::setCurrent(nullptr); }

    // The list as the server sends it, asked for the user, then the business.
    void list() {
        PurchasesCubit cubit;
        QVERIFY(cubit.is<PurchasesInitial>());
        QCoro::waitFor(cubit.getPurchases());
        const auto *loaded = std::get_if<PurchasesGetDataSuccessful>(&cubit.state());
        QVERIFY(loaded);
        QCOMPARE(loaded->purchases.size(), 3);
        QCOMPARE(loaded->purchases[1].finalTotal, QString("89.1250"));
        QCOMPARE(loaded->purchases[1].refNo, QString("PO2026/0002"));
        QCOMPARE(loaded->purchases[2].addedBy, QString("Ms Cara Cashier"));
        const auto asked = TestEnv::backend().requests("GET", "/connector/api/purchases");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].query, QString("user_id=%1&business_id=1").arg(currentUserId().value_or(0)));
        const QList<PurchaseWidgetParameters> cards = PurchasesCubit::makeParameters(loaded->purchases);
        QCOMPARE(cards[0].paymentStatus, QString("paid"));
        QVERIFY(cards[0].isEnglish);
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("ar"));
        QVERIFY(!PurchasesCubit::makeParameters(loaded->purchases)[0].isEnglish);
    }

    // Only a reply of status 200 whose body reads is a list; an empty list is one.
    void listReplies_data() {
        QTest::addColumn<int>("status");   // 0: the handler's
        QTest::addColumn<QString>("body");  // "" the handler's, "timeout", or a JSON body
        QTest::addColumn<int>("rows");      // -1: failed
        QTest::newRow("empty list") << 0 << R"({"purchases": []})" << 0;
        QTest::newRow("created, not 200") << 201 << "" << -1;
        QTest::newRow("server error") << 500 << "" << -1;
        QTest::newRow("time-out") << 0 << "timeout" << -1;
        QTest::newRow("id as text") << 0 << R"({"purchases": [{"id": "1"}]})" << -1;
        QTest::newRow("supplier names not texts") << 0 << R"({"purchases": [], "suppliers": {"7": 7}})" << -1;
    }
    void listReplies() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, rows);
        Override o;
        o.status = status;
        if (body == "timeout") {
            Http::setTimeoutMs(300);
            o.delayMs = 800;
        } else if (!body.isEmpty()) {
            o.body = Override::Body::Json;
            o.json = Json::parse(body.toStdString());
        }
        TestEnv::backend().setOverride("GET", "/connector/api/purchases", o);
        PurchasesCubit cubit;
        QCoro::waitFor(cubit.getPurchases());
        if (rows < 0) {
            const auto *failed = std::get_if<PurchasesGetDataFailed>(&cubit.state());
            QVERIFY(failed);
            QVERIFY(!failed->message.isEmpty());
        } else {
            QVERIFY(cubit.is<PurchasesGetDataSuccessful>());
            QCOMPARE(std::get<PurchasesGetDataSuccessful>(cubit.state()).purchases.size(), rows);
        }
    }

    // The first 50 suppliers of the server, by business name or else their
    // contact id; every stored location, inactive ones too.
    void formChoices() {
        Json &contacts = TestEnv::backend().data("customers")["customers"];
        for (int i = 0; i < 60; ++i) contacts.push_back(supplierPurchases(100 + i, i == 0 ? Json(nullptr) : Json("Firm " + std::to_string(i))));
        TestEnv::backend().data("business_locations")[2]["is_active"] = 0;
        Json locations = System().get("location");
        QVERIFY(locations.is_array() && locations.size() == 3);
        AddPurchaseCubit cubit;
        QCoro::waitFor(cubit.getData());
        QVERIFY(cubit.is<GetDataSuccessful>());
        QCOMPARE(cubit.suppliers().size(), 50);
        // The fixture's own two first: a supplier firm and one of type "both" without a firm.
        QCOMPARE(cubit.suppliers()[0].name, QString("Fjord Supplies AS"));
        QCOMPARE(cubit.suppliers()[1].name, QString("CO0008"));
        QCOMPARE(cubit.suppliers()[2].name, QString("SU100"));
        QCOMPARE(cubit.suppliers()[3].name, QString("Firm 1"));
        QCOMPARE(cubit.locations().size(), 3);
        QCOMPARE(cubit.locationNameItems()[2].text, QString("Warehouse Outlet"));
        const auto asked = TestEnv::backend().requests("GET", "/connector/api/contactapi");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].query, QString("type=supplier&per_page=50"));
        QVERIFY(asked[0].header("Accept").isEmpty());
        QCOMPARE(asked[0].header("Content-Type"), QByteArray("application/json"));
    }

    // A failed load says why and can be tried again.
    void formLoadFails() {
        Override o;
        o.status = 500;
        o.times = 1;
        TestEnv::backend().setOverride("GET", "/connector/api/contactapi", o);
        AddPurchaseCubit cubit;
        QCoro::waitFor(cubit.getData());
        const auto *failed = std::get_if<GetDataFailed>(&cubit.state());
        QVERIFY(failed);
        QCOMPARE(failed->message, QString("Internal Server Error"));
        QCoro::waitFor(cubit.getData());
        QVERIFY(cubit.is<GetDataSuccessful>());
    }

    // The header handed to the picker: the three required choices, the date
    // (now when none was picked), the discount and the shipping charge.
    void header() {
        AddPurchaseCubit cubit;
        QCoro::waitFor(cubit.getData());
        QStringList missing;
        QVERIFY(!cubit.makeParameters(&missing));
        QCOMPARE(missing, QStringList({"supplier", "location", "status"}));
        cubit.selectSupplier(7);
        cubit.selectLocation(2);
        cubit.selectInvoiceStatus("ordered");
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        std::optional<PurchasesParameters> p = cubit.makeParameters(&missing);
        QVERIFY(p);
        QVERIFY(missing.isEmpty());
        QCOMPARE(p->supplierId, QString("7"));
        QCOMPARE(p->locationId, 2);
        QCOMPARE(p->purchaseState, QString("ordered"));
        QVERIFY(System::parseDateTimeText(p->purchaseDate) >= before);
        QVERIFY(!p->discountType);
        QCOMPARE(p->discountAmount, std::optional<QString>(QString()));
        QVERIFY(!p->products);
        cubit.onDateTimeChanged(QDateTime(QDate(2026, 12, 1), QTime(14, 30)));
        cubit.selectDiscountType("fixed");
        cubit.discountAmount = "5";
        cubit.shippingCharges = "12.50";
        p = cubit.makeParameters();
        QCOMPARE(p->purchaseDate, QString("2026-12-01 14:30:00.000"));
        QCOMPARE(p->discountType, std::optional<QString>("fixed"));
        QCOMPARE(p->shippingCharge, std::optional<QString>("12.50"));
        const Json j = p->toJson();
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys << qs(it.key());
        QCOMPARE(keys, QStringList({"supplierId", "locationId", "purchaseDate", "purchaseState", "products", "discountType",
                                   "discountAmount", "shippingCharge"}));
    }

    // Pages of ten while "meta" says more follow, each asked once; the rows
    // of later pages under the first; the choice kept by record across pages,
    // in the order first chosen.
    void pickerPages() {
        serveProducts(25);
        ProductSelectionCubit cubit(1);
        cubit.getProducts();
        QVERIFY(cubit.is<ProductsGetDataLoadingState>());
        QTRY_COMPARE(cubit.count(), 10);
        QVERIFY(cubit.hasMore());
        cubit.increaseProductQuantity(3);
        // Asked twice while the page is on its way: one request.
        cubit.loader()->loadMore();
        cubit.loader()->loadMore();
        QTRY_COMPARE(cubit.count(), 20);
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/product"), 2);
        cubit.increaseProductQuantity(15);
        cubit.increaseProductQuantity(3);
        cubit.loader()->loadMore();
        QTRY_COMPARE(cubit.count(), 25);
        QTRY_VERIFY(!cubit.hasMore());
        cubit.loader()->loadMore();
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/product"), 3);
        QStringList pages;
        for (const auto &r : TestEnv::backend().requests("GET", "/connector/api/product")) pages << r.queryValue("page");
        QCOMPARE(pages, QStringList({"1", "2", "3"}));
        QCOMPARE(cubit.name(24), QString("Product 25"));
        const PurchasesParameters::Products chosen = cubit.selection();
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen[0].first.id, std::optional<qint64>(4));
        QCOMPARE(chosen[0].second, 2);
        QCOMPARE(chosen[1].first.id, std::optional<qint64>(16));
        QCOMPARE(chosen[1].second, 1);
    }

    // The stock as given: "+" up to the stock as a whole number, none for
    // stock that is not a number; leaving 0 takes the product out.
    void pickerQuantities_data() {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<int>("limit");  // -1: none
        QTest::newRow("three") << "3.0000" << 3;
        QTest::newRow("none in stock") << "0.0000" << 0;
        QTest::newRow("part of a unit") << "2.5000" << 2;
        QTest::newRow("not a number") << "n/a" << -1;
    }
    void pickerQuantities() {
        QFETCH(QString, stock);
        QFETCH(int, limit);
        TestEnv::backend().data("product_list")["products"] = Json::array({product(1, "4", stock.toStdString())});
        ProductSelectionCubit cubit(1);
        cubit.getProducts();
        QTRY_COMPARE(cubit.count(), 1);
        QCOMPARE(cubit.stockLimit(0).value_or(-1), qint64(limit));
        cubit.increaseProductQuantity(0);
        cubit.increaseProductQuantity(0);
        QCOMPARE(cubit.selectedProductQuantity(0), 2);
        cubit.decreaseProductQuantity(0);
        cubit.decreaseProductQuantity(0);
        QCOMPARE(cubit.selectedProductQuantity(0), 0);
        QVERIFY(!cubit.hasSelection());
    }

    // Products that cannot be bought (no variation, no purchase price) are
    // left out; a later page that fails keeps the rows and says why, and is
    // read again.
    void pickerFaults() {
        Json list = Json::array();
        for (int i = 1; i <= 12; ++i) list.push_back(product(i));
        list[1]["product_variations"] = Json::array();
        list[2]["product_variations"][0]["variations"][0]["default_purchase_price"] = nullptr;
        TestEnv::backend().data("product_list")["products"] = list;
        ProductSelectionCubit cubit(1);
        cubit.getProducts();
        QTRY_COMPARE(cubit.count(), 8);
        QCOMPARE(cubit.name(1), QString("Product 4"));
        Override o;
        o.status = 500;
        o.times = 1;
        TestEnv::backend().setOverride("GET", "/connector/api/product?page=2", o);
        cubit.loader()->loadMore();
        QTRY_VERIFY(cubit.is<ProductsGetDataFailedState>());
        QVERIFY(std::get<ProductsGetDataFailedState>(cubit.state()).laterPage);
        QCOMPARE(std::get<ProductsGetDataFailedState>(cubit.state()).message, QString("Internal Server Error"));
        QCOMPARE(cubit.count(), 8);
        QVERIFY(cubit.hasMore());
        cubit.loader()->loadMore();
        QTRY_COMPARE(cubit.count(), 10);
        QVERIFY(!cubit.hasMore());
    }
};

TILLVORO_TEST(PurchasesTest, "purchases")
#include "tst_purchases.moc"
