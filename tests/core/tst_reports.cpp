// The shipments, stock report, profit and loss and figures holders against
// the test back end: the addresses and bodies they send, what they make of
// the replies, and the CSV export read back byte for byte.
#include "notice_spy.h"
#include "test_env.h"
#include "test_registry.h"
#include "apis/product_stock_report.h"
#include "helpers/decimal_figure.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/profit_loss_report_model.h"
#include "platform/documents.h"
#include "states/product_stock_report_screen_state.h"
#include "states/profit_loss_report_screen_state.h"
#include "states/shipment_state.h"
#include "states/units_screen_state.h"
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
using backend::Override;

// The fixture's customers in the local contact table (not the one of id 999).
void storeCustomers() {
    // Inserts every record under the fixture's "customers" member. QVERIFY in this helper returns
    // only from the helper, so a failed insert is recorded but the test goes on.
    Json records = Json::array();
    for (const Json &c : TestEnv::backend().data("customers")["customers"]) records.push_back(c);
    QVERIFY(Contact().insertContact(records).ok);
}

// The date form the shipments list sends as start_date; it is read again at each call.
QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

// Builds one report record with all thirteen members. Figures are texts, product_id and
// enable_stock are integers, and stock and alert are Json so a test can pass null for a missing
// value.
Json stockLine(const QString &product, const Json &stock, const Json &alert, const QString &sku = "SKU",
               const Json &unitPrice = "1.0000", const QString &category = "Coffee") {
    return Json{{"total_sold", "1.0000"}, {"stock_price", "0"},          {"stock", stock},
                {"unit", "pcs"},          {"product", product.toStdString()}, {"category_name", category.toStdString()},
                {"location_name", "Main Street Store"}, {"sku", sku.toStdString()}, {"type", "single"},
                {"alert_quantity", alert}, {"product_id", 1},            {"enable_stock", 1},
                {"unit_price", unitPrice}};
}

// shown turns each line's product into its displayed text, so results compare as plain lists of
// names.
QStringList products(const QList<ProductStockReportModel> &lines) {
    QStringList out;
    for (const auto &l : lines) out << ProductStockReportModel::shown(l.product);
    return out;
}

// A stock line as "field=value" in the record's order ("-" for none).
QString stockLineText(const ProductStockReportModel &line) {
    // fields visits each member in the record's order with its key and optional value. QString
    // members are copied, integer members are written with QString::number, and absent ones stay
    // "-". A line with only product "Tea" gives "total_sold=- ... product=Tea ... unit_price=-".
    QStringList fields;
    ProductStockReportModel::fields(line, [&](const char *key, const auto &field) {
        QString value = "-";
        if (field) {
            // if constexpr picks the branch at compile time for each member's type, so
            // QString::number is only compiled for the integer members.
            if constexpr (std::is_same_v<std::decay_t<decltype(*field)>, QString>) value = *field;
            else value = QString::number(*field);
        }
        fields << QString::fromLatin1(key) + '=' + value;
    });
    return fields.join(' ');
}

// Polls until the state is no longer loading, for up to 10 seconds, and returns false on timeout.
template <class T>
bool waitLoaded(T &state) {
    return QTest::qWaitFor([&] { return !state.isLoading(); }, 10000);
}
}  // namespace

// Each test starts the test back end and loads English texts. The back end's request log and its
// data are what the tests check against.
class ReportsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(TestEnv::start());
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
    }
    // Undoes the asset root that csvExport points at its own translation files.
    void cleanup() { AppLocalizations::setAssetRoot({}); }

    // ---- shipments

    // The first address is exactly the date and the capitalised label; later
    // pages follow links.next; a sale without a local contact is listed too.
    void shipmentPages() {
        // Contacts are stored before the list loads, since customerName and contact_no are joined
        // from the local contact table.
        storeCustomers();
        auto &b = TestEnv::backend();
        ShipmentState state;
        state.start();
        // The first page holds ten rows; the second page holds two more.
        QVERIFY(QTest::qWaitFor([&] { return state.shipments()->count() == 10 && !state.shipments()->isLoading(); }, 5000));
        const auto first = b.requests("GET", "/connector/api/sell/");
        QCOMPARE(first.size(), 1);
        // The query is compared as one text, so both the member order and the capitalised
        // "Ordered" are part of the rule.
        QCOMPARE(first[0].query, "start_date=" + today() + "&shipping_status=Ordered");
        QCOMPARE(first[0].header("content-Type"), QByteArray("application/json"));
        QVERIFY(first[0].header("Authorization").startsWith("Bearer "));
        // firstPageAddress is the full address of that first request.
        QCOMPARE(state.firstPageAddress(), b.baseUrl() + "/connector/api/sell/?start_date=" + today() + "&shipping_status=Ordered");
        const Json row = state.rows().at(0);
        // The row as the list holds it: the sale's members with customerName joined in from the
        // local contact. Comparing the dump fixes the member order too.
        QCOMPARE(qs(row.dump()), QString("{\"id\":3000,\"invoice_no\":\"SH0001\",\"customerName\":\"Zoe Adams\","
                                         "\"transaction_date\":\"%1 08:00:00\",\"shipping_status\":\"ordered\","
                                         "\"shipping_details\":\"2 boxes, fragile\",\"shipping_address\":\"Storgatan 12, 111 22 Stockholm\","
                                         "\"delivered_to\":null,\"contact_no\":\"+46 70 111 22 33\"}")
                                     .arg(today()));
        const Json unknown = state.rows().at(3);  // contact 999 is not stored here
        QCOMPARE(jsonText(unknown, "invoice_no"), QString("SH0004"));
        QVERIFY(unknown["customerName"].is_null() && unknown["contact_no"].is_null());

        // Reads the page named by links.next, asked for with page=2 and the same status.
        state.generateShipmentList();
        QVERIFY(QTest::qWaitFor([&] { return state.shipments()->atEnd(); }, 5000));
        QCOMPARE(state.shipments()->count(), 12);
        const auto both = b.requests("GET", "/connector/api/sell/");
        QCOMPARE(both.size(), 2);
        QCOMPARE(both[1].queryValue("page"), QString("2"));
        QCOMPARE(both[1].queryValue("shipping_status"), QString("Ordered"));
        // after the last page nothing is asked for
        state.generateShipmentList();
        QVERIFY(TestEnv::settle());
        QCOMPARE(b.count("GET", "/connector/api/sell/"), 2);
    }

    // Choosing the status shown reloads; the first pick of today reloads, the same pick again does not.
    void shipmentReloads() {
        auto &b = TestEnv::backend();
        ShipmentState state;
        state.start();
        QVERIFY(QTest::qWaitFor([&] { return state.shipments()->count() == 10; }, 5000));
        // Choosing the status already chosen still reads the list again, which makes two GETs.
        state.chooseStatus("Ordered");
        QVERIFY(QTest::qWaitFor([&] { return b.count("GET", "/connector/api/sell/") == 2 && state.shipments()->count() == 10; }, 5000));
        // pickDate returns whether the date changed. Today's first pick does change it and reloads
        // (the third GET); the same pick again returns false and sends nothing.
        QVERIFY(state.pickDate(QDate::currentDate()));
        // The picked date is held at midnight.
        QCOMPARE(state.selectedDate(), QDateTime(QDate::currentDate(), QTime(0, 0)));
        QVERIFY(!state.pickDate(QDate::currentDate()));
        QVERIFY(QTest::qWaitFor([&] { return b.count("GET", "/connector/api/sell/") == 3; }, 5000));
        // The reload with "Shipped" leaves the list empty, and the last request carries the new
        // status.
        state.chooseStatus("Shipped");
        QVERIFY(QTest::qWaitFor([&] { return b.count("GET", "/connector/api/sell/") == 4 && !state.shipments()->isLoading(); }, 5000));
        QCOMPARE(b.requests("GET", "/connector/api/sell/").last().queryValue("shipping_status"), QString("Shipped"));
        QCOMPARE(state.shipments()->count(), 0);
    }

    // A first page that fails adds nothing, and the status says why (the
    // frame's failed view); the next read asks for it again.
    void shipmentPageFails() {
        auto &b = TestEnv::backend();
        Override o;
        // The override answers one request only (times 1), so the retry below gets the normal
        // reply.
        o.status = 500;
        o.body = Override::Body::Json;
        o.json = Json{{"message", "Server Error"}};
        o.times = 1;
        b.setOverride("GET", "/connector/api/sell/", o);
        ShipmentState state;
        NoticeSpy failures(&state);
        state.start();
        QVERIFY(QTest::qWaitFor([&] { return state.status()->is(LoadStatus::Phase::Failed) && !state.shipments()->isLoading(); }, 5000));
        // A 500 counts as a refusal, and the failure keeps the status code.
        QCOMPARE(int(state.status()->failure()->kind), int(LoadFailure::Kind::Refused));
        QCOMPARE(state.status()->failure()->status, 500);
        QCOMPARE(failures.size(), 0);  // said once, by the frame
        QCOMPARE(state.shipments()->count(), 0);
        state.generateShipmentList();
        // The retry asks for the first page again, with the same query as before.
        QVERIFY(QTest::qWaitFor([&] { return state.shipments()->count() == 10; }, 5000));
        const auto asked = b.requests("GET", "/connector/api/sell/");
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].query, asked[0].query);
    }

    // The body in its order, the status lower-cased and the text as typed;
    // the list reloads after a confirmed update.
    void shipmentUpdate() {
        auto &b = TestEnv::backend();
        ShipmentState state;
        state.start();
        QVERIFY(QTest::qWaitFor([&] { return state.shipments()->count() == 10; }, 5000));
        const int reads = b.count("GET", "/connector/api/sell/");
        // The status is given as "Packed" and delivered_to as two blanks.
        const auto result = QCoro::waitFor(state.updateShipment(3001, "Packed", "  "));
        QVERIFY(result.ok);
        const auto posts = b.requests("POST", "/connector/api/update-shipping-status");
        QCOMPARE(posts.size(), 1);
        // The body is compared byte for byte. The members come in the order id, shipping_status,
        // delivered_to; the status is lower-cased, and the blanks are kept, not trimmed.
        QCOMPARE(posts[0].body, QByteArray("{\"id\":3001,\"shipping_status\":\"packed\",\"delivered_to\":\"  \"}"));
        QCOMPARE(posts[0].header("Accept"), QByteArray("application/json"));
        // A confirmed update triggers exactly one more read of the list.
        QVERIFY(QTest::qWaitFor([&] { return b.count("GET", "/connector/api/sell/") == reads + 1 && !state.shipments()->isLoading(); }, 5000));
        QCOMPARE(state.shipments()->count(), 10);  // 11 left as "Ordered": ten on the first page
        // After the reload, the list still has a next page.
        QVERIFY(state.shipments()->nextAddress().contains("page=2"));
    }

    // Only a 2xx reply in JSON without "error" is done; a refusal gives the
    // server's words and no reload; an answer that proves nothing (a server
    // fault, a reply that cannot be read, none at all) says it may have been
    // made, and the list is read again.
    void shipmentUpdateRefused_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("body");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reread");  // it may have been made: the list is read again
        // The message for every reply that neither confirms nor refuses the change.
        const QString unclear = "The server did not confirm the change in time, so it may have been made. The list is "
                                "read again to show what the server holds.";
        // A 422 shows the message listed under errors, not the general message.
        QTest::newRow("422 with errors") << 422 << int(Override::Body::Json)
                                         << QByteArray("{\"message\":\"The given data was invalid.\",\"errors\":{\"shipping_status\":[\"Not allowed now.\"]}}")
                                         << "Not allowed now." << false;
        // A 200 that carries "error" is a refusal with that text, and nothing is reloaded.
        QTest::newRow("200 with error") << 200 << int(Override::Body::Json) << QByteArray("{\"error\":\"Sale is locked\"}")
                                        << "Sale is locked" << false;
        // A 500 is not a refusal: the change may have been made, so the list is read again.
        QTest::newRow("500 with message") << 500 << int(Override::Body::Json) << QByteArray("{\"message\":\"Server Error\"}")
                                          << unclear << true;
        QTest::newRow("HTML with 200") << 200 << int(Override::Body::Html) << QByteArray() << unclear << true;
        QTest::newRow("empty body") << 200 << int(Override::Body::Empty) << QByteArray() << unclear << true;
        // A body of -1 marks a dropped connection; status 0 then means no HTTP reply at all.
        QTest::newRow("dropped") << 0 << -1 << QByteArray() << unclear << true;
    }
    void shipmentUpdateRefused() {
        QFETCH(int, status);
        QFETCH(int, body);
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QFETCH(bool, reread);
        auto &b = TestEnv::backend();
        Override o;
        o.status = status;
        if (body < 0) o.drop = true;
        else o.body = Override::Body(body);
        // parseJson's result is dereferenced without a check, so each JSON text in these rows has
        // to parse.
        if (!json.isEmpty()) o.json = *parseJson(json);
        b.setOverride("POST", "/connector/api/update-shipping-status", o);
        ShipmentState state;
        state.start();
        QVERIFY(QTest::qWaitFor([&] { return state.shipments()->count() == 10; }, 5000));
        const int reads = b.count("GET", "/connector/api/sell/");
        const auto result = QCoro::waitFor(state.updateShipment(3001, "Packed", "Ana"));
        QVERIFY(!result.ok);
        QCOMPARE(result.message, message);
        // isSending is false again whatever the result.
        QVERIFY(!state.isSending());
        // settle waits for a reload that may still be on its way before the count is checked.
        QVERIFY(TestEnv::settle());
        QCOMPARE(b.count("GET", "/connector/api/sell/"), reads + (reread ? 1 : 0));
    }

    // ---- product stock report

    // Search, sort and the low-stock rule over one small report.
    void stockReport_data() {
        // taps are column names passed to sortBy in order. low is the number of low lines among
        // those shown, and value is the summed stock value as text.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("low");
        QTest::addColumn<QString>("value");
        const QStringList all{"apple", "Banana", "cherry", "date", "Elder"};
        QTest::newRow("as sent") << "" << QStringList() << all << 2 << "31.81";
        // date has null stock and sorts before Elder's 0, followed by 5.5, 9 and 10.
        QTest::newRow("stock ascending, .... as 0") << "" << QStringList{"stock"}
                                                    << QStringList{"date", "Elder", "apple", "cherry", "Banana"} << 2 << "31.81";
        // A second tap on the same column reverses the order.
        QTest::newRow("stock descending") << "" << QStringList{"stock", "stock"}
                                          << QStringList{"Banana", "cherry", "apple", "date", "Elder"} << 2 << "31.81";
        // Names compare by character code, so the capitals B and E come before every lowercase
        // name.
        QTest::newRow("product by character code") << "" << QStringList{"product"}
                                                    << QStringList{"Banana", "Elder", "apple", "cherry", "date"} << 2 << "31.81";
        // A sort by sku text would put ACC-7 (cherry) first; tapping "sku" leaves the order as
        // sent.
        QTest::newRow("sku keeps the order") << "" << QStringList{"sku"} << all << 2 << "31.81";
        // "tea-0" matches TEA-01 and TEA-02 whatever the letter case. Banana's 10 at 0 and date's
        // missing stock both add 0 to the value, and only date is low.
        QTest::newRow("sku in other letter case") << "tea-0" << QStringList() << QStringList{"Banana", "date"} << 1 << "0.00";
        // "FRUIT" matches cherry's category "Fruit". 9 x 2.22 = 19.98, and 9 is above the alert of
        // 3, so it is not low.
        QTest::newRow("category") << "FRUIT" << QStringList{"total_sold"} << QStringList{"cherry"} << 0 << "19.98";
    }
    void stockReport() {
        QFETCH(QString, search);
        QFETCH(QStringList, taps);
        QFETCH(QStringList, order);
        QFETCH(int, low);
        QFETCH(QString, value);
        // "...." (date's stock) counts as 0; a line without alert quantity is low at 0 or less
        TestEnv::backend().data("product_stock_report") = Json::array({
            stockLine("apple", "5.5", "5", "ESP-1", "2.1500"),
            stockLine("Banana", "10", nullptr, "TEA-01", "0"),
            stockLine("cherry", "9", "3", "ACC-7", "2.22", "Fruit"),
            stockLine("date", nullptr, nullptr, "TEA-02", "9.99"),
            stockLine("Elder", "0", nullptr, "ESP-2", "3.00"),
        });
        // apple 5.5 x 2.15 + cherry 9 x 2.22 = 31.805, shown 31.81; date and Elder are low
        ProductStockReportScreenState state;
        // start is awaited, so loading is over when it returns.
        QCoro::waitFor(state.start());
        QVERIFY(!state.isLoading());
        QVERIFY(!state.hasFailed());
        QCOMPARE(state.lines().size(), 5);
        if (!search.isEmpty()) state.applySearch(search);
        for (const QString &t : taps) state.sortBy(t);
        QCOMPARE(products(state.getFilteredData()), order);
        const auto s = state.summary();
        // The total counts only the lines left after the search.
        QCOMPARE(s.totalProducts, int(order.size()));
        QCOMPARE(s.lowStock, low);
        QCOMPARE(s.stockValue, value);
    }

    void stockLowRule_data() {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<bool>("low");
        // Stock equal to the alert quantity counts as low; 5.5 is above 5, so it does not.
        QTest::newRow("5 of 5") << "5" << "5" << true;
        QTest::newRow("5.5 of 5") << "5.5" << "5" << false;
        // Without an alert quantity, the threshold is 0.
        QTest::newRow("0 without alert") << "0" << QString() << true;
        QTest::newRow("3 without alert") << "3" << QString() << false;
        // "...." reads as 0, as parseOrZero reads it, and 0 is below 1.
        QTest::newRow(".... of 1") << "...." << "1" << true;
    }
    void stockLowRule() {
        QFETCH(QString, stock);
        QFETCH(QString, alert);
        QFETCH(bool, low);
        ProductStockReportModel line;
        line.stock = stock;
        // An empty alert column leaves alertQuantity unset.
        if (!alert.isEmpty()) line.alertQuantity = alert;
        QCOMPARE(ProductStockReportScreenState::isLow(line), low);
    }

    // Eleven lines: two pages; the second holds one.
    void stockPages() {
        Json lines = Json::array();
        // Names run from P00 to P10, zero-padded to two digits.
        for (int i = 0; i < 11; ++i) lines.push_back(stockLine(QString("P%1").arg(i, 2, 10, QChar('0')), "1", "0"));
        TestEnv::backend().data("product_stock_report") = lines;
        ProductStockReportScreenState state;
        QCoro::waitFor(state.start());
        // Ten lines fit on a page, so 11 lines give two pages.
        QCOMPARE(state.pageCount(), 2);
        QCOMPARE(state.pageLines().size(), 10);
        state.nextPage();
        QCOMPARE(products(state.pageLines()), QStringList{"P10"});
        // Paging past the last page stays on it (page index 1).
        state.nextPage();
        QCOMPARE(state.page(), 1);
        // A new search returns to the first page. "P0" matches P00 to P09, ten lines, so one page.
        state.applySearch("P0");
        QCOMPARE(state.page(), 0);
        QCOMPARE(state.pageCount(), 1);
    }

    // A failed download, or one line of the wrong kind, is a failure shown as such.
    void stockFails_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("a number where a text belongs") << 0;
        QTest::newRow("500") << 1;
        QTest::newRow("not JSON") << 2;
    }
    void stockFails() {
        QFETCH(int, mode);
        auto &b = TestEnv::backend();
        // Mode 0 changes the fixture itself: the fourth line's stock becomes the integer 12, and
        // one bad line fails the whole report.
        if (mode == 0) b.data("product_stock_report")[3]["stock"] = 12;
        Override o;
        if (mode == 1) {
            o.status = 500;
            o.body = Override::Body::Json;
            o.json = Json{{"message", "Server Error"}};
        }
        if (mode == 2) o.body = Override::Body::Malformed;
        // Modes 1 and 2 replace the reply; mode 0 keeps the normal handler.
        if (mode > 0) b.setOverride("GET", "/connector/api/product-stock-report", o);
        ProductStockReportScreenState state;
        QCoro::waitFor(state.start());
        QVERIFY(state.hasFailed());
        QVERIFY(state.status()->is(LoadStatus::Phase::Failed));
        // Indexed by mode. A member of the wrong kind and a text that is not JSON are broken
        // replies; a 500 is a refusal.
        const LoadFailure::Kind kinds[] = {LoadFailure::Kind::BrokenReply, LoadFailure::Kind::Refused, LoadFailure::Kind::BrokenReply};
        QCOMPARE(int(state.status()->failure()->kind), int(kinds[mode]));
        QVERIFY(state.lines().isEmpty());
        // With no lines, the summary still shows 0.00.
        QCOMPARE(state.summary().stockValue, QString("0.00"));
    }

    // Replies as a server may word them, each read line by line: the lines
    // as "field=value" in the record's order ("-" for none), or the reason
    // of the failure.
    void stockReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        // Every member absent. The other rows are built from this text by replacing single fields.
        const QString none = "total_sold=- stock_price=- stock=- unit=- product=- category_name=- location_name=- "
                             "sku=- type=- alert_quantity=- product_id=- enable_stock=- unit_price=-";
        // Figures stay the texts the server sent, trailing zeros included.
        QTest::newRow("figures as texts") << QByteArray(R"({"data":[{"total_sold":"3.0000","stock_price":"41.5000",)"
                                                        R"("stock":"12.5000","unit":"pcs","product":"Beans","category_name":"Coffee",)"
                                                        R"("location_name":"Main","sku":"ESP-1","type":"single","alert_quantity":"2.0000",)"
                                                        R"("product_id":7,"enable_stock":0,"unit_price":"3.3200"}]})")
                                          << QStringList{"total_sold=3.0000 stock_price=41.5000 stock=12.5000 unit=pcs "
                                                         "product=Beans category_name=Coffee location_name=Main sku=ESP-1 "
                                                         "type=single alert_quantity=2.0000 product_id=7 enable_stock=0 unit_price=3.3200"}
                                          << QString();
        QTest::newRow("nulls") << QByteArray(R"({"data":[{"total_sold":null,"stock_price":null,"stock":null,"unit":null,)"
                                             R"("product":null,"category_name":null,"location_name":null,"sku":null,"type":null,)"
                                             R"("alert_quantity":null,"product_id":null,"enable_stock":null,"unit_price":null}]})")
                               << QStringList{none} << QString();
        // Members outside the record, and other top-level members, are ignored. An empty object is
        // a line with every member absent.
        QTest::newRow("missing members, others ignored")
            << QByteArray(R"({"status":"ok","data":[{},{"extra":[1,{"a":2}],"product":"Tea","more":{"x":null}}],"meta":3})")
            << QStringList{none, QString(none).replace("product=-", "product=Tea")} << QString();
        // When a key is given twice, the last one wins: stock 7 then "7.5" gives 7.5, with no
        // error for the integer. -0 reads as 0.
        QTest::newRow("keys in other orders, a key twice")
            << QByteArray(R"({"data":[{"sku":"A-1","product":"A","product_id":1},)"
                          R"({"product_id":2,"stock":7,"sku":"B-2","product":"B","stock":"7.5"},)"
                          R"({"product":"C","sku":"C-3","product_id":-0}]})")
            << QStringList{QString(none).replace("product=-", "product=A").replace("sku=-", "sku=A-1").replace("product_id=-", "product_id=1"),
                           QString(none).replace(" stock=-", " stock=7.5").replace("product=-", "product=B").replace("sku=-", "sku=B-2").replace("product_id=-", "product_id=2"),
                           QString(none).replace("product=-", "product=C").replace("sku=-", "sku=C-3").replace("product_id=-", "product_id=0")}
            << QString();
        // JSON escapes are resolved and the newline is kept; UTF-8 text in another script arrives
        // unchanged.
        QTest::newRow("escapes and other scripts")
            << QByteArray("{\"data\":[{\"product\":\"Caf\\u00e9 \\\"N\\u00ba1\\\"\\n\",\"location_name\":\"\xd8\xa7\xd9\x84\xd9\x85\xd8\xaa\xd8\xac\xd8\xb1\"}]}")
            << QStringList{QString(none).replace("product=-", QString::fromUtf8("product=Caf\u00e9 \"N\u00ba1\"\n"))
                               .replace("location_name=-", QString::fromUtf8("location_name=\u0627\u0644\u0645\u062a\u062c\u0631"))}
            << QString();
        // A byte order mark before the body is skipped.
        QTest::newRow("a byte order mark") << QByteArray("\xef\xbb\xbf{\"data\":[{\"product\":\"A\"}]}")
                                           << QStringList{QString(none).replace("product=-", "product=A")} << QString();
        QTest::newRow("no lines") << QByteArray(R"({"data":[]})") << QStringList() << QString();
        // The last "data" wins, so the earlier object is ignored rather than failing the reply.
        QTest::newRow("data given twice") << QByteArray(R"({"data":{"a":1},"data":[{"unit":"kg"}]})")
                                          << QStringList{QString(none).replace("unit=-", "unit=kg")} << QString();
        // The error names the line's index and the member, so the bad line can be found in the
        // reply.
        QTest::newRow("a number where a text belongs")
            << QByteArray(R"({"data":[{"product":"A","stock":"1"},{"product":"B","stock":12}]})") << QStringList()
            << "data[1]: stock: expected a text, got an integer";
        QTest::newRow("a real number where a text belongs")
            << QByteArray(R"({"data":[{"unit_price":3.5}]})") << QStringList() << "data[0]: unit_price: expected a text, got a real number";
        // Members are checked in the record's order, where stock comes before unit_price and
        // product_id, so stock is reported although it is last in the text.
        QTest::newRow("the first wrong member in the record's order")
            << QByteArray(R"({"data":[{"unit_price":true,"product_id":"7","stock":[]}]})") << QStringList()
            << "data[0]: stock: expected a text, got a list";
        QTest::newRow("a text where an integer belongs")
            << QByteArray(R"({"data":[{"product":"A","product_id":"7"}]})") << QStringList()
            << "data[0]: product_id: expected an integer, got a text";
        QTest::newRow("a real number where an integer belongs")
            << QByteArray(R"({"data":[{"enable_stock":1.0}]})") << QStringList() << "data[0]: enable_stock: expected an integer, got a real number";
        // 9223372036854775808 is one above the largest signed 64-bit integer and gives "out of
        // range". The next row's value, beyond 64 bits, is read as a real number instead.
        QTest::newRow("an integer out of range")
            << QByteArray(R"({"data":[{"product_id":9223372036854775808}]})") << QStringList() << "data[0]: product_id: an integer out of range";
        QTest::newRow("an integer beyond 64 bits")
            << QByteArray(R"({"data":[{"product_id":18446744073709551616}]})") << QStringList()
            << "data[0]: product_id: expected an integer, got a real number";
        // One line that is a text fails the whole reply, even though the first line is good.
        QTest::newRow("a line that is no object") << QByteArray(R"({"data":[{"product":"A"},"B"]})") << QStringList()
                                                  << "data[1]: expected an object, got a text";
        // Errors about the reply as a whole name its status.
        QTest::newRow("data is no list") << QByteArray(R"({"data":{"product":"A"}})") << QStringList()
                                         << "the reply (status 200) holds no \"data\" list";
        QTest::newRow("a list for the body") << QByteArray(R"([{"product":"A"}])") << QStringList()
                                             << "the reply (status 200) holds no \"data\" list";
        QTest::newRow("cut short") << QByteArray(R"({"data":[{"product":"A"})") << QStringList()
                                   << "the reply (status 200) is not JSON";
        // A lone surrogate escape makes the reply unreadable as JSON.
        QTest::newRow("a lone surrogate") << QByteArray(R"({"data":[{"product":"\ud800"}]})") << QStringList()
                                          << "the reply (status 200) is not JSON";
        // Anything after the body fails the whole reply.
        QTest::newRow("text after the body") << QByteArray(R"({"data":[]} x)") << QStringList()
                                             << "the reply (status 200) is not JSON";
    }
    void stockReplies() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        Override o;
        // The bytes are sent as given. The status stays at the default, which the messages show as
        // 200.
        o.body = Override::Body::Bytes;
        o.bytes = body;
        TestEnv::backend().setOverride("GET", "/connector/api/product-stock-report", o);
        ProductStockReportService api;
        // The service is used on its own, without a screen state.
        const auto result = QCoro::waitFor(api.getProductStockReport());
        QCOMPARE(result.error, error);
        if (!error.isEmpty()) {
            // A failure returns no lines at all, and every failure in these rows is a broken
            // reply.
            QVERIFY(!result.lines);
            QCOMPARE(int(result.failure.kind), int(LoadFailure::Kind::BrokenReply));
            return;
        }
        QVERIFY(result.lines);
        QStringList shown;
        for (const ProductStockReportModel &l : *result.lines) shown << stockLineText(l);
        QCOMPARE(shown, lines);
    }

    // The texts of a long reply (many blocks of texts, a text of 40,000
    // letters, other scripts, an empty text, one that begins with a byte
    // order mark) read as the record reader reads each line, each ending in
    // a zero, and each its own value: a change to one leaves every other as
    // it was, and a text kept alone outlives its lines.
    void stockTexts() {
        Json lines = Json::array();
        for (int i = 0; i < 6000; ++i)
            lines.push_back(stockLine(QString::fromUtf8("Caf\u00e9 %1").arg(i), "1.5000", "0", QString("SKU-%1").arg(i)));
        // A 40,000-letter product; the next lines get an empty category, a unit that starts with a
        // byte order mark, and a location in another script that ends in a four-byte UTF-8
        // sequence.
        lines[10]["product"] = std::string(40000, 'x');
        lines[11]["category_name"] = "";
        lines[12]["unit"] = "\xef\xbb\xbfkg";
        lines[13]["location_name"] = "\xd8\xa7\xd9\x84\xd9\x85\xd8\xaa\xd8\xac\xd8\xb1 \xf0\x9f\x8f\xaa";
        TestEnv::backend().data("product_stock_report") = lines;
        ProductStockReportService api;
        auto result = QCoro::waitFor(api.getProductStockReport());
        QVERIFY(result.lines);
        QCOMPARE(result.lines->size(), qsizetype(lines.size()));
        for (qsizetype i = 0; i < result.lines->size(); ++i) {
            const ProductStockReportModel &line = result.lines->at(i);
            // Each record is read again on its own by fromJson and must match the service's line,
            // so the reader of the long reply and the single-record reader agree.
            const auto read = ProductStockReportModel::fromJson(lines[size_t(i)]);
            QVERIFY(read);
            QCOMPARE(stockLineText(line), stockLineText(*read));
            // Every text must have a zero after its last character, checked through utf16() at
            // size(). Each optional member is dereferenced, which works because stockLine sets
            // them all, the empty category included.
            for (const QString *text : {&*line.product, &*line.sku, &*line.unit, &*line.categoryName, &*line.locationName})
                QCOMPARE(text->utf16()[text->size()], ushort(0));
        }
        QList<ProductStockReportModel> kept = *result.lines;  // a copy, as the screen's search makes
        // Changing the copy must leave the service's lines as they were, and a change to one
        // line's member must not reach any other.
        kept[0].product->append(" and more");
        *kept[1].sku += "-1";
        QCOMPARE(*kept[0].product, QString::fromUtf8("Caf\u00e9 0 and more"));
        QCOMPARE(*kept[0].sku, QString("SKU-0"));
        QCOMPARE(*kept[1].sku, QString("SKU-1-1"));
        QCOMPARE(*result.lines->at(0).product, QString::fromUtf8("Caf\u00e9 0"));
        QCOMPARE(*result.lines->at(1).sku, QString("SKU-1"));
        QString alone = *result.lines->at(2).product;
        // Once the result and the copies are gone, a text taken out on its own stays valid and can
        // still grow.
        result.lines.reset();
        kept.clear();
        alone.append(QString(100, 'y'));
        QCOMPARE(alone, QString::fromUtf8("Caf\u00e9 2") + QString(100, 'y'));
    }

    // ---- profit and loss

    // The nineteen text forms: numbers as JSON writes them, 100 and 100.0 apart,
    // absent and null as "null"; any JSON number for total_expense and net_profit.
    void profitLossForms() {
        // 100 and 100.0 are written differently in JSON and keep that difference. "abc" is
        // accepted for total_sell, and the "unknown" member is ignored.
        Json data{{"total_purchase_shipping_charge", 100}, {"total_sell_shipping_charge", 100.0},
                  {"total_purchase_additional_expense", "12.5000"}, {"opening_stock", nullptr},
                  {"total_purchase", 1234567.891}, {"total_sell", "abc"}, {"total_expense", 12.5},
                  {"net_profit", 1500}, {"gross_profit", -0.5}, {"unknown", 1}};
        const auto m = ProfitLossReportModel::fromJson(data);
        QVERIFY(m);
        QCOMPARE(m->value("total_purchase_shipping_charge"), QString("100"));
        QCOMPARE(m->value("total_sell_shipping_charge"), QString("100.0"));
        QCOMPARE(m->value("total_purchase_additional_expense"), QString("12.5000"));
        // A metric missing from the data reads as "null".
        QCOMPARE(m->value("total_transfer_shipping_charges"), QString("null"));
        QCOMPARE(m->value("opening_stock"), QString("null"));
        QCOMPARE(m->value("total_purchase"), QString("1234567.891"));
        QCOMPARE(m->value("total_expense"), QString("12.5"));
        QCOMPARE(m->value("net_profit"), QString("1500"));
        const Json metrics = m->metrics();
        // metrics lists all nineteen in a fixed order, from total_purchase_shipping_charge to
        // gross_profit.
        QCOMPARE(int(metrics.size()), 19);
        QCOMPARE(jsonText(metrics[0], "title"), QString("total_purchase_shipping_charge"));
        QCOMPARE(jsonText(metrics[18], "title"), QString("gross_profit"));
        // toJson writes net_profit back as a number, not a text.
        QCOMPARE(qs(m->toJson()["net_profit"].dump()), QString("1500"));
        // a text where a number belongs fails the record
        data["net_profit"] = "1500";
        QString why;
        // fromJson gives its reason through the optional pointer, and the reason names the member.
        QVERIFY(!ProfitLossReportModel::fromJson(data, &why));
        QVERIFY(why.contains("net_profit"));
    }

    // "#,##0.00" in every language; texts that are no number unchanged.
    void formatNumber_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // The same rows run for each language, and the expected result does not change with it.
        for (const char *language : {"en", "ar", "de"}) {
            QTest::addRow("%s 1234567.891", language) << language << "1234567.891" << "1,234,567.89";
            QTest::addRow("%s whole", language) << language << "1500" << "1,500.00";
            QTest::addRow("%s 100.0", language) << language << "100.0" << "100.00";
            // 0.125 rounds half up to 0.13.
            QTest::addRow("%s half up", language) << language << "0.125" << "0.13";
            QTest::addRow("%s negative", language) << language << "-1234.5" << "-1,234.50";
            // null is shown as an em dash, U+2014.
            QTest::addRow("%s null", language) << language << "null" << QString(QChar(0x2014));
            // A text that is not a number is returned unchanged.
            QTest::addRow("%s abc", language) << language << "abc" << "abc";
        }
    }
    void formatNumber() {
        QFETCH(QString, language);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load(language));
        // The default locale is set too, then put back to C so later tests read numbers the same
        // way.
        QLocale::setDefault(QLocale(language));
        QCOMPARE(ProfitLossReportScreenState::formatNumber(value), shown);
        QLocale::setDefault(QLocale::c());
    }

    // Loading, search and paging; a failed refresh keeps the figures and says so.
    void profitLossLoads() {
        auto &b = TestEnv::backend();
        ProfitLossReportScreenState state;
        NoticeSpy failures(&state);
        QCoro::waitFor(state.getProfitLossReport());
        QVERIFY(!state.isLoading());
        QCOMPARE(state.count(), 19);
        // Three pages for nineteen rows. After two nextPage calls, the page runs from 16 to 19,
        // which fits eight rows a page with three on the last.
        QCOMPARE(state.pages(), 3);
        state.nextPage();
        state.nextPage();
        QCOMPARE(state.first(), 16);
        QCOMPARE(state.last(), 19);
        // Changing the rows per page returns to the first page.
        state.setRowsPerPage(16);
        QCOMPARE(state.page(), 0);
        // The search ignores letter case.
        state.filterReports("SELL");
        QCOMPARE(state.count(), 5);  // the four total_sell_* and total_sell_shipping_charge
        state.filterReports("nothing like it");
        QCOMPARE(state.count(), 0);
        // A search with no match still shows the content view.
        QVERIFY(state.showsContent());
        // a refresh shows every metric although the search still holds text
        QCoro::waitFor(state.getProfitLossReport());
        QCOMPARE(state.count(), 19);
        Override o;
        o.body = Override::Body::Html;
        b.setOverride("GET", "/connector/api/profit-loss-report", o);
        // The HTML reply fails the refresh: one notice, and the figures from before stay, so index
        // 17 still reads 7618.95.
        QCoro::waitFor(state.getProfitLossReport());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(state.count(), 19);
        QCOMPARE(jsonText(state.metrics()[17], "data"), QString("7618.95"));
    }

    // Two loads overlap: the one asked for last decides, whichever answers last.
    void overlappingRefreshes() {
        auto &b = TestEnv::backend();
        Override late;
        // One reply carrying net_profit 1.5 is held back 700 ms, and the override serves a single
        // request.
        late.delayMs = 700;
        late.times = 1;
        late.body = Override::Body::Json;
        late.json = Json{{"data", Json{{"net_profit", 1.5}}}};
        b.setOverride("GET", "/connector/api/profit-loss-report", late);
        ProfitLossReportScreenState state;
        auto first = state.getProfitLossReport();
        // Waits until the first request has reached the back end, so it is the one the one-time
        // override delays.
        QTRY_COMPARE(b.count("GET", "/connector/api/profit-loss-report"), 1);  // the late one is on its way first
        // The second load answers at once, with the normal net_profit.
        QCoro::waitFor(state.getProfitLossReport());
        QVERIFY(!state.isLoading());
        QCOMPARE(state.report()->value("net_profit"), QString("7618.95"));
        // The late reply then arrives and is not applied: net_profit stays, and loading stays off.
        QCoro::waitFor(std::move(first));
        QCOMPARE(state.report()->value("net_profit"), QString("7618.95"));
        QVERIFY(!state.isLoading());
    }

    // The CSV file: header, quoted title with a comma and a quote, values as
    // received, CRLF between rows and none after the last, no byte-order mark.
    void csvExport() {
        const QString dir = TestEnv::dir() + "/assets-csv";
        QDir().mkpath(dir + "/i18n");
        QFile en(dir + "/i18n/en.json");
        QVERIFY(en.open(QIODevice::WriteOnly));
        // Overrides two labels: one with a comma and quotes, to exercise CSV quoting, and one with
        // non-ASCII letters.
        en.write("{\"net_profit\": \"Net profit, \\\"after tax\\\"\", \"total_sell\": \"Sales \\u00e9t\\u00e9\"}");
        en.close();
        AppLocalizations::setAssetRoot(dir);
        // The localization is loaded after setAssetRoot, so the new file is used.
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        ProfitLossReportScreenState state;
        QCoro::waitFor(state.getProfitLossReport());
        // Matches net_profit's translated label and gross_profit's key.
        state.filterReports("profit");
        QCOMPARE(state.count(), 2);  // net_profit and gross_profit
        QDir().mkpath(Documents::downloadsPath());
        // A fixed time gives a fixed file name, milliseconds included.
        const QDateTime at(QDate(2026, 3, 5), QTime(14, 30, 7, 123));
        const auto result = state.exportToCsv(at);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.path, Documents::downloadsPath() + "/profit_loss_report_2026-03-05T143007.123.csv");
        QFile f(result.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Checked byte for byte. The label with a comma is quoted and its quotes doubled;
        // gross_profit has no label, so its key is written. Values stay as received (12098.9500,
        // not reformatted), rows are separated by CRLF with none after the last, and there is no
        // byte order mark.
        QCOMPARE(f.readAll(), QByteArray("Metric,Value\r\n\"Net profit, \"\"after tax\"\"\",7618.95\r\ngross_profit,12098.9500"));
        // "sales" matches only total_sell's translated label. csv builds the bytes without writing
        // a file, and é comes out as two UTF-8 bytes.
        state.filterReports("sales");
        QCOMPARE(ProfitLossReportScreenState::csv(state.shownMetrics()),
                 QByteArray("Metric,Value\r\nSales \xc3\xa9t\xc3\xa9,61874.5000"));
        // no Downloads folder: a failed export
        QVERIFY(QDir(Documents::downloadsPath()).removeRecursively());
        // Without the folder, the export reports a failure rather than creating the folder.
        QVERIFY(!state.exportToCsv(at).ok);
    }

    // The figures table's holder: the rows in record order, a failure ends the loading.
    void unitsRows() {
        UnitsScreenState state;
        // Fills rows in the record's order, from the same report address.
        QCoro::waitFor(state.getProfitLossReport());
        QCOMPARE(int(state.rows().size()), 19);
        // Values are kept as received: "4350", and "null" for a missing one.
        QCOMPARE(jsonText(state.rows()[13], "data"), QString("4350"));
        QCOMPARE(jsonText(state.rows()[16], "data"), QString("null"));
        Override o;
        // A dropped connection ends the loading with a failure.
        o.drop = true;
        TestEnv::backend().setOverride("GET", "/connector/api/profit-loss-report", o);
        UnitsScreenState failing;
        QCoro::waitFor(failing.getProfitLossReport());
        QVERIFY(!failing.isLoading());
        QVERIFY(failing.hasFailed());
    }

    void decimalFigures_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("plain") << "12.5000" << "12.50";
        // The exponent form is read: 1.5e2 is 150.
        QTest::newRow("exponent") << "1.5e2" << "150.00";
        // Rounding is done once, at the second decimal, so 0.004999 gives 0.00.
        QTest::newRow("tiny") << "0.004999" << "0.00";
        // -2.675 rounds away from zero to -2.68; as a binary double it would come out as -2.67.
        QTest::newRow("half away from zero") << "-2.675" << "-2.68";
        // Blanks around the figure are skipped.
        QTest::newRow("blanks") << " 7 " << "7.00";
        QTest::newRow("no figure") << "...." << "0.00";
        // A grouping comma is not read, so "1,234" is no figure and counts as 0.
        QTest::newRow("grouping is not read") << "1,234" << "0.00";
    }
    void decimalFigures() {
        QFETCH(QString, text);
        QFETCH(QString, fixed);
        // toFixed(2) writes exactly two decimals, even for whole numbers.
        QCOMPARE(DecimalFigure::parseOrZero(text).toFixed(2), fixed);
        // 0.1 + 0.2 is exactly 0.3
        QCOMPARE((DecimalFigure::parseOrZero("0.1") + DecimalFigure::parseOrZero("0.2")).compare(DecimalFigure::parseOrZero("0.3")), 0);
    }
};

TILLVORO_TEST(ReportsTest, "reports")
#include "tst_reports.moc"
