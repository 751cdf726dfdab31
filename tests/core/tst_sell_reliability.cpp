// No sale lost or doubled when replies are lost: the back end applies a
// create, update or delete and then loses its answer (an error status, a
// dropped connection, a cut body, an answer after the client's time-out);
// the next upload or delete must end with exactly one server sale (or none),
// the local sale synced with its id. One send is one request on the wire.
#include "apis/sell_api.h"
#include "models/installation.h"
#include "models/send_clock.h"
#include "platform/documents.h"
#include "platform/preferences.h"
#include "platform/token_protection.h"
#include "sale_test_data.h"
#include "test_env.h"
#include "test_programs.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

using namespace saletest;
using backend::Override;

namespace {

// A POS sale saved whole: two lines and one cash payment.
qint64 posSale(const QString &invoiceNo = "1_2026341005", double paid = 300.0,
              const QString &when = "2026-03-04 10:05:00.000") {
    Sell sell;
    SaleSave save;
    save.sale = SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(paid), invoiceNo, 0, 1,
                                 Money::fromDouble(0.0), "final", 0, when);
    Json a = product(10, 100), b = product(11, 110);
    a["quantity"] = 2;
    b["quantity"] = 1;
    save.sale->lines = saletest::chargedLines(Json::array({a, b}));
    save.sale->payments = {saletest::paid("cash", paid)};
    auto saved = sell.saveSale(save);
    return saved ? saved->sellId : 0;
}


// The lost-reply variants: the request takes effect, its answer is lost.
Override lost(const QString &how) {
    Override o;
    o.applyFirst = true;
    o.times = 1;
    if (how == "status 500") o.status = 500;
    if (how == "status 503") o.status = 503;
    if (how == "dropped") o.drop = true;
    if (how == "cut short") o.truncateBodyAt = 7;
    if (how == "late") {
        // Long enough for the request to reach the back end on a busy
        // machine before the client gives up on its answer.
        Http::setTimeoutMs(1000);
        o.delayMs = 1800;
    }
    if (how == "200 without a sale id") {
        o.body = Override::Body::Json;
        o.json = backend::Json::parse(R"([{"invoice_no":"x"}])");
    }
    return o;
}

void lostVariants() {
    QTest::addColumn<QString>("how");
    for (const char *how : {"status 500", "status 503", "dropped", "cut short", "late"}) QTest::newRow(how) << how;
}

// The server sale with that id, or null.
backend::Json serverSale(qint64 id) {
    for (const auto &s : TestEnv::backend().data("sells"))
        if (s["id"] == id) return s;
    return nullptr;
}

// One till: its own documents folder (so its own database) and its own
// preferences (so its own installation), signed in as the same user of the
// same back end as the others.
struct Till {
    QString docs, prefs, key;
    static Till current() { return Till{Documents::path(), Preferences::file(), TokenProtection::keyFile()}; }
    static Till named(const QString &name) {
        const QString root = TestEnv::dir() + "/" + name;
        QDir().mkpath(root + "/Documents");
        return Till{root + "/Documents", root + "/preferences.ini", root + "/token.key"};
    }
    void use() const {
        DbProvider::closeDatabase();
        Documents::setOverride(docs);
        Preferences::setFile(prefs);
        TokenProtection::setKeyFile(key);
        setCurrentUserId(1);
    }
};

// A copy of the till's folders (its database, preferences and key) made as
// a shop clones a till: a file copy, so the database has its own inode.
Till copyOf(const Till &from, const QString &name) {
    const Till to = Till::named(name);
    from.use();
    const QString db = DbProvider::filePath(1);
    DbProvider::closeDatabase();
    Documents::setOverride(to.docs);
    const QString copied = DbProvider::filePath(1);
    Documents::setOverride(from.docs);
    QFile::remove(copied);
    if (!QFile::copy(db, copied)) return {};
    for (const auto &[a, b] : {qMakePair(from.prefs, to.prefs), qMakePair(from.key, to.key)})
        if (QFile::exists(a) && !QFile::copy(a, b)) return {};
    return to;
}

// A worker process over the user's files and the test back end; the test
// gives the user's database up first (the process that opens it locks it).
QStringList uploadWorkerArgs() {
    return {"--docs", Documents::path(), "--key", TokenProtection::keyFile(), "--user", "1", "--log",
            TestEnv::dir() + "/worker.log", "--base", TestEnv::backend().baseUrl(), "--secret",
            TestEnv::backend().options().clientSecret, "upload"};
}

int nonReturnPayments(const backend::Json &sale) {
    int n = 0;
    for (const auto &p : sale["payment_lines"])
        if (p["is_return"] == 0) ++n;
    return n;
}
}  // namespace

class SellReliabilityTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(TestEnv::start());
        storeTaxes();
    }

    // Qt's HTTP layer would send a request again on a new connection when
    // the connection closes before any answer: POST, PUT and DELETE go out
    // once per send.
    void oneRequestPerSend_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("POST") << QByteArray("POST") << kSells;
        QTest::newRow("PUT") << QByteArray("PUT") << kSells + "/1001";
        QTest::newRow("DELETE") << QByteArray("DELETE") << kSells + "/1001";
    }
    void oneRequestPerSend() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        auto &server = TestEnv::backend();
        Override drop;
        drop.drop = true;
        server.setOverride(QString::fromLatin1(method), path, drop);
        HttpRequest req;
        req.method = method;
        req.url = QUrl(server.baseUrl() + path);
        req.headers = Api::getHeader(Api::storedToken());
        if (method != "DELETE") req.body = R"({"sells":[]})";
        for (int send = 1; send <= 3; ++send) {
            const HttpResult r = QCoro::waitFor(Http::send(req));
            QVERIFY(!r.reply);
            QCOMPARE(r.failure->kind, HttpFailure::Kind::ConnectionError);
            QCOMPARE(server.count(QString::fromLatin1(method), path), send);
        }
    }

    // A create whose reply is lost after the server stored the sale: the
    // next upload finds the sale on the server by its invoice number and
    // contents instead of posting it again; unchanged here, it takes the
    // server's payment lines (with their ids) and nothing more is sent. A
    // reply that came but could not be read (cut short, a 200 without a
    // sale id) is looked up at once, in the same upload.
    void lostCreateReply_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("atOnce");
        for (const char *how : {"status 500", "status 503", "dropped", "late"}) QTest::newRow(how) << how << false;
        QTest::newRow("cut short") << "cut short" << true;
        QTest::newRow("200 without a sale id") << "200 without a sale id" << true;
    }
    void lostCreateReply() {
        QFETCH(QString, how);
        QFETCH(bool, atOnce);
        auto &server = TestEnv::backend();
        const qint64 other = posSale("1_2026341004");  // another sale of that branch and day
        QVERIFY(QCoro::waitFor(Sell().createApiSell(other)).ok());
        const qint64 id = posSale();
        server.setOverride("POST", kSells, lost(how));
        server.clearLog();
        SellUploadReport first = QCoro::waitFor(Sell().createApiSell(id));
        QCOMPARE(first.failedIds(), atOnce ? QList<qint64>{} : QList<qint64>{id});
        QCOMPARE(server.count("GET", kSells), atOnce ? 1 : 0);
        QCOMPARE(server.saleCount(), 2);
        QCOMPARE(sellRow(id)["transaction_id"].is_null(), !atOnce);
        QCOMPARE(SellDatabase().createStarted(id)->is_null(), atOnce);

        Http::setTimeoutMs(30000);
        server.clearLog();
        SellUploadReport second = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(second.ok(), qPrintable(second.failed.isEmpty() ? QString() : second.failed[0].error));
        QCOMPARE(second.uploaded, atOnce ? QList<qint64>{} : QList<qint64>{id});
        QCOMPARE(server.count("POST", kSells), 0);
        QCOMPARE(server.count("GET", kSells), atOnce ? 0 : 1);
        QCOMPARE(server.count("PUT", kSells + "/1002"), 0);
        QCOMPARE(server.saleCount(), 2);
        const Json row = sellRow(id);
        QCOMPARE(row["is_synced"], Json(1));
        QCOMPARE(row["transaction_id"], Json(1002));
        QVERIFY(jsonText(row, "invoice_url").contains("/invoice/"));
        QVERIFY(SellDatabase().createStarted(id)->is_null());
        QCOMPARE(nonReturnPayments(serverSale(1002)), 1);
        const Json local = *PaymentDatabase().getPaymentLineByReturnValue(id, 0);
        QCOMPARE(local.size(), size_t(1));
        QCOMPARE(local[0]["payment_id"], serverSale(1002)["payment_lines"][0]["id"]);
        QCOMPARE(serverSale(1002)["sell_lines"].size(), size_t(2));
    }

    // A sale found by the lookup that was changed here since its create:
    // the update goes out with the server's payment line ids, so the server
    // keeps one payment line.
    void foundThenChanged() {
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        server.setOverride("POST", kSells, lost("dropped"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        SaleSave note = editOf(id, [](SaleRecord &s) { s.saleNote = QStringLiteral("gift wrap"); });
        QVERIFY(Sell().saveSale(note));
        const qint64 paymentId = serverSale(1001)["payment_lines"][0]["id"].get<qint64>();
        server.clearLog();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("POST", kSells), 0);
        const auto puts = server.requests("PUT", kSells + "/1001");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].json["payments"].size(), size_t(1));
        QCOMPARE(puts[0].json["payments"][0]["payment_id"], backend::Json(paymentId));
        QCOMPARE(jsonText(serverSale(1001), "sale_note"), QString("gift wrap"));
        QCOMPARE(nonReturnPayments(serverSale(1001)), 1);
        QCOMPARE(server.saleCount(), 1);
    }

    // The lost-create lookup asks for the user's own sales (the sale is one
    // of them), so a user who may see only those is answered too.
    void lookupOwnSalesOnly_data() {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("withUser");
        QTest::newRow("own sales only") << QStringList{"view_own_sell_only"} << true;
        QTest::newRow("every sale") << QStringList{"direct_sell.view", "view_own_sell_only"} << true;
    }
    void lookupOwnSalesOnly() {
        QFETCH(QStringList, permissions);
        QFETCH(bool, withUser);
        Json list = Json::array();
        for (const QString &p : permissions) list.push_back(p.toStdString());
        QVERIFY(TestEnv::start(TestEnv::User, "cashier", "cashier1234"));
        storeTaxes();
        System().insert("user_permissions", QString::fromStdString(list.dump()));
        QVERIFY(!System().isAdmin());
        auto &server = TestEnv::backend();
        const qint64 id = posSale("2_2026341005");
        server.setOverride("POST", kSells, lost("dropped"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        server.clearLog();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("GET", kSells), 1);
        const QString query = server.requests("GET", kSells).first().query;
        QCOMPARE(query.contains("user_id=2"), withUser);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
    }

    // A create that did not reach the server (refused, or the connection
    // dropped before the server took it): the next upload posts it once.
    void createNotApplied_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("lookups");  // before the next post
        QTest::newRow("refused with 422") << "422" << 0;
        // the pass, and the last lookup before it is sent again
        QTest::newRow("dropped before the server took it") << "drop" << 2;
    }
    void createNotApplied() {
        QFETCH(QString, how);
        QFETCH(int, lookups);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        Override o;
        o.times = 1;
        if (how == "422") {
            o.status = 422;
            o.body = Override::Body::Json;
            o.json = backend::Json::parse(R"({"message":"The given data was invalid."})");
        } else {
            o.drop = true;
        }
        server.setOverride("POST", kSells, o);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QCOMPARE(server.saleCount(), 0);
        QCOMPARE(SellDatabase().createStarted(id)->is_null(), how == "422");

        server.clearLog();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("GET", kSells), lookups);
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
    }

    // While the server cannot be asked, a sale whose create may have
    // reached it is not sent again.
    void lookupFails_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("status 500") << "500";
        QTest::newRow("dropped") << "drop";
        QTest::newRow("not a page") << "html";
    }
    void lookupFails() {
        QFETCH(QString, how);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        server.setOverride("POST", kSells, lost("dropped"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        Override o;
        if (how == "500") o.status = 500;
        if (how == "drop") o.drop = true;
        if (how == "html") o.body = Override::Body::Html;
        server.setOverride("GET", kSells, o);
        const SellUploadReport report = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QCOMPARE(report.failedIds(), QList<qint64>{id});
        QVERIFY2(report.failed[0].error.contains("could not be asked"), qPrintable(report.failed[0].error));
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.saleCount(), 1);
        QVERIFY(!SellDatabase().createStarted(id)->is_null());

        server.clearOverrides();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
    }

    // The lookup reads every page, and skips sales that are not this one:
    // another invoice number, a server sale another local sale holds, other
    // lines or other payments under the same number.
    void lookupAcrossPages() {
        auto &server = TestEnv::backend();
        // Sales of the same branch and day, newer than ours, fill page one.
        for (int i = 0; i < 101; ++i) {
            backend::Json s{{"id", 2000 + i}, {"location_id", 1}, {"contact_id", 1}, {"created_by", 1},
                            {"invoice_no", "1_202634" + std::to_string(1100 + i)},
                            {"transaction_date", "2026-03-04 11:00:00"}, {"payment_lines", backend::Json::array()}};
            server.data("sells").push_back(s);
        }
        // Same number, other lines and other payments: another sale of that minute.
        server.data("sells").push_back(backend::Json{
            {"id", 1900}, {"location_id", 1}, {"contact_id", 1}, {"created_by", 1}, {"invoice_no", "1_2026341005"},
            {"transaction_date", "2026-03-04 10:05:00"},
            {"sell_lines", backend::Json::parse(R"([{"variation_id":100,"quantity":"1.0000"}])")},
            {"payment_lines", backend::Json::parse(R"([{"amount":"300.0000","is_return":0}])")}});
        server.data("sells").push_back(backend::Json{
            {"id", 1901}, {"location_id", 1}, {"contact_id", 1}, {"created_by", 1}, {"invoice_no", "1_2026341005"},
            {"transaction_date", "2026-03-04 10:05:00"},
            {"sell_lines", backend::Json::parse(R"([{"variation_id":100,"quantity":"2.0000"},{"variation_id":110,"quantity":"1.0000"}])")},
            {"payment_lines", backend::Json::parse(R"([{"amount":"299.0000","is_return":0}])")}});
        const qint64 id = posSale();
        server.setOverride("POST", kSells, lost("status 500"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        const qint64 serverId = server.data("sells").back()["id"].get<qint64>();
        QCOMPARE(server.data("sells").back()["invoice_no"], backend::Json("1_2026341005"));

        server.clearLog();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        const auto lookups = server.requests("GET", kSells);
        QCOMPARE(lookups.size(), 2);
        QCOMPARE(lookups[0].queryValue("location_id"), QString("1"));
        QCOMPARE(lookups[0].queryValue("start_date"), QString("2026-03-04"));
        QCOMPARE(lookups[0].queryValue("end_date"), QString("2026-03-04"));
        QCOMPARE(lookups[1].queryValue("page"), QString("2"));
        QCOMPARE(server.count("POST", kSells), 0);
        QCOMPARE(sellRow(id)["transaction_id"], Json(serverId));
    }

    // An update whose reply is lost after the server applied it: the next
    // upload sends it again; one server sale with the local payment lines.
    void lostUpdateReply_data() { lostVariants(); }
    void lostUpdateReply() {
        QFETCH(QString, how);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        // The checkout takes a second payment for the stored sale.
        SaleSave edit = editOf(id, [](SaleRecord &s) { s.payments = {saletest::paid("card", 20.0)}; });
        QVERIFY(Sell().saveSale(edit));
        server.setOverride("PUT", kSells + "/1001", lost(how));
        QCOMPARE(QCoro::waitFor(Sell().createApiSell(id)).failedIds(), QList<qint64>{id});
        QCOMPARE(nonReturnPayments(serverSale(1001)), 2);
        QCOMPARE(sellRow(id)["is_synced"], Json(0));

        Http::setTimeoutMs(30000);
        server.clearLog();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("PUT", kSells + "/1001"), 1);
        QCOMPARE(server.count("POST", kSells), 0);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(nonReturnPayments(serverSale(1001)), 2);
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
        QCOMPARE(PaymentDatabase().getPaymentLineByReturnValue(id, 0)->size(), size_t(2));
    }

    // A delete whose reply is lost after the server deleted the sale: the
    // local sale stays until the next try, whose 404 means it is gone.
    void lostDeleteReply_data() { lostVariants(); }
    void lostDeleteReply() {
        QFETCH(QString, how);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        server.setOverride("DELETE", kSells + "/1001", lost(how));
        SellDeleteResult first = QCoro::waitFor(Sell().deleteSale(id));
        QVERIFY(!first.ok);
        QVERIFY(!first.error.isEmpty());
        QCOMPARE(server.saleCount(), 0);
        QCOMPARE(SellDatabase().getSellBySellId(id)->size(), size_t(1));

        Http::setTimeoutMs(30000);
        SellDeleteResult second = QCoro::waitFor(Sell().deleteSale(id));
        QVERIFY2(second.ok, qPrintable(second.error));
        QVERIFY(second.onServer);
        QCOMPARE(server.count("DELETE", kSells + "/1001"), 2);
        QCOMPARE(all("sell").size(), size_t(0));
        QCOMPARE(all("sell_lines").size(), size_t(0));
        QCOMPARE(all("sell_payments").size(), size_t(0));
    }

    // Deleting a sale whose create outcome is unknown removes its server
    // copy too; one that never reached the server is deleted locally only.
    void deleteAfterLostCreate_data() {
        QTest::addColumn<bool>("applied");
        QTest::newRow("the server has it") << true;
        QTest::newRow("the server never got it") << false;
    }
    void deleteAfterLostCreate() {
        QFETCH(bool, applied);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        Override o = lost("dropped");
        o.applyFirst = applied;
        server.setOverride("POST", kSells, o);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QCOMPARE(server.saleCount(), applied ? 1 : 0);
        const SellDeleteResult r = QCoro::waitFor(Sell().deleteSale(id));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.onServer, applied);
        QCOMPARE(server.saleCount(), 0);
        QCOMPARE(all("sell").size(), size_t(0));
        QCOMPARE(all("sell_create_pending").size(), size_t(0));
    }

    // The cashier edits the sale while its upload waits for the answer: the
    // answer covers the sale as it was sent, so the sale stays unsynced and
    // the next upload sends the edit to the same server sale.
    void editDuringUpload_data() {
        QTest::addColumn<bool>("synced");  // the sale was on the server already (PUT) or not (POST)
        QTest::addColumn<QString>("edit");
        QTest::newRow("line changed during the create") << false << "line";
        QTest::newRow("payment added during the create") << false << "payment";
        QTest::newRow("line changed during an update") << true << "line";
    }
    void editDuringUpload() {
        QFETCH(bool, synced);
        QFETCH(QString, edit);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        if (synced) {
            QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
            SaleSave note = editOf(id, [](SaleRecord &s) { s.saleNote = QStringLiteral("first edit"); });
            QVERIFY(Sell().saveSale(note));
        }
        const QString path = synced ? kSells + "/1001" : kSells;
        const QString method = synced ? "PUT" : "POST";
        Override slow;
        slow.applyFirst = true;
        slow.delayMs = 600;
        slow.times = 1;
        server.setOverride(method, path, slow);
        server.clearLog();

        Sell sell;
        auto upload = sell.createApiSell(id);
        QTRY_COMPARE(server.count(method, path), 1);
        SaleSave change;
        change.sellId = id;
        if (edit == "line") {
            const Json lines = all("sell_lines");
            change.changedLines = {SaleSave::LineChange{jsonInt(lines[0], "id").value_or(0), {.quantity = Decimal::of(5)}}};
        } else {
            change = editOf(id, [](SaleRecord &s) { s.payments = {saletest::paid("card", 20.0)}; });
        }
        const auto changed = Sell().saveSale(change);
        QVERIFY2(changed, qPrintable(changed.error));
        const SellUploadReport first = QCoro::waitFor(std::move(upload));
        QVERIFY(first.failed.isEmpty());
        QCOMPARE(sellRow(id)["is_synced"], Json(0));
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));

        server.clearLog();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("PUT", kSells + "/1001"), 1);
        QCOMPARE(server.count("POST", kSells), 0);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
        const backend::Json onServer = serverSale(1001);
        if (edit == "line") {
            bool five = false;
            for (const auto &l : onServer["sell_lines"]) five = five || l["quantity"] == 5 || l["quantity"] == "5";
            QVERIFY2(five, onServer["sell_lines"].dump().c_str());
        } else {
            QCOMPARE(nonReturnPayments(onServer), 2);
            QCOMPARE(PaymentDatabase().getPaymentLineByReturnValue(id, 0)->size(), size_t(2));
        }
    }

    // ---- The second round: around the time-out, a busy branch, twin sales.

    // The server finishes a create after the client's time-out and after
    // the grace period of an update (twice the time-out). A sync (or a
    // delete) meanwhile looks the sale up, does not find it and sends
    // nothing: the server may still be making it. The next sync finds it
    // and updates it: one server sale. A delete meanwhile deletes the sale
    // here at once and keeps what the create sent; the next sync finds the
    // server's copy and deletes it: none on the server.
    void slowCreateThenSync_data() {
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("then a sync") << false;
        QTest::newRow("then a delete") << true;
    }
    void slowCreateThenSync() {
        QFETCH(bool, deleteIt);
        auto &server = TestEnv::backend();
        // A time-out long enough for the create to reach the back end on a
        // busy machine before the client gives up on its answer.
        Http::setTimeoutMs(1000);
        Sell::setGracePeriodMs(-1);  // twice the time-out
        Sell::setServerWorkMs(60000);
        const qint64 id = posSale();
        Override slow;
        slow.applyLate = true;
        // Well past the grace period (2 s), so the sync or delete after it
        // asks the server while it still works on the create.
        slow.delayMs = 6000;
        slow.times = 1;
        server.setOverride("POST", kSells, slow);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QTRY_COMPARE_WITH_TIMEOUT(server.count("POST", kSells), 1, 10000);
        // The grace period is time itself: it passes, counted from the create's arrival.
        QVERIFY(TestEnv::waitPast(server.requests("POST", kSells).last().at + Sell::gracePeriodMs() + 100));
        QCOMPARE(server.saleCount(), 0);  // still at work on it

        server.clearLog();
        if (deleteIt) {
            const SellDeleteResult r = QCoro::waitFor(Sell().deleteSale(id));
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(r.serverCheckPending);
            QCOMPARE(all("sell").size(), size_t(0));  // the cashier sees it deleted
            QCOMPARE(all("sell_lines").size(), size_t(0));
            QCOMPARE(SellDatabase().deletesPending()->size(), size_t(1));
        } else {
            const SellUploadReport early = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
            QCOMPARE(early.waiting.size(), 1);
            QCOMPARE(early.waiting[0].sellId, id);
            QVERIFY2(early.waiting[0].error.contains("may still be making it"), qPrintable(early.waiting[0].error));
            QVERIFY(early.waitsForCheck());
        }
        QCOMPARE(server.count("GET", kSells), 1);
        QCOMPARE(server.count("POST", kSells), 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.saleCount(), 1, 15000);  // the first create lands

        server.clearLog();
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        QCOMPARE(server.count("POST", kSells), 0);
        if (deleteIt) {
            QCOMPARE(r.deletedOnServer, QList<qint64>{id});
            QCOMPARE(server.count("DELETE", kSells + "/1001"), 1);
            QCOMPARE(server.saleCount(), 0);
            QCOMPARE(SellDatabase().deletesPending()->size(), size_t(0));
        } else {
            QCOMPARE(server.saleCount(), 1);
            QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
            QCOMPARE(sellRow(id)["is_synced"], Json(1));
        }
        // Nothing is left to check: the next sync asks nothing.
        server.clearLog();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("GET", kSells), 0);
    }

    // A create that got no answer and never reached the server: while the
    // server may still be making it, nothing is sent; a lookup made after
    // the server's working time that still does not find it sends it again
    // (a sale deleted here meanwhile is then forgotten).
    void unansweredCreateNeverMade_data() {
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("then syncs") << false;
        QTest::newRow("deleted, then syncs") << true;
    }
    void unansweredCreateNeverMade() {
        QFETCH(bool, deleteIt);
        auto &server = TestEnv::backend();
        Sell::setServerWorkMs(3000);
        const qint64 id = posSale();
        Override drop;
        drop.drop = true;
        drop.times = 1;
        server.setOverride("POST", kSells, drop);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        if (deleteIt) {
            const SellDeleteResult r = QCoro::waitFor(Sell().deleteSale(id));
            QVERIFY(r.ok && r.serverCheckPending);
        }
        const SellUploadReport early = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QCOMPARE(early.waiting.size(), 1);
        QCOMPARE(server.count("POST", kSells), 1);

        // The server's working time is time itself: it passes, counted from the create's arrival.
        QVERIFY(TestEnv::waitPast(server.requests("POST", kSells).last().at + Sell::serverWorkMs() + 100));
        server.clearLog();
        const SellUploadReport later = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY(later.ok());
        QCOMPARE(server.count("GET", kSells), 2);  // the pass, and one last lookup
        QCOMPARE(server.count("POST", kSells), deleteIt ? 0 : 1);
        // Sent again after the working time: the cashier is told which.
        QCOMPARE(later.sentLate.size(), deleteIt ? 0 : 1);
        QCOMPARE(later.noticeText().isEmpty(), deleteIt);
        QCOMPARE(server.saleCount(), deleteIt ? 0 : 1);
        QCOMPARE(SellDatabase().deletesPending()->size(), size_t(0));
        if (!deleteIt) QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
    }

    // The recovery sync after a crash on a busy day: 100 sales whose
    // creates reached the server without an answer, among 5,000 sales of
    // that user, branch, customer and day. One lookup pass settles them all,
    // reading the day's pages newest first (100 a page) once.
    void recoveryOnBusyDay() {
        auto &server = TestEnv::backend();
        backend::Json &sells = server.data("sells");
        const QTime start(7, 0);
        for (int i = 0; i < 4900; ++i) {
            const QString when = QStringLiteral("2026-03-04 ") + start.addSecs(i * 7).toString("HH:mm:ss");
            sells.push_back(backend::Json{{"id", 10000 + i},
                                          {"location_id", 1},
                                          {"contact_id", 1},
                                          {"created_by", 1},
                                          {"invoice_no", "1_day" + std::to_string(i)},
                                          {"transaction_date", when.toStdString()},
                                          {"payment_lines", backend::Json::array()}});
        }
        Override lostReply = lost("dropped");
        lostReply.times = 100;
        server.setOverride("POST", kSells, lostReply);
        QList<qint64> ids;
        for (int k = 0; k < 100; ++k) {
            // spread over the day, the first of them early
            const QDateTime at(QDate(2026, 3, 4), start.addSecs(30 + k * 340));
            const qint64 id = posSale(Sell::invoiceNumber(1, at), 300.0, at.toString("yyyy-MM-dd HH:mm:ss.zzz"));
            QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
            ids << id;
        }
        QCOMPARE(server.saleCount(), 5000);

        server.clearLog();
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        const int pages = int(server.requests("GET", kSells).size());
        qInfo("recovery: 100 unclear sales among 5,000 of the day settled in %d sales-list pages", pages);
        QVERIFY2(pages <= 60, qPrintable(QString::number(pages)));
        QCOMPARE(QUrlQuery(server.requests("GET", kSells).first().query).queryItemValue("per_page"), QString("100"));
        QCOMPARE(server.count("POST", kSells), 0);
        QCOMPARE(server.saleCount(), 5000);
        QSet<qint64> serverIds;
        for (qint64 id : ids) {
            const Json row = sellRow(id);
            QCOMPARE(row["is_synced"], Json(1));
            const qint64 serverId = jsonInt(row, "transaction_id").value_or(0);
            QCOMPARE(jsonText(serverSale(serverId), "invoice_no"), jsonText(row, "invoice_no"));
            serverIds << serverId;
        }
        QCOMPARE(serverIds.size(), 100);
    }

    // After the working time, the sales that the lookup pass did not find
    // have one last lookup before they are posted again: one walk of the
    // sales list for all of them, not one of its own each. 100 creates cut
    // before the server had them, among 4,900 other sales of the day.
    void lastLookupsInOneWalk() {
        auto &server = TestEnv::backend();
        backend::Json &sells = server.data("sells");
        const QTime start(7, 0);
        for (int i = 0; i < 4900; ++i) {
            const QString when = QStringLiteral("2026-03-04 ") + start.addSecs(i * 7).toString("HH:mm:ss");
            sells.push_back(backend::Json{{"id", 10000 + i},
                                          {"location_id", 1},
                                          {"contact_id", 1},
                                          {"created_by", 1},
                                          {"invoice_no", "1_day" + std::to_string(i)},
                                          {"transaction_date", when.toStdString()},
                                          {"payment_lines", backend::Json::array()}});
        }
        Override cut;
        cut.drop = true;  // before the handler: the server never had them
        cut.times = 100;
        server.setOverride("POST", kSells, cut);
        QList<qint64> ids;
        for (int k = 0; k < 100; ++k) {
            const QDateTime at(QDate(2026, 3, 4), start.addSecs(30 + k * 340));
            const qint64 id = posSale(Sell::invoiceNumber(1, at), 300.0, at.toString("yyyy-MM-dd HH:mm:ss.zzz"));
            QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
            ids << id;
        }
        QCOMPARE(server.saleCount(), 4900);

        server.clearLog();
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        const auto pages = server.requests("GET", kSells);
        int walks = 0;
        for (const auto &page : pages)
            if (!QUrlQuery(page.query).hasQueryItem("page")) ++walks;  // each walk starts at the first page
        qInfo("after the working time: 100 sales not on the server among 4,900, %d sales-list pages in %d walks "
              "(the pass and one walk for every last lookup)",
              int(pages.size()), walks);
        QCOMPARE(walks, 2);
        QVERIFY2(pages.size() <= 2 * 50 + 2, qPrintable(QString::number(pages.size())));
        QCOMPARE(server.count("POST", kSells), 100);
        QCOMPARE(server.saleCount(), 5000);
        QCOMPARE(r.sentLate.size(), 100);
        for (qint64 id : ids) QCOMPARE(sellRow(id)["is_synced"], Json(1));
    }

    // A create whose connection was cut before any answer, and before the
    // time-out, is not held for the whole working time: it waits a hold
    // derived from how quickly the server answers, stated with its invoice
    // number and the time it goes; a lookup after it that does not find the
    // sale sends it, once.
    void cutCreateWaitsItsHold() {
        auto &server = TestEnv::backend();
        Sell::setServerWorkMs(15 * 60 * 1000);
        Sell::setCutHoldFloorMs(5000);
        const qint64 id = posSale(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(17, 59, 50))));
        const QString number = jsonText(sellRow(id), "invoice_no");
        Override cut;
        cut.drop = true;
        cut.times = 1;
        server.setOverride("POST", kSells, cut);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QVERIFY(SellDatabase().sendsStarted(id)->value("POST").cut);
        QCOMPARE(server.saleCount(), 0);

        const SellUploadReport first = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QCOMPARE(server.count("POST", kSells), 1);  // nothing sent yet
        QCOMPARE(first.waiting.size(), 1);
        const SellUploadReport::Failure w = first.waiting[0];
        QCOMPARE(w.invoiceNo, number);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        qInfo("a create cut short waits %lld ms more (the server's slowest recent answer: %lld ms)",
              w.sendableFromMs - now, SellApi::paceMs());
        QVERIFY(w.sendableFromMs > 0);
        // Stated from the server's pace as the pass showed it, not the working time.
        const SendTime sent = SellDatabase().sendsStarted(id)->value("POST");
        QCOMPARE(sent.holdMs, qMax<qint64>(5000, 20 * SellApi::paceMs()));
        QVERIFY(sent.holdMs < Sell::serverWorkMs());
        QVERIFY(w.sendableFromMs <= sent.waitUntil(sent.holdMs) + 1000);
        QVERIFY(first.onlyNamedLeft(1));
        QVERIFY(first.waitingTimes().startsWith(number + " ("));

        QVERIFY(TestEnv::waitPast(w.sendableFromMs + 50));
        const SellUploadReport later = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(later.ok(), qPrintable(later.failed.isEmpty() ? QString() : later.failed[0].error));
        QCOMPARE(server.count("POST", kSells), 2);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
        QCOMPARE(later.sentLate.size(), 1);  // named: should the server still make the first, it holds two
    }

    // The till dies (kill -9) while its create is out, the server holding
    // the request without an answer, and the server never makes it. The
    // mark keeps the send time and no outcome: after the restart the sale
    // is looked up after a hold derived from the server's pace, not the
    // working time, and then sent once.
    void killedDuringCreateWaitsItsHold() {
        auto &server = TestEnv::backend();
        Sell::setServerWorkMs(15 * 60 * 1000);
        Sell::setCutHoldFloorMs(3000);
        const qint64 id = posSale();
        Override held;
        held.delayMs = 10 * 60 * 1000;  // answered (and made) only should the client still wait then
        held.times = 1;
        server.setOverride("POST", kSells, held);
        DbProvider::closeDatabase();
        QProcess worker;
        worker.start(TILLVORO_SALE_WORKER, uploadWorkerArgs());
        QVERIFY(worker.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return server.count("POST", kSells) == 1; }, 30000));
        worker.kill();
        QVERIFY(worker.waitForFinished());
        server.clearOverrides();
        QCOMPARE(server.saleCount(), 0);
        const SendTime mark = SellDatabase().sendsStarted(id)->value("POST");
        QVERIFY(!mark.answered());
        QVERIFY(!mark.cut && !mark.slow);  // no outcome recorded

        SellUploadReport report = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        if (!report.ok()) {
            QCOMPARE(report.waiting.size(), 1);
            QVERIFY(report.onlyNamedLeft(1));
            const SendTime stated = SellDatabase().sendsStarted(id)->value("POST");
            QCOMPARE(stated.holdMs, qMax<qint64>(3000, 20 * SellApi::paceMs()));
            QVERIFY(stated.holdMs < Sell::serverWorkMs());
            QVERIFY(report.waiting[0].sendableFromMs < mark.wall + Sell::serverWorkMs());
            QVERIFY(TestEnv::waitPast(report.waiting[0].sendableFromMs + 50));
            report = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        }
        QVERIFY2(report.ok(), qPrintable(report.failed.isEmpty() ? QString() : report.failed[0].error));
        QCOMPARE(server.count("POST", kSells), 2);  // the killed till's, and one more
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
        QVERIFY(QDateTime::currentMSecsSinceEpoch() < mark.wall + Sell::serverWorkMs());
    }

    // A create whose time-out ran out while the server kept the connection:
    // the server was slow with that very request, and the working time holds.
    void timedOutCreateWaitsWorkingTime() {
        auto &server = TestEnv::backend();
        Sell::setServerWorkMs(15 * 60 * 1000);
        Sell::setCutHoldFloorMs(3000);
        const qint64 id = posSale();
        Http::setTimeoutMs(1000);
        Override slow;
        slow.delayMs = 60000;
        slow.times = 1;
        server.setOverride("POST", kSells, slow);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        server.clearOverrides();
        const SendTime mark = SellDatabase().sendsStarted(id)->value("POST");
        QVERIFY(mark.slow && !mark.cut);
        const SellUploadReport report = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QCOMPARE(report.waiting.size(), 1);
        QVERIFY(report.waiting[0].sendableFromMs >= mark.waitUntil(Sell::serverWorkMs()) - 1000);
        QCOMPARE(server.count("POST", kSells), 1);
    }

    // A till copied while it held unsent sales: the copy never creates a
    // sale made under the identity it renewed from. It looks each up; what
    // the server lacks stays with the till it was made on, and the copy's
    // cashier is told which; once the first till has sent them the copy
    // takes them. Each sale is once on the server.
    void copiedTillLeavesItsSales_data() {
        QTest::addColumn<bool>("copyFirst");
        QTest::newRow("the copy syncs first") << true;
        QTest::newRow("the first till syncs first") << false;
    }
    void copiedTillLeavesItsSales() {
        QFETCH(bool, copyFirst);
        auto &server = TestEnv::backend();
        const Till first = Till::current();
        QList<qint64> ids;
        QStringList numbers;
        for (int k = 0; k < 2; ++k) {
            ids << posSale(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(9, 10 + k, 0))));
            numbers << jsonText(sellRow(ids.last()), "invoice_no");
        }
        const Till copy = copyOf(first, QStringLiteral("till-copy-%1").arg(copyFirst));
        QVERIFY(!copy.docs.isEmpty());
        const auto syncOn = [](const Till &till) {
            till.use();
            return QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        };
        if (!copyFirst) QVERIFY(syncOn(first).ok());
        const SellUploadReport r = syncOn(copy);
        QVERIFY(Installation::takeRenewalNotice());
        QCOMPARE(server.count("POST", kSells), copyFirst ? 0 : 2);
        if (copyFirst) {
            QCOMPARE(r.otherTill.size(), 2);
            QVERIFY(r.onlyNamedLeft(2));
            QVERIFY(r.noticeText().contains("sales_of_other_till"));
            QStringList named;
            for (const SellUploadReport::Failure &f : r.otherTill) named << f.invoiceNo;
            QCOMPARE(named, numbers);
            QCOMPARE(server.saleCount(), 0);
            QVERIFY(syncOn(first).ok());
            QCOMPARE(server.count("POST", kSells), 2);
            const SellUploadReport again = syncOn(copy);
            QVERIFY(again.ok());
            QCOMPARE(again.otherTill.size(), 0);
        } else {
            QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
            QCOMPARE(r.otherTill.size(), 0);
        }
        QCOMPARE(server.count("POST", kSells), 2);
        QCOMPARE(server.saleCount(), 2);
        QSet<QString> onServer;
        for (const auto &sale : server.data("sells")) onServer << QString::fromStdString(sale["invoice_no"].get<std::string>());
        QCOMPARE(onServer, QSet<QString>(numbers.begin(), numbers.end()));
        // Both tills point at the one server sale of each.
        for (qint64 id : ids) {
            copy.use();
            const Json onCopy = sellRow(id);
            first.use();
            QCOMPARE(onCopy["is_synced"], Json(1));
            QCOMPARE(onCopy["transaction_id"], sellRow(id)["transaction_id"]);
        }
        // The copy's own sales go from the copy.
        copy.use();
        const qint64 own = posSale(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(9, 30, 0))));
        QVERIFY(QCoro::waitFor(Sell().createApiSell(own)).ok());
        QCOMPARE(server.saleCount(), 3);
        first.use();
    }

    // A sale deleted here while its create ran into the time-out, the
    // server slower than its working time: after the working time it stays
    // among the deletes to check (the cashier told once that the server may
    // still make it); when the server does, the next sync deletes it there.
    void deletedWhileCreateSlowerThanWorkingTime() {
        auto &server = TestEnv::backend();
        Http::setTimeoutMs(300);
        Sell::setServerWorkMs(600);
        const qint64 id = posSale(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(16, 0, 0))));
        const QString number = jsonText(sellRow(id), "invoice_no");
        Override slow;
        slow.applyLate = true;
        slow.delayMs = 6000;
        slow.times = 1;
        server.setOverride("POST", kSells, slow);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QVERIFY(!SellDatabase().sendsStarted(id)->value("POST").cut);  // the time-out, not a cut
        const SellDeleteResult d = QCoro::waitFor(Sell().deleteSale(id));
        QVERIFY(d.ok && d.serverCheckPending);
        QTRY_COMPARE_WITH_TIMEOUT(server.count("POST", kSells), 1, 10000);
        QVERIFY(TestEnv::waitPast(server.requests("POST", kSells).last().at + Sell::serverWorkMs() + 100));

        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        QCOMPARE(server.saleCount(), 0);  // still at work on it
        QCOMPARE(r.deletedMayAppear.size(), 1);
        QCOMPARE(r.deletedMayAppear[0].invoiceNo, number);
        QVERIFY(r.noticeText().contains("sales_deleted_may_appear"));
        QCOMPARE(SellDatabase().deletesPending()->size(), size_t(1));

        QTRY_COMPARE_WITH_TIMEOUT(server.saleCount(), 1, 20000);  // the server makes it at last
        const SellUploadReport later = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(later.ok(), qPrintable(later.failed.isEmpty() ? QString() : later.failed[0].error));
        QCOMPARE(later.deletedOnServer, QList<qint64>{id});
        QCOMPARE(later.deletedMayAppear.size(), 0);
        QCOMPARE(server.saleCount(), 0);
        QCOMPARE(SellDatabase().deletesPending()->size(), size_t(0));
    }

    // A busy branch: 2,500 sales in the window the lookup used to read (the
    // branch, the day before to the day after). The lookup narrows to the
    // user, the customer and the sale's own day and stops at its match.
    void busyBranchLookup() {
        auto &server = TestEnv::backend();
        backend::Json &sells = server.data("sells");
        for (int i = 0; i < 2500; ++i) {
            // other days, other customers, another user, and 100 sales of
            // this user, customer and day made after ours
            const int kind = i % 25;
            const std::string day = kind < 8 ? (kind < 4 ? "2026-03-03" : "2026-03-05") : "2026-03-04";
            sells.push_back(backend::Json{{"id", 5000 + i},
                                          {"location_id", 1},
                                          {"contact_id", kind >= 8 && kind < 20 ? 2 : 1},
                                          {"created_by", kind >= 20 && kind < 24 ? 2 : 1},
                                          {"invoice_no", "1_busy" + std::to_string(i)},
                                          {"transaction_date", day + " 11:00:00"},
                                          {"payment_lines", backend::Json::array()}});
        }
        const qint64 id = posSale();
        server.setOverride("POST", kSells, lost("dropped"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        const qint64 serverId = server.data("sells").back()["id"].get<qint64>();

        server.clearLog();
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        const auto lookups = server.requests("GET", kSells);
        qInfo("busy branch: 2,501 sales in the old window, %d of them the lookup's; found in %d requests",
              int(2500 / 25), int(lookups.size()));
        QVERIFY(lookups.size() <= 11);
        const QUrlQuery query(lookups[0].query);
        QCOMPARE(query.queryItemValue("user_id"), QString("1"));
        QCOMPARE(query.queryItemValue("contact_id"), QString("1"));
        QCOMPARE(query.queryItemValue("start_date"), QString("2026-03-04"));
        QCOMPARE(query.queryItemValue("end_date"), QString("2026-03-04"));
        QCOMPARE(server.count("POST", kSells), 0);
        QCOMPARE(sellRow(id)["transaction_id"], Json(serverId));
    }

    // An update that adds a payment is still at the server after the
    // time-out, and the next sync comes at once. Nothing is sent before the
    // grace period is over; then the server's copy is read first, so the
    // local payment lines carry the server's ids and every later edit is
    // taken.
    void slowUpdateRace() {
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        SaleSave pay = editOf(id, [](SaleRecord &s) { s.payments = {saletest::paid("card", 20.0)}; });
        QVERIFY(Sell().saveSale(pay));
        Http::setTimeoutMs(1000);
        Sell::setGracePeriodMs(-1);
        Override slow;
        slow.applyLate = true;
        slow.delayMs = 1500;
        slow.times = 1;
        server.setOverride("PUT", kSells + "/1001", slow);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QCOMPARE(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).waiting.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(nonReturnPayments(serverSale(1001)), 2, 15000);  // the first update lands

        // The grace period is time itself: it passes, counted from the update's arrival.
        QVERIFY(TestEnv::waitPast(server.requests("PUT", kSells + "/1001").last().at + Sell::gracePeriodMs()));
        server.clearLog();
        SellUploadReport second = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(second.ok(), qPrintable(second.failed.isEmpty() ? QString() : second.failed[0].error));
        QCOMPARE(server.count("GET", kSells + "/1001"), 1);
        // A later edit of the card payment is taken: its id is the server's.
        const QList<SalePaymentRecord> lines = loaded(id).paidLines();
        SaleSave edit = editOf(id, [&lines](SaleRecord &s) {
            for (const SalePaymentRecord &l : lines)
                s.payments << SalePaymentRecord::of(l.method.value_or(QString()), *l.amount, QStringLiteral("edited"));
            for (qsizetype i = 0; i < lines.size(); ++i) s.payments[i].id = lines[i].id;
        });
        QVERIFY(Sell().saveSale(edit));
        const SellUploadReport third = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(third.ok(), qPrintable(third.failed.isEmpty() ? QString() : third.failed[0].error));
        QCOMPARE(nonReturnPayments(serverSale(1001)), 2);
        QSet<qint64> local, onServer;
        const Json stored = *PaymentDatabase().getPaymentLineByReturnValue(id, 0);
        for (const Json &l : stored) local << jsonInt(l, "payment_id").value_or(0);
        const backend::Json sale = serverSale(1001);
        for (const auto &p : sale["payment_lines"])
            if (p["is_return"] == 0) onServer << p["id"].get<qint64>();
        QCOMPARE(local, onServer);
    }

    // A delete whose reply was lost (the server deleted the sale), then the
    // cashier edits the sale: the update's 404 means gone, and the local copy
    // goes too. A sale deleted in the back office is kept and named in the
    // report; the cashier sends it anew (one new server sale) or drops it.
    void deletedOnServerThenEdited_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("our delete's reply lost") << "lost";
        QTest::newRow("deleted in the back office, sent anew") << "anew";
        QTest::newRow("deleted in the back office, dropped") << "drop";
    }
    void deletedOnServerThenEdited() {
        QFETCH(QString, how);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        if (how == "lost") {
            server.setOverride("DELETE", kSells + "/1001", lost("dropped"));
            QVERIFY(!QCoro::waitFor(Sell().deleteSale(id)).ok);
        } else {
            server.data("sells") = backend::Json::array();
        }
        QCOMPARE(server.saleCount(), 0);
        SaleSave note = editOf(id, [](SaleRecord &s) { s.saleNote = QStringLiteral("edited after the delete"); });
        QVERIFY(Sell().saveSale(note));

        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        if (how == "lost") {
            QCOMPARE(r.deleted, QList<qint64>{id});
            QVERIFY(r.ok());
            QCOMPARE(all("sell").size(), size_t(0));
            QCOMPARE(all("sell_payments").size(), size_t(0));
            QCOMPARE(server.saleCount(), 0);
            return;
        }
        QCOMPARE(r.gone.size(), 1);
        QCOMPARE(r.gone[0].sellId, id);
        QCOMPARE(sellRow(id)["is_synced"], Json(0));
        if (how == "drop") {
            QVERIFY(SellDatabase().deleteSell(id));
            QCOMPARE(all("sell").size(), size_t(0));
        } else {
            QVERIFY(Sell::sendAnew(id));
            server.clearLog();
            const SellUploadReport again = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
            QVERIFY(again.ok());
            QCOMPARE(server.count("POST", kSells), 1);
            QCOMPARE(server.saleCount(), 1);
            const Json row = sellRow(id);
            QCOMPARE(row["is_synced"], Json(1));
            QCOMPARE(row["transaction_id"], server.data("sells")[0]["id"]);
            QCOMPARE(jsonText(serverSale(row["transaction_id"].get<qint64>()), "sale_note"), QString("edited after the delete"));
        }
        QCOMPARE(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok(), true);
    }

    // Twin sales: the same user, minute and contents. Each gets its own
    // invoice number, so the lookup of one never takes the other's server
    // sale: the first twin's create never reached the server, the second's
    // reply was lost after it was stored.
    void twinsInOneMinute() {
        auto &server = TestEnv::backend();
        const QString number = Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(10, 5, 7)));
        const qint64 first = posSale(number), second = posSale(number);
        const QString a = jsonText(sellRow(first), "invoice_no"), b = jsonText(sellRow(second), "invoice_no");
        QVERIFY2(a != b, qPrintable(a));
        QVERIFY(Sell::isUniqueInvoiceNo(a) && Sell::isUniqueInvoiceNo(b));
        Override notTaken;
        notTaken.drop = true;
        notTaken.times = 1;
        server.setOverride("POST", kSells, notTaken);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(first)).ok());
        server.setOverride("POST", kSells, lost("status 500"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(second)).ok());
        QCOMPARE(server.saleCount(), 1);

        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.saleCount(), 2);
        for (qint64 local : {first, second}) {
            const Json row = sellRow(local);
            QCOMPARE(jsonText(serverSale(row["transaction_id"].get<qint64>()), "invoice_no"), jsonText(row, "invoice_no"));
        }
        // Deleting the first removes its own server sale, not its twin's.
        const qint64 twinServer = sellRow(second)["transaction_id"].get<qint64>();
        QVERIFY(QCoro::waitFor(Sell().deleteSale(first)).ok);
        QCOMPARE(server.saleCount(), 1);
        QVERIFY(!serverSale(twinServer).is_null());
    }

    // Two tills signed in as one user make the same sale in the same second;
    // the first till's create gets a 429 (applied first or not). The second
    // till is installed apart, or made by copying the first's folders after
    // it has sold (it takes its own identity, the first keeps its). Each
    // till's sale has its own number, so the first till's lookup never takes
    // the other's server sale: two sales on the server, each till pointing at
    // its own, and a delete on one till leaves the other's.
    void twoTillsOneLogin_data() {
        QTest::addColumn<bool>("copied");
        QTest::addColumn<bool>("applied");
        for (bool copied : {false, true})
            for (bool applied : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                    copied ? QStringLiteral("a copy of the first till") : QStringLiteral("installed apart"),
                    applied ? QStringLiteral("429 after the server stored it")
                            : QStringLiteral("429, the create never reached the server"))))
                    << copied << applied;
    }
    void twoTillsOneLogin() {
        QFETCH(bool, copied);
        QFETCH(bool, applied);
        auto &server = TestEnv::backend();
        const Till first = Till::current();
        const QString name = QStringLiteral("till-b-%1-%2").arg(copied).arg(applied);
        int before = 0;  // the server's sales before the pair
        Till second = Till::named(name);
        if (copied) {
            QVERIFY(QCoro::waitFor(Sell().createApiSell(posSale("1_2026341000"))).ok());  // it has sold
            before = 1;
            const QString identity = Installation::id();
            second = copyOf(first, name);
            QVERIFY(!second.docs.isEmpty());
            second.use();
            QVERIFY(Installation::id() != identity);
            QVERIFY(Installation::takeRenewalNotice());
            first.use();
            QCOMPARE(Installation::id(), identity);
            QVERIFY(!Installation::takeRenewalNotice());
        }
        const QDateTime moment(QDate(2026, 3, 4), QTime(10, 5, 7));
        const qint64 saleA = posSale(Sell::invoiceNumber(1, moment));
        Override busy;
        busy.status = 429;
        busy.applyFirst = applied;
        busy.times = 1;
        if (!applied) {  // refused before the handler: nothing stored
            busy.body = Override::Body::Json;
            busy.json = backend::Json::parse(R"({"message":"Too Many Attempts."})");
        }
        server.setOverride("POST", kSells, busy);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(saleA)).ok());
        QCOMPARE(server.saleCount(), before + (applied ? 1 : 0));

        second.use();
        if (!copied) {
            QVERIFY(!TestEnv::signInDirect().isEmpty());
            storeTaxes();
        }
        const qint64 saleB = posSale(Sell::invoiceNumber(1, moment));
        QCOMPARE(saleB, saleA);  // each till's next sale: the older numbers were the same
        QVERIFY(QCoro::waitFor(Sell().createApiSell(saleB)).ok());
        const qint64 serverB = jsonInt(sellRow(saleB), "transaction_id").value_or(0);
        const QString numberB = jsonText(sellRow(saleB), "invoice_no");

        first.use();
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        QCOMPARE(server.saleCount(), before + 2);
        const Json rowA = sellRow(saleA);
        const qint64 serverA = jsonInt(rowA, "transaction_id").value_or(0);
        QVERIFY(serverA > 0 && serverA != serverB);
        QVERIFY(jsonText(rowA, "invoice_no") != numberB);
        QCOMPARE(jsonText(serverSale(serverA), "invoice_no"), jsonText(rowA, "invoice_no"));
        QCOMPARE(jsonText(serverSale(serverB), "invoice_no"), numberB);

        QVERIFY(QCoro::waitFor(Sell().deleteSale(saleA)).ok);
        QCOMPARE(server.saleCount(), before + 1);
        QVERIFY(!serverSale(serverB).is_null());
        second.use();
        QCOMPARE(sellRow(saleB)["transaction_id"], Json(serverB));
        first.use();
    }

    // The till's identity is checked with its file at each open: the same
    // file on the same machine keeps it; a copied file, a file on another
    // machine or an older file without one takes a new one, the cashier
    // told once of a copy or a move.
    void tillIdentity_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("renewed");
        QTest::addColumn<bool>("told");
        QTest::newRow("opened again") << "none" << false << false;
        QTest::newRow("file copied") << "copy" << true << true;
        QTest::newRow("another machine") << "machine" << true << true;
        QTest::newRow("a file from before the check") << "older" << true << false;
    }
    void tillIdentity() {
        QFETCH(QString, change);
        QFETCH(bool, renewed);
        QFETCH(bool, told);
        QVERIFY(TestEnv::setMachineId("4b1c0e9a5d2f4e7f8a6b3c2d1e0f9a8b"));
        DbProvider::closeDatabase();
        const QString before = Installation::id();
        QVERIFY2(QRegularExpression("^[0-9a-f]{8}$").match(before).hasMatch(), qPrintable(before));
        Installation::takeRenewalNotice();  // the machine's id file was pointed elsewhere
        const QString file = DbProvider::filePath(1);
        DbProvider::closeDatabase();
        if (change == "copy") {
            QVERIFY(QFile::rename(file, file + ".old"));
            QVERIFY(QFile::copy(file + ".old", file));
        } else if (change == "machine") {
            QVERIFY(TestEnv::setMachineId("0f0e0d0c0b0a09080706050403020100"));
        } else if (change == "older") {
            QVERIFY(saledb::change("DELETE FROM installation_identity"));
            DbProvider::closeDatabase();
        }
        const QString after = Installation::id();
        QCOMPARE(after != before, renewed);
        QCOMPARE(Installation::takeRenewalNotice(), told);
        QVERIFY(!Installation::takeRenewalNotice());  // once
        DbProvider::closeDatabase();
        QCOMPARE(Installation::id(), after);  // kept from then on
        QVERIFY(!Installation::takeRenewalNotice());
        const qint64 id = posSale(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(10, 5, 7))));
        QCOMPARE(jsonText(sellRow(id), "invoice_no"), QStringLiteral("1_20260304T100507_%1_%2").arg(after).arg(id));
    }

    // A server sale under this sale's own number with other contents (a
    // till copied before it had its own identity made the same number): it
    // is never taken, updated or deleted; the sale is sent as its own, and
    // the cashier is told of the number. (A sale of another branch is not
    // in the branch's list the lookup reads: never seen, never taken.)
    void numberCollision_data() {
        QTest::addColumn<QString>("differs");
        QTest::addColumn<bool>("seen");
        QTest::newRow("branch") << "branch" << false;
        for (const char *d : {"minute", "lines"}) QTest::newRow(d) << d << true;
    }
    void numberCollision() {
        QFETCH(QString, differs);
        QFETCH(bool, seen);
        auto &server = TestEnv::backend();
        const qint64 id = posSale(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(10, 5, 7))));
        const QString number = jsonText(sellRow(id), "invoice_no");
        QVERIFY(Sell::isUniqueInvoiceNo(number));
        server.setOverride("POST", kSells, lost("dropped"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        // The server's sale of that number becomes another sale.
        backend::Json &other = server.data("sells")[0];
        if (differs == "branch") other["location_id"] = 2;
        if (differs == "minute") other["transaction_date"] = "2026-03-04 10:06:07.000";
        if (differs == "lines") other["sell_lines"][0]["quantity"] = "3.0000";
        const backend::Json kept = other;
        server.clearLog();
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        QCOMPARE(r.collisions.size(), seen ? 1 : 0);
        if (seen) {
            QCOMPARE(r.collisions[0].sellId, id);
            QCOMPARE(r.collisions[0].invoiceNo, number);
            QVERIFY2(r.collisions[0].error.contains("1001"), qPrintable(r.collisions[0].error));
            QVERIFY(r.noticeText().contains("sales_number_taken"));
        }
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.count("PUT", kSells + "/1001"), 0);
        QCOMPARE(server.saleCount(), 2);
        QCOMPARE(sellRow(id)["transaction_id"], Json(1002));
        QCOMPARE(serverSale(1001), kept);
        // Deleting the sale deletes its own server sale only.
        QVERIFY(QCoro::waitFor(Sell().deleteSale(id)).ok);
        QCOMPARE(server.count("DELETE", kSells + "/1001"), 0);
        QCOMPARE(serverSale(1001), kept);
        QCOMPARE(server.saleCount(), 1);
    }

    // The server sale under the sale's own number (which carries this
    // till's identity) holds what its create sent, but the server shows
    // other amounts: a total one smallest unit above or below the till's
    // (another rounding rule), or other payment amounts. It is this sale,
    // under every rounding rule of the server: found, taken, nothing posted
    // again, no collision named; the money is settled or told after.
    void ownSaleWhateverItsAmounts_data() {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("differs");
        using Rounding = backend::TestBackend::SalesRounding;
        const QList<QPair<const char *, Rounding>> rules{{"none", Rounding::None},
                                                         {"total once", Rounding::TotalOnly},
                                                         {"each line", Rounding::WholeLines},
                                                         {"unit with tax at 4", Rounding::UnitWithTax}};
        for (const auto &[name, rule] : rules)
            for (const char *d : {"total one unit above", "total one unit below", "payments"})
                QTest::addRow("%s, %s", name, d) << int(rule) << QString(d);
    }
    void ownSaleWhateverItsAmounts() {
        QFETCH(int, rule);
        QFETCH(QString, differs);
        auto &server = TestEnv::backend();
        server.setSalesRounding(backend::TestBackend::SalesRounding(rule));
        const qint64 id = posSale(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(10, 5, 7))));
        QVERIFY(Sell::isUniqueInvoiceNo(jsonText(sellRow(id), "invoice_no")));
        server.setOverride("POST", kSells, lost("dropped"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QCOMPARE(server.saleCount(), 1);
        backend::Json &made = server.data("sells")[0];
        const Money total = *Money::fromJson(made["final_total"], 4);
        const Money unit = Money::fromUnits(1, Money::precision());
        if (differs == "total one unit above") made["final_total"] = (total + unit).roundedTo(4).toString().toStdString();
        if (differs == "total one unit below") made["final_total"] = (total - unit).roundedTo(4).toString().toStdString();
        if (differs == "payments") made["payment_lines"][0]["amount"] = "299.0000";
        server.clearLog();
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.failed.isEmpty(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        QCOMPARE(r.collisions.size(), 0);
        QCOMPARE(server.count("POST", kSells), 0);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
        QVERIFY(SellDatabase().createStarted(id)->is_null());
    }

    // The contents are compared in the forms a sales list may give them: a
    // date with a "T", lines without their products. The sale is found.
    void lookupReadsListForms_data() {
        QTest::addColumn<QString>("form");
        QTest::newRow("date with a T") << "T";
        QTest::newRow("lines without products") << "no products";
    }
    void lookupReadsListForms() {
        QFETCH(QString, form);
        auto &server = TestEnv::backend();
        const qint64 id = posSale(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(10, 5, 7))));
        server.setOverride("POST", kSells, lost("dropped"));
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        backend::Json &listed = server.data("sells")[0];
        if (form == "T") listed["transaction_date"] = "2026-03-04T10:05:07";
        else
            for (auto &l : listed["sell_lines"]) l.erase("product_id");
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        QVERIFY(r.collisions.isEmpty());
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
    }

    // The till's clock put right (from a day or 2 minutes ahead) or put a
    // day forward while a create is unanswered and the server still makes
    // it: the wait since the send is measured on the monotonic clock, so the
    // sale is not posted again; once the server has made it, the next sync
    // finds it. One sale.
    void clockChangedDuringUnansweredCreate_data() {
        QTest::addColumn<qint64>("atSend");  // the clock's error when the create left, ms
        QTest::addColumn<qint64>("later");   // and at the sync
        const qint64 day = 24LL * 3600 * 1000;
        QTest::newRow("put back from a day ahead") << day << qint64(0);
        QTest::newRow("put back from 2 minutes ahead") << qint64(120000) << qint64(0);
        QTest::newRow("put forward a day") << qint64(0) << day;
    }
    void clockChangedDuringUnansweredCreate() {
        QFETCH(qint64, atSend);
        QFETCH(qint64, later);
        auto &server = TestEnv::backend();
        Sell::setServerWorkMs(60000);
        const qint64 id = posSale();
        Override working;
        working.finishAfterPath = kSells;  // made once the next lookup has been answered
        working.finishAfterCount = 1;
        working.times = 1;
        server.setOverride("POST", kSells, working);
        SendClock::setWallOffsetMs(atSend);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QCOMPARE(server.saleCount(), 0);

        SendClock::setWallOffsetMs(later);
        const SellUploadReport first = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QCOMPARE(first.waiting.size(), 1);
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.saleCount(), 1);  // the server made it after that lookup

        const SellUploadReport second = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(second.ok(), qPrintable(second.failed.isEmpty() ? QString() : second.failed[0].error));
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
    }

    // A send known not to have left (nothing listens on the server's port):
    // no mark is kept, so the next sync sends it at once, with no lookup and
    // no grace period, once.
    void refusedConnection_data() {
        QTest::addColumn<bool>("update");
        QTest::newRow("create") << false;
        QTest::newRow("update") << true;
    }
    void refusedConnection() {
        QFETCH(bool, update);
        auto &server = TestEnv::backend();
        Sell::setServerWorkMs(60000);
        Sell::setGracePeriodMs(60000);
        const qint64 id = posSale();
        if (update) {
            QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
            SaleSave note = editOf(id, [](SaleRecord &s) { s.saleNote = QStringLiteral("second visit"); });
            QVERIFY(Sell().saveSale(note));
        }
        server.clearLog();
        QVERIFY(server.refuseConnections(true));
        const SellUploadReport first = QCoro::waitFor(Sell().createApiSell(id));
        QVERIFY(server.refuseConnections(false));
        QCOMPARE(first.failedIds(), QList<qint64>{id});
        QVERIFY2(first.failed[0].error.contains("nothing was sent"), qPrintable(first.failed[0].error));
        QVERIFY(!first.waitsForCheck());
        QCOMPARE(server.log().size(), 0);
        QVERIFY(SellDatabase().createStarted(id)->is_null());
        QVERIFY(SellDatabase().sendsStarted(id)->isEmpty());

        const SellUploadReport next = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(next.ok(), qPrintable(next.failed.isEmpty() ? QString() : next.failed[0].error));
        QCOMPARE(server.count("GET", kSells), 0);
        QCOMPARE(server.count("POST", kSells), update ? 0 : 1);
        QCOMPARE(server.count("PUT", kSells + "/1001"), update ? 1 : 0);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
        if (update) QCOMPARE(jsonText(serverSale(1001), "sale_note"), QString("second visit"));
    }

    // A create the server finishes after its working time, the create having
    // got no answer: one last lookup before the sale is posted again (or,
    // deleted here, forgotten) finds it when it has landed by then: one
    // sale, or none after a delete. Landed only after that lookup, the sale
    // is posted again and named to the cashier.
    void serverFinishesAfterWorkingTime_data() {
        QTest::addColumn<bool>("deleteIt");
        QTest::addColumn<int>("landsAfter");  // answered lookups before the server makes it
        QTest::addColumn<int>("onServer");
        QTest::addColumn<bool>("told");
        QTest::newRow("lands before the last lookup") << false << 1 << 1 << false;
        QTest::newRow("deleted here, lands before the last lookup") << true << 2 << 0 << false;
        QTest::newRow("lands after the last lookup") << false << 2 << 2 << true;
    }
    void serverFinishesAfterWorkingTime() {
        QFETCH(bool, deleteIt);
        QFETCH(int, landsAfter);
        QFETCH(int, onServer);
        QFETCH(bool, told);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        const QString number = jsonText(sellRow(id), "invoice_no");
        Override late;
        late.finishAfterPath = kSells;
        late.finishAfterCount = landsAfter;
        late.times = 1;
        server.setOverride("POST", kSells, late);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        if (deleteIt) {  // its lookup is the first
            const SellDeleteResult r = QCoro::waitFor(Sell().deleteSale(id));
            QVERIFY(r.ok && r.serverCheckPending);
        }
        const SellUploadReport r = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY2(r.ok(), qPrintable(r.failed.isEmpty() ? QString() : r.failed[0].error));
        QCOMPARE(server.saleCount(), onServer);
        QCOMPARE(server.count("POST", kSells), told ? 2 : 1);
        QCOMPARE(r.sentLate.size(), told ? 1 : 0);
        QCOMPARE(r.noticeText().contains("sales_sent_late"), told);
        if (told) QCOMPARE(r.sentLate[0].invoiceNo, number);
        QCOMPARE(r.deletedOnServer, deleteIt ? QList<qint64>{id} : QList<qint64>{});
        QCOMPARE(SellDatabase().deletesPending()->size(), size_t(0));
        if (!deleteIt) QCOMPARE(sellRow(id)["transaction_id"], Json(told ? 1002 : 1001));
        if (!deleteIt) QCOMPARE(sellRow(id)["is_synced"], Json(1));
    }

    // A sale refused to the user (403: no right to sell; 401: the session
    // ended) is posted once: the first sync of all sales names it (the
    // upload right after the save reached the counter as "not sent"), later
    // syncs hold it; once the user signs in again it is sent.
    void refusedToUser_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("403") << 403;
        QTest::newRow("401") << 401;
    }
    void refusedToUser() {
        QFETCH(int, status);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        const QString number = jsonText(sellRow(id), "invoice_no");
        Override refused;
        refused.status = status;
        refused.body = Override::Body::Json;
        refused.json = backend::Json::parse(R"({"message":"This action is unauthorized."})");
        server.setOverride("POST", kSells, refused);
        const SellUploadReport first = QCoro::waitFor(Sell().createApiSell(id));
        QCOMPARE(first.refused.size(), 1);
        QCOMPARE(first.refused[0].invoiceNo, number);
        QVERIFY(first.noticeText().contains("sales_refused_user"));
        for (int sync = 1; sync <= 3; ++sync) {
            const SellUploadReport again = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
            QCOMPARE(again.held, sync == 1 ? QList<qint64>{} : QList<qint64>{id});
            QCOMPARE(again.refused.size(), sync == 1 ? 1 : 0);
            QCOMPARE(again.noticeText().isEmpty(), sync != 1);
        }
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.saleCount(), 0);

        server.clearOverrides();
        QVERIFY(!TestEnv::signInAgain().isEmpty());
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("POST", kSells), 2);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["is_synced"], Json(1));
    }

    // 408, 409, 425 and 429 after the server applied the create prove
    // nothing: the next sync looks the sale up instead of posting it again.
    void uncertainStatusAfterApply_data() {
        QTest::addColumn<int>("status");
        for (int s : {408, 409, 425, 429}) QTest::newRow(qPrintable(QString::number(s))) << s;
    }
    void uncertainStatusAfterApply() {
        QFETCH(int, status);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        Override o;
        o.applyFirst = true;
        o.times = 1;
        o.status = status;
        server.setOverride("POST", kSells, o);
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
        QCOMPARE(server.saleCount(), 1);
        QVERIFY(!SellDatabase().createStarted(id)->is_null());
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("POST", kSells), 1);
        QCOMPARE(server.saleCount(), 1);
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
    }

    // A 200 to an update or a delete that does not show the sale (a page of
    // a proxy, an empty map) proves nothing was applied: the edit is sent
    // again, the local sale is kept until the server's delete is shown.
    void okThatShowsNothing_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("PUT") << "PUT";
        QTest::newRow("DELETE") << "DELETE";
    }
    void okThatShowsNothing() {
        QFETCH(QString, method);
        auto &server = TestEnv::backend();
        const qint64 id = posSale();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        Override empty;
        empty.times = 1;
        empty.body = Override::Body::Json;
        empty.json = backend::Json::object();
        server.setOverride(method, kSells + "/1001", empty);
        if (method == "PUT") {
            SaleSave note = editOf(id, [](SaleRecord &s) { s.saleNote = QStringLiteral("second visit"); });
            QVERIFY(Sell().saveSale(note));
            QVERIFY(!QCoro::waitFor(Sell().createApiSell(id)).ok());
            QCOMPARE(sellRow(id)["is_synced"], Json(0));
            QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
            QCOMPARE(jsonText(serverSale(1001), "sale_note"), QString("second visit"));
        } else {
            QVERIFY(!QCoro::waitFor(Sell().deleteSale(id)).ok);
            QCOMPARE(SellDatabase().getSellBySellId(id)->size(), size_t(1));
            QCOMPARE(server.saleCount(), 1);
            QVERIFY(QCoro::waitFor(Sell().deleteSale(id)).ok);
            QCOMPARE(server.saleCount(), 0);
            QCOMPARE(all("sell").size(), size_t(0));
        }
    }
};

TILLVORO_TEST(SellReliabilityTest, "sell_reliability")
#include "tst_sell_reliability.moc"
