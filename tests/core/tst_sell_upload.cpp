// Sending sales to the back end and folding the replies back in, and the
// payment methods download, against the test back end.
#include "apis/payment.h"
#include "apis/sell_api.h"
#include "log_mask.h"
#include "log_scan.h"
#include "sale_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QTest>

using namespace saletest;
using backend::Override;

namespace {
// Path of the create call; update and delete append the server transaction id to it.
const char *const kSellPath = "/connector/api/sell";

// Builds an override that answers with the given status and this JSON body, parsed here.
Override jsonReply(int status, const char *json) {
    Override o;
    o.status = status;
    o.body = Override::Body::Json;
    o.json = backend::Json::parse(json);
    return o;
}

// An override described in a data row: "" none, "html", "malformed", "drop",
// or JSON text answered with the status.
std::optional<Override> overrideOf(const QString &body, int status) {
    // An empty body with status 0 means no override. An empty body with a nonzero status gives an
    // override that sets only the status. A JSON body is handed to jsonReply and returned
    // directly.
    Override o;
    o.status = status;
    if (body.isEmpty() && !status) return std::nullopt;
    if (body == "html") o.body = Override::Body::Html;
    else if (body == "malformed") o.body = Override::Body::Malformed;
    else if (body == "drop") o.drop = true;
    else if (!body.isEmpty()) return jsonReply(status, body.toUtf8().constData());
    return o;
}

// "method amount payment_id is_return" per payment line of the sale.
QString paymentsOfSellUpload(qint64 sellId) {
    QStringList out;
    const Json rows = *PaymentDatabase().get(sellId, true);
    for (const Json &p : rows)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(jsonText(p, "method"))
                   .arg(jsonNumber(p, "amount"))
                   .arg(jsonText(p, "payment_id", "null"))
                   .arg(jsonText(p, "is_return", "null"));
    return out.join(';');
}


// A sale as the checkout saves it: two lines and one cash payment.
qint64 checkoutSale(double paid = 230.0, std::optional<double> changeReturn = std::nullopt) {
    SaleSpec s;
    s.changeReturn = changeReturn;
    const qint64 id = storeSale(s);
    Sell sell;
    addItemLine(id, product(10, 100), 2);
    addItemLine(id, product(11, 110, 2, 115.0), 1);
    sell.makePayment(Json::array({Json{{"method", "cash"}, {"amount", paid}, {"note", ""}, {"account_id", nullptr}}}), id);
    return id;
}

// Compares a reply map with a data row's expectation: exact JSON, "keys:a,b"
// (its member names) or "prefix:text" (an error map whose error starts so).
// Empty when it matches, else what differs.
QString replyMismatch(const Json &map, const QString &expected) {
    // The dump is what a mismatch reports, so a failing row shows the whole reply.
    const QString dumped = qs(map.dump());
    // "keys:" compares the member names, in order and joined by commas, and ignores their values.
    if (expected.startsWith("keys:")) {
        QStringList keys;
        for (auto it = map.begin(); it != map.end(); ++it) keys << qs(it.key());
        return keys.join(',') == expected.mid(5) ? QString() : dumped;
    }
    // "prefix:" needs a map with exactly one member, "error", whose text starts with the given
    // words.
    if (expected.startsWith("prefix:"))
        return map.size() == 1 && jsonText(map, "error").startsWith(expected.mid(7)) ? QString() : dumped;
    return dumped == expected ? QString() : dumped + " instead of " + expected;
}

// Messages collected while capture is installed as the Qt message handler; it is cleared before
// each capture.
QStringList g_log;
// Ignores the message type and context and keeps only the text.
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) { g_log << msg; }

// Sends a new sale that the server refuses with a 422 and this body; the
// log lines written meanwhile, and the sale's id.
QStringList refusedCreateLog(const QString &reply, qint64 *id) {
    *id = checkoutSale();
    // The request body is made from the stored sale before the server is told to refuse it.
    const QByteArray createText = Sell::bodyText(createBodyOf(*id));
    TestEnv::backend().setOverride("POST", kSellPath, jsonReply(422, reply.toUtf8().constData()));
    g_log.clear();
    // The previous handler is saved and reinstalled right after the call, so only the messages of
    // this one create are captured.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    // Passing the sale id lets the failure lines name the sale.
    const Json result = QCoro::waitFor(SellApi().create(createText, *id));
    qInstallMessageHandler(previous);
    // When the reply is not the expected 422, a line saying so is added, so the caller's failing
    // check prints the reply with the log.
    if (jsonInt(result, "status") != std::optional<qint64>(422)) g_log << "no 422 reply: " + qs(result.dump());
    return g_log;
}
}  // namespace

// Each slot runs against the test back end that init starts. The bearer token is kept to compare
// with request headers, and tax rates are stored so lines with tax id 2 resolve.
class SellUploadTest : public QObject {
    Q_OBJECT
    QString token_;

private slots:
    void init() {
        QVERIFY(TestEnv::start());
        // Kept for the Authorization header checks.
        token_ = TestEnv::token();
        storeTaxes();
    }

    // A sale stored, uploaded, edited and uploaded again, then deleted.
    void saleRoundTrip() {
        auto &server = TestEnv::backend();
        // Paid 250 with a change return of 20.
        const qint64 id = checkoutSale(250.0, 20.0);
        Sell sell;
        // Given one id, createApiSell uploads that sale and reports which sales were uploaded,
        // failed, already synced or still in progress.
        SellUploadReport report = QCoro::waitFor(sell.createApiSell(id));
        QVERIFY(report.ok());
        QCOMPARE(report.uploaded, QList<qint64>{id});

        const auto posts = server.requests("POST", kSellPath);
        QCOMPARE(posts.size(), 1);
        // The create body wraps the sale in a "sells" list and sends every figure as a JSON
        // number. It has sub_status null for a plain sale, the change return, the lines and the
        // payments, and no server ids.
        QCOMPARE(QString::fromUtf8(posts[0].body),
                 QString(R"({"sells":[{"location_id":1,"contact_id":1,"transaction_date":"2026-03-04 10:05:00.000",)"
                         R"("invoice_no":"1_2026341005","status":"final","sub_status":null,"tax_rate_id":null,)"
                         R"("discount_amount":5.0,"discount_type":"fixed","change_return":20.0,"products":[)"
                         R"({"product_id":10,"variation_id":100,"quantity":2.0,"unit_price":100.0,"tax_rate_id":null,)"
                         R"("discount_amount":0.0,"discount_type":"fixed","note":""},)"
                         R"({"product_id":11,"variation_id":110,"quantity":1.0,"unit_price":100.0,"tax_rate_id":2,)"
                         R"("discount_amount":0.0,"discount_type":"fixed","note":""}],"sale_note":null,)"
                         R"("staff_note":null,"shipping_charges":null,"shipping_details":null,"is_quotation":0,)"
                         R"("payments":[{"amount":250.0,"method":"cash","note":"","account_id":null}]}]})"));
        // Every sale call carries the stored token as a bearer and asks for and sends JSON.
        QCOMPARE(posts[0].header("Authorization"), "Bearer " + token_.toUtf8());
        QCOMPARE(posts[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(posts[0].header("Accept"), QByteArray("application/json"));

        // The reply's id becomes transaction_id (1001 for the first sale the back end creates),
        // and the sale is marked synced with the invoice URL the server gave.
        Json row = sellRow(id);
        QCOMPARE(row["is_synced"], Json(1));
        QCOMPARE(row["transaction_id"], Json(1001));
        const QString url = jsonText(row, "invoice_url");
        QVERIFY2(url.startsWith(server.baseUrl() + "/invoice/"), qPrintable(url));
        QCOMPARE(qs(server.data("sells")[0]["invoice_url"].get<std::string>()), url);
        // The server's payment lines replace the local ones, change return included.
        QCOMPARE(paymentsOfSellUpload(id), QString("cash 250 5001 0;cash 20 5002 1"));

        // An edit: the sale is unsynced again and goes up with PUT.
        SaleSpec edit;
        edit.contactId = 2;
        edit.changeReturn = 10.0;
        // SaleStore::update on a synced sale sets is_synced back to 0, as checked below, so the
        // new contact and change return go up with the next upload.
        QCOMPARE(*SaleStore::update(id, saleOf(edit)), 1);
        // Row id of the non-return payment line, the cash line with server payment id 5001.
        const qint64 cashLine = (*PaymentDatabase().getPaymentLineByReturnValue(id, 0))[0]["id"].get<qint64>();
        QCOMPARE(*PaymentDatabase().updateEditedPaymentLine(cashLine, Json{{"amount", 240.0}}), 1);
        QCOMPARE(sellRow(id)["is_synced"], Json(0));

        // With no id and true, every unsynced sale is sent. A sale that has a transaction id goes
        // up as a PUT to its own path, so no second POST is made.
        report = QCoro::waitFor(sell.createApiSell(std::nullopt, true));
        QVERIFY(report.ok());
        QCOMPARE(report.uploaded, QList<qint64>{id});
        QCOMPARE(server.count("POST", kSellPath), 1);
        const auto puts = server.requests("PUT", "/connector/api/sell/1001");
        QCOMPARE(puts.size(), 1);
        // The update body has no invoice number or location. Its change_return_id 5002 names the
        // server's return line, and the payment list holds only the non-return line, with its
        // local row id and server payment id.
        QCOMPARE(QString::fromUtf8(puts[0].body),
                 QString(R"({"contact_id":2,"transaction_date":"2026-03-04 10:05:00.000","status":"final",)"
                         R"("tax_rate_id":null,"discount_amount":5.0,"discount_type":"fixed","sale_note":null,)"
                         R"("staff_note":null,"shipping_charges":null,"shipping_details":null,"is_quotation":0,)"
                         R"("change_return":10.0,"change_return_id":5002,"products":[)"
                         R"({"product_id":10,"variation_id":100,"quantity":2.0,"unit_price":100.0,"tax_rate_id":null,)"
                         R"("discount_amount":0.0,"discount_type":"fixed","note":""},)"
                         R"({"product_id":11,"variation_id":110,"quantity":1.0,"unit_price":100.0,"tax_rate_id":2,)"
                         R"("discount_amount":0.0,"discount_type":"fixed","note":""}],"payments":[)"
                         R"({"id":2,"sell_id":1,"payment_id":5001,"method":"cash","amount":240.0,"note":"",)"
                         R"("account_id":null,"is_return":0}]})"));
        row = sellRow(id);
        QCOMPARE(row["is_synced"], Json(1));
        QCOMPARE(row["transaction_id"], Json(1001));
        // The create's invoice URL is kept through the update.
        QCOMPARE(jsonText(row, "invoice_url"), url);
        // The server's lines again replace the local ones: the edited cash line at 240 and a
        // return line of 10, under the same payment ids.
        QCOMPARE(paymentsOfSellUpload(id), QString("cash 240 5001 0;cash 10 5002 1"));
        QCOMPARE(server.data("sells")[0]["contact_id"], backend::Json(2));

        // Delete: locally, then on the server by its id.
        QVERIFY(SellDatabase().deleteSell(id));
        SellApi api;
        // The back end's own answer to a delete is passed through unchanged.
        const Json reply = QCoro::waitFor(api.remove(1001));
        QCOMPARE(qs(reply.dump()), QString(R"({"success":true,"msg":"Sale deleted successfully"})"));
        QCOMPARE(server.count("DELETE", "/connector/api/sell/1001"), 1);
        QVERIFY(server.data("sells").empty());
        QCOMPARE(all("sell").size(), size_t(0));
        QCOMPARE(all("sell_payments").size(), size_t(0));
    }

    void quotationBody() {
        SaleSpec q;
        q.isQuotation = 1;
        q.status = "draft";
        q.taxId = 3;
        // A draft quotation with tax rate 3 on the sale and one line with tax rate 2.
        const qint64 id = storeSale(q);
        QVERIFY(addItemLine(id, product(11, 110, 2, 115.0), 1) > 0);
        SellUploadReport report = QCoro::waitFor(Sell().createApiSell(id));
        QVERIFY(report.ok());
        const auto item = TestEnv::backend().requests("POST", kSellPath).first().json["sells"][0];
        // A quotation goes up with sub_status "quotation", its draft status, the sale's tax rate
        // and no payments.
        QCOMPARE(item["sub_status"], backend::Json("quotation"));
        QCOMPARE(item["is_quotation"], backend::Json(1));
        QCOMPARE(item["status"], backend::Json("draft"));
        QCOMPARE(item["tax_rate_id"], backend::Json(3));
        QCOMPARE(item["products"][0]["tax_rate_id"], backend::Json(2));
        QVERIFY(item["payments"].empty());
        // The back end answers a quotation without payment lines.
        const Json row = sellRow(id);
        QCOMPARE(row["is_synced"], Json(1));
        QCOMPARE(row["transaction_id"], Json(1001));
        QVERIFY(jsonText(row, "invoice_url").contains("/invoice/"));
    }

    // Each row sets the server's answer to a create, the map SellApi::create makes of it, and what
    // createApiSell then leaves in the sale's row and payment lines. kept is the local cash line,
    // untouched and without a payment id.
    void createReplies_data() {
        QTest::addColumn<QString>("body");      // override: "" none, JSON, "html", "malformed", "drop"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");     // the reply map: JSON, "keys:..." or "prefix:..."
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("transactionId");
        QTest::addColumn<QString>("invoiceUrl");  // JSON, or "served"
        QTest::addColumn<QString>("payments");
        const QString kept = "cash 230 null 0";
        // The back end serves both calls of this row: the direct create takes transaction 1001 and
        // payment id 5001, so the upload after it gets 1002 and 5002.
        QTest::newRow("served by the back end") << "" << 0 << "keys:transaction_id,payment_lines,invoice_url,final_total,payment_status" << true
                                                << "1002" << "served" << "cash 230 5002 0";
        // The list's first map gives the transaction id from "id", and its payment lines replace
        // the local ones; the amount text "230.0000" reads as 230.
        QTest::newRow("payment lines")
            << R"([{"id":77,"invoice_url":"http://shop.test/invoice/a","payment_lines":[{"id":9,"method":"card","amount":"230.0000","note":null,"is_return":0,"account_id":3}]}])"
            << 200
            << R"({"transaction_id":77,"payment_lines":[{"id":9,"method":"card","amount":"230.0000","note":null,"is_return":0,"account_id":3}],"invoice_url":"http://shop.test/invoice/a"})"
            << true << "77" << R"("http://shop.test/invoice/a")" << "card 230 9 0";
        // A quotation without payment lines is synced and keeps its local payment line.
        QTest::newRow("quotation") << R"([{"id":78,"is_quotation":1,"invoice_url":"u"}])" << 200
                                   << R"({"transaction_id":78,"invoice_url":"u"})" << true << "78" << R"("u")" << kept;
        // A reply with an id but neither payment lines nor a quotation flag still syncs the sale,
        // with a message and no invoice URL.
        QTest::newRow("neither, with an id") << R"([{"id":79}])" << 200
                                             << R"({"transaction_id":79,"message":"No payment lines or quotation found"})"
                                             << true << "79" << "null" << kept;
        // Without an id, the map carries transaction_id 0 and the sale stays unsynced.
        QTest::newRow("neither, without an id") << R"([{"invoice_no":"x"}])" << 200
                                                << R"({"transaction_id":0,"message":"No payment lines or quotation found"})"
                                                << false << "null" << "null" << kept;
        // Payment lines without an id give transaction_id null, and the sale stays unsynced.
        QTest::newRow("payment lines without an id") << R"([{"payment_lines":[]}])" << 200
                                                     << R"({"transaction_id":null,"payment_lines":[],"invoice_url":null})"
                                                     << false << "null" << "null" << kept;
        // Null payment lines with an id sync the sale and keep its local payment line.
        QTest::newRow("payment lines null") << R"([{"id":80,"payment_lines":null,"invoice_url":"u"}])" << 200
                                            << R"({"transaction_id":80,"payment_lines":null,"invoice_url":"u"})"
                                            << true << "80" << R"("u")" << kept;
        // An error status gives an error map carrying the status and nothing of the server's
        // message.
        QTest::newRow("status 500") << R"({"message":"Server Error"})" << 500
                                    << R"({"error":"Failed to create sell","status":500})" << false << "null" << "null"
                                    << kept;
        QTest::newRow("status 422") << R"({"message":"The given data was invalid."})" << 422
                                    << R"({"error":"Failed to create sell","status":422})" << false << "null" << "null"
                                    << kept;
        // A 200 answer must be a list whose first element is a map; an empty list or a plain map
        // is refused as an invalid format.
        QTest::newRow("empty list") << "[]" << 200 << R"({"error":"Invalid API response format"})" << false << "null"
                                    << "null" << kept;
        QTest::newRow("a map, not a list") << R"({"id":5})" << 200 << R"({"error":"Invalid API response format"})"
                                           << false << "null" << "null" << kept;
        // A first element that is no map, an HTML page, malformed JSON and a dropped connection
        // all give an error map starting "Exception occurred: ".
        QTest::newRow("first element not a map") << "[5]" << 200 << "prefix:Exception occurred: " << false << "null"
                                                 << "null" << kept;
        QTest::newRow("HTML page") << "html" << 200 << "prefix:Exception occurred: " << false << "null" << "null" << kept;
        QTest::newRow("malformed JSON") << "malformed" << 200 << "prefix:Exception occurred: " << false << "null"
                                        << "null" << kept;
        QTest::newRow("connection dropped") << "drop" << 0 << "prefix:Exception occurred: " << false << "null" << "null"
                                            << kept;
    }
    void createReplies() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, synced);
        QFETCH(QString, transactionId);
        QFETCH(QString, invoiceUrl);
        QFETCH(QString, payments);
        auto &server = TestEnv::backend();
        // The override stays for both calls below, so the direct create and the upload meet the
        // same answer.
        if (auto o = overrideOf(body, status)) server.setOverride("POST", kSellPath, *o);
        const qint64 id = checkoutSale();
        const QByteArray text = Sell::bodyText(createBodyOf(id));

        // Without a sale id, create only returns the map; the row is written by createApiSell
        // below.
        const Json map = QCoro::waitFor(SellApi().create(text));
        const QString mismatch = replyMismatch(map, reply);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

        SellUploadReport report = QCoro::waitFor(Sell().createApiSell(id));
        QCOMPARE(report.ok(), synced);
        // failedIds lists the sales that failed, here the one sale whenever it did not sync.
        QCOMPARE(report.failedIds(), synced ? QList<qint64>{} : QList<qint64>{id});
        const Json row = sellRow(id);
        QCOMPARE(row["is_synced"], Json(synced ? 1 : 0));
        QCOMPARE(qs(row["transaction_id"].dump()), transactionId);
        if (invoiceUrl == "served")
            QVERIFY(jsonText(row, "invoice_url").startsWith(server.baseUrl() + "/invoice/"));
        else
            QCOMPARE(qs(row["invoice_url"].dump()), invoiceUrl);
        // After the upload the payment lines are the server's when it sent some; otherwise the
        // local line is kept.
        QCOMPARE(paymentsOfSellUpload(id), payments);
    }

    // Each row sets the answer to a PUT of a sale first created as 1001 and then marked unsynced
    // by an edit. kept is the cash line with server payment id 5001 from that create.
    void updateReplies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("invoiceUrl");
        QTest::addColumn<QString>("payments");
        const QString kept = "cash 230 5001 0";
        QTest::newRow("served by the back end") << "" << 0 << "keys:payment_lines,invoice_url,final_total,payment_status" << true << "served" << kept;
        // New payment lines replace the local ones, and the new URL is stored.
        QTest::newRow("new payment lines")
            << R"({"id":1001,"invoice_url":"u2","payment_lines":[{"id":31,"method":"card","amount":"230.0000","note":"","is_return":0,"account_id":null}]})"
            << 200
            << R"({"payment_lines":[{"id":31,"method":"card","amount":"230.0000","note":"","is_return":0,"account_id":null}],"invoice_url":"u2"})"
            << true << R"("u2")" << "card 230 31 0";
        // A map without payment lines keeps the local lines and stores the new URL.
        QTest::newRow("no payment lines: the local ones stay") << R"({"id":1001,"invoice_url":"u3"})" << 200
                                                               << R"({"invoice_url":"u3"})" << true << R"("u3")" << kept;
        // An empty list deletes every local payment line, leaving "". With no URL in the reply,
        // invoice_url becomes the empty text.
        QTest::newRow("empty payment lines, no url") << R"({"id":1001,"payment_lines":[]})" << 200
                                                     << R"({"payment_lines":[],"invoice_url":""})" << true << R"("")"
                                                     << "";
        // On every failure the sale stays unsynced and keeps the create's invoice URL and its
        // payment line.
        QTest::newRow("status 500") << R"({"message":"Server Error"})" << 500
                                    << R"({"error":"Failed to update sell","status":500})" << false << "served" << kept;
        QTest::newRow("not found") << R"({"message":"Sale not found."})" << 404
                                   << R"({"error":"Failed to update sell","status":404})" << false << "served" << kept;
        QTest::newRow("a list, not a map") << "[1]" << 200 << "prefix:Exception occurred: " << false << "served" << kept;
        // A 200 that does not show the sale proves nothing.
        QTest::newRow("another sale") << R"({"id":7,"invoice_url":"u4","payment_lines":[]})" << 200
                                      << R"({"error":"Failed to update sell","status":200})" << false << "served" << kept;
        // An empty map also names no sale and fails with status 200.
        QTest::newRow("an empty map") << "{}" << 200 << R"({"error":"Failed to update sell","status":200})" << false
                                      << "served" << kept;
        QTest::newRow("HTML page") << "html" << 200 << "prefix:Exception occurred: " << false << "served" << kept;
        QTest::newRow("connection dropped") << "drop" << 0 << "prefix:Exception occurred: " << false << "served" << kept;
    }
    void updateReplies() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, synced);
        QFETCH(QString, invoiceUrl);
        QFETCH(QString, payments);
        auto &server = TestEnv::backend();
        const qint64 id = checkoutSale();
        // The unmodified back end creates the sale as 1001 first.
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        QCOMPARE(sellRow(id)["transaction_id"], Json(1001));
        // Marking the sale unsynced with a changed note makes the next upload an update.
        QCOMPARE(*SellDatabase().updateSells(id, Json{{"is_synced", 0}, {"sale_note", "edited"}}), 1);
        if (auto o = overrideOf(body, status)) server.setOverride("PUT", "/connector/api/sell/1001", *o);
        const QByteArray text = Sell::bodyText(updateBodyOf(id));

        const Json map = QCoro::waitFor(SellApi().update(1001, text));
        const QString mismatch = replyMismatch(map, reply);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

        // Since the row has a transaction id, createApiSell sends a PUT whatever the reply, and
        // the POST count shows there was no second create.
        SellUploadReport report = QCoro::waitFor(Sell().createApiSell(id));
        QCOMPARE(report.ok(), synced);
        QCOMPARE(server.count("POST", kSellPath), 1);  // never created twice
        const Json row = sellRow(id);
        QCOMPARE(row["is_synced"], Json(synced ? 1 : 0));
        QCOMPARE(row["transaction_id"], Json(1001));
        if (invoiceUrl == "served")
            QVERIFY(jsonText(row, "invoice_url").startsWith(server.baseUrl() + "/invoice/"));
        else
            QCOMPARE(qs(row["invoice_url"].dump()), invoiceUrl);
        QCOMPARE(paymentsOfSellUpload(id), payments);
    }

    // Each row sets the answer to a DELETE of sale 1001 and the map SellApi::remove makes of it.
    void deleteReplies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::newRow("served by the back end") << "" << 0 << R"({"success":true,"msg":"Sale deleted successfully"})";
        // A JSON null body and a 404 both count as deleted and give the same success message.
        QTest::newRow("JSON null") << "null" << 200 << R"({"message":"Sell deleted successfully"})";
        // gone already (say an earlier delete whose reply was lost): deleted
        QTest::newRow("not found") << R"({"message":"Sale not found."})" << 404
                                   << R"({"message":"Sell deleted successfully"})";
        QTest::newRow("server error") << R"({"message":"Server Error"})" << 500
                                      << R"({"error":"Failed to delete sell","status":500})";
        QTest::newRow("a list") << "[1]" << 200 << "prefix:Exception occurred: ";
        QTest::newRow("a map that shows nothing") << "{}" << 200 << R"({"error":"Failed to delete sell","status":200})";
        // A map that names the sale passes through as the server sent it.
        QTest::newRow("the sale named") << R"({"id":1001})" << 200 << R"({"id":1001})";
        QTest::newRow("HTML page") << "html" << 200 << "prefix:Exception occurred: ";
    }
    void deleteReplies() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, reply);
        const qint64 id = checkoutSale();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(id)).ok());
        if (auto o = overrideOf(body, status)) TestEnv::backend().setOverride("DELETE", "/connector/api/sell/1001", *o);
        const QString mismatch = replyMismatch(QCoro::waitFor(SellApi().remove(1001)), reply);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        const auto req = TestEnv::backend().requests("DELETE", "/connector/api/sell/1001");
        QCOMPARE(req.size(), 1);
        // The DELETE is sent once and has no body.
        QVERIFY(req[0].body.isEmpty());
    }

    // A sync of all sales while the single upload right after a save is still
    // waiting for its reply: the sale is posted once.
    void syncAllDuringSlowUpload() {
        auto &server = TestEnv::backend();
        const qint64 first = checkoutSale();
        const qint64 second = checkoutSale(99.0);
        // The first POST is held for 400 ms, once only.
        Override slow;
        slow.delayMs = 400;
        slow.times = 1;
        server.setOverride("POST", kSellPath, slow);

        Sell sell;
        // Both tasks start before either is awaited, so the sync of all sales begins while the
        // single upload of the first sale waits for its reply.
        auto single = sell.createApiSell(first);
        auto everything = sell.createApiSell(std::nullopt, true);
        const SellUploadReport all = QCoro::waitFor(everything);
        const SellUploadReport one = QCoro::waitFor(single);

        // The single upload posts the first sale. The sync reports that sale as in progress
        // instead of posting it again, and posts only the second.
        QCOMPARE(one.uploaded, QList<qint64>{first});
        QCOMPARE(all.inProgress, QList<qint64>{first});
        QCOMPARE(all.uploaded, QList<qint64>{second});
        QVERIFY(one.ok() && all.ok());
        const auto posts = server.requests("POST", kSellPath);
        QCOMPARE(posts.size(), 2);
        QCOMPARE(server.data("sells").size(), size_t(2));
        QCOMPARE(sellRow(first)["is_synced"], Json(1));
        QCOMPARE(sellRow(second)["is_synced"], Json(1));
        // Each sale gets its own server transaction.
        QVERIFY(sellRow(first)["transaction_id"] != sellRow(second)["transaction_id"]);

        // Nothing is left to send.
        const SellUploadReport again = QCoro::waitFor(sell.createApiSell(std::nullopt, true));
        // The next sync sends none of the synced sales again.
        QVERIFY(again.ok() && again.uploaded.isEmpty());
        QCOMPARE(server.count("POST", kSellPath), 2);
    }

    // The caller learns which sales failed; they go up with the next sync.
    void failedSalesReported() {
        auto &server = TestEnv::backend();
        const qint64 a = checkoutSale(), b = checkoutSale(), c = checkoutSale();
        Override fail = jsonReply(500, R"({"message":"Server Error"})");
        // With skip 1 and times 1, the first POST goes through, the second fails and later ones go
        // through, so of a, b and c only b fails.
        fail.skip = 1;
        fail.times = 1;
        server.setOverride("POST", kSellPath, fail);
        SellUploadReport report = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY(!report.ok());
        QCOMPARE(report.failedIds(), QList<qint64>{b});
        // The failure entry is a short text with the status, not the server's message.
        QCOMPARE(report.failed[0].error, QString("Failed to create sell (status 500)"));
        // The other sales are still uploaded, in order, after b fails.
        QCOMPARE(report.uploaded, (QList<qint64>{a, c}));
        QCOMPARE(sellRow(b)["is_synced"], Json(0));
        QVERIFY(sellRow(b)["transaction_id"].is_null());

        report = QCoro::waitFor(Sell().createApiSell(std::nullopt, true));
        QVERIFY(report.ok());
        QCOMPARE(report.uploaded, QList<qint64>{b});
        // Four POSTs in all: three from the first sync and b's retry.
        QCOMPARE(server.count("POST", kSellPath), 4);
    }

    void nothingToSend() {
        const qint64 id = checkoutSale();
        // The sale is marked synced without an upload, so no request is needed.
        QCOMPARE(*SellDatabase().updateSells(id, Json{{"is_synced", 1}}), 1);
        Sell sell;
        SellUploadReport report = QCoro::waitFor(sell.createApiSell(id));
        QVERIFY(report.ok());
        // Asked for by id, a synced sale is listed as already synced; the sync of all sales skips
        // it without listing it.
        QCOMPARE(report.alreadySynced, QList<qint64>{id});
        report = QCoro::waitFor(sell.createApiSell(std::nullopt, true));
        QVERIFY(report.ok() && report.uploaded.isEmpty() && report.alreadySynced.isEmpty());
        // An unknown id gives an empty, successful report.
        report = QCoro::waitFor(sell.createApiSell(4242));
        QVERIFY(report.ok() && report.uploaded.isEmpty());
        // None of these calls reached the back end.
        QCOMPARE(TestEnv::backend().log().size(), 0);
    }

    // Without a stored token no sale call leaves the machine with an empty
    // bearer header; the sale stays unsynced for a later upload.
    void noStoredToken() {
        const qint64 id = checkoutSale();
        // Removing the token row from the system table leaves no bearer to send.
        QVERIFY(saletest::exec("DELETE FROM system WHERE key = 'token'"));
        SellUploadReport report = QCoro::waitFor(Sell().createApiSell(id));
        // The upload fails before any request is made, and the sale is listed as failed and stays
        // unsynced.
        QVERIFY(!report.ok());
        QCOMPARE(report.failedIds(), QList<qint64>{id});
        QCOMPARE(sellRow(id)["is_synced"], Json(0));
        QCOMPARE(TestEnv::backend().log().size(), 0);
    }

    // A sale whose upload failed survives the login wipe and is sent later.
    void loginWipeKeepsFailedUpload() {
        auto &server = TestEnv::backend();
        const qint64 sent = checkoutSale();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(sent)).ok());
        const qint64 failed = checkoutSale(99.0);
        server.setOverride("POST", kSellPath, jsonReply(503, R"({"message":"Service Unavailable"})"));
        // The 503 makes the second sale's upload fail. The overrides are cleared afterwards so the
        // later sync meets the normal back end.
        QVERIFY(!QCoro::waitFor(Sell().createApiSell(failed)).ok());
        server.clearOverrides();

        // The synced sale has the invoice number of the create whose outcome
        // is unknown: it stays, so the lookup knows its server sale is taken.
        QVERIFY(SellDatabase().deleteSellTables());
        // Both sales stay after the wipe, and the failed one is still unsynced.
        QCOMPARE(all("sell").size(), size_t(2));
        QCOMPARE(sellRow(failed)["is_synced"], Json(0));

        // The log is cleared so the counts below cover only the sync.
        server.clearLog();
        QVERIFY(QCoro::waitFor(Sell().createApiSell(std::nullopt, true)).ok());
        QCOMPARE(server.count("GET", kSellPath), 1);  // looked up: not there
        const auto posts = server.requests("POST", kSellPath);
        // After the lookup, the failed sale is posted once with both lines and its 99 payment, and
        // the server then holds two sales.
        QCOMPARE(posts.size(), 1);
        const auto item = posts[0].json["sells"][0];
        QCOMPARE(item["products"].size(), size_t(2));
        QCOMPARE(item["payments"][0]["amount"], backend::Json(99.0));
        QCOMPARE(sellRow(failed)["is_synced"], Json(1));
        QCOMPARE(server.saleCount(), 2);
        // Nothing is unknown any more: the next wipe removes both.
        QVERIFY(SellDatabase().deleteSellTables());
        QCOMPARE(all("sell").size(), size_t(0));
    }

    // A reply that arrives after another user signed in is not written into
    // that user's file (where the same local id is another sale).
    void userSwitchDuringUpload() {
        // The first user's sale is stored while user 1 is current.
        const qint64 mine = checkoutSale();
        // After switching to user 2 and signing in, the same helper gives that user's sale the
        // same local id, as the next check shows.
        setCurrentUserId(2);
        TestEnv::signInDirect("cashier", "cashier1234");
        const qint64 theirs = checkoutSale();
        QCOMPARE(theirs, mine);
        setCurrentUserId(1);
        Override slow;
        slow.delayMs = 300;
        // Every POST is held 300 ms, long enough to switch users before the reply arrives.
        TestEnv::backend().setOverride("POST", kSellPath, slow);

        // The upload starts as user 1, and the switch to user 2 happens while it waits.
        auto upload = Sell().createApiSell(mine);
        setCurrentUserId(2);
        const SellUploadReport report = QCoro::waitFor(upload);
        // The late reply is reported as a failure saying the user changed, and neither user's row
        // is written.
        QCOMPARE(report.failedIds(), QList<qint64>{mine});
        QVERIFY(report.failed[0].error.contains("user changed"));
        QCOMPARE(sellRow(theirs)["is_synced"], Json(0));
        QVERIFY(sellRow(theirs)["transaction_id"].is_null());
        setCurrentUserId(1);
        QCOMPARE(sellRow(mine)["is_synced"], Json(0));
    }

    void paymentMethods() {
        auto &server = TestEnv::backend();
        Payment payment;
        // get downloads the methods, returns them, and keeps them both in the methods member and
        // under "payment_methods" in the system table.
        const Json list = QCoro::waitFor(payment.get());
        // The server's map of key to label becomes a list of one-member maps, in the order the
        // server lists them.
        const QString expected = R"([{"cash":"Cash"},{"card":"Card"},{"cheque":"Cheque"},)"
                                 R"({"bank_transfer":"Bank Transfer"},{"other":"Other"},{"custom_pay_1":"Mobile Wallet"}])";
        QCOMPARE(qs(list.dump()), expected);
        QCOMPARE(qs(System().get("payment_methods").dump()), expected);
        QCOMPARE(payment.methods.size(), size_t(6));
        const auto req = server.requests("GET", "/connector/api/payment-methods");
        QCOMPARE(req.size(), 1);
        QCOMPARE(req[0].header("Authorization"), "Bearer " + token_.toUtf8());

        // A later download takes effect.
        server.data("payment_methods") = backend::Json::parse(R"({"upi":"UPI","cash":"Cash"})");
        // A later list replaces the stored one entirely and keeps the server's order, with "upi"
        // first.
        QCOMPARE(qs(QCoro::waitFor(Payment().get()).dump()), QString(R"([{"upi":"UPI"},{"cash":"Cash"}])"));
        QCOMPARE(qs(System().get("payment_methods").dump()), QString(R"([{"upi":"UPI"},{"cash":"Cash"}])"));
    }

    // Each row is a failed answer to the methods download: an error status, a body that is no map,
    // or no usable reply.
    void paymentMethodFailures_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("401 with a JSON map") << R"({"message":"Unauthenticated."})" << 401;
        QTest::newRow("500 with a JSON map") << R"({"message":"Server Error"})" << 500;
        QTest::newRow("JSON null") << "null" << 200;
        QTest::newRow("JSON list") << R"(["cash","card"])" << 200;
        QTest::newRow("HTML page") << "html" << 200;
        QTest::newRow("malformed JSON") << "malformed" << 200;
        QTest::newRow("connection dropped") << "drop" << 0;
    }
    void paymentMethodFailures() {
        QFETCH(QString, body);
        QFETCH(int, status);
        // A normal download first fills the stored list with six methods.
        const Json before = QCoro::waitFor(Payment().get());
        QCOMPARE(before.size(), size_t(6));
        // Every row has a body, so overrideOf always gives an override here.
        TestEnv::backend().setOverride("GET", "/connector/api/payment-methods", *overrideOf(body, status));
        // Any failure returns an empty list and leaves the stored list as the first download wrote
        // it.
        QCOMPARE(QCoro::waitFor(Payment().get()), Json::array());
        QCOMPARE(System().get("payment_methods"), before);
    }

    // The failure lines of the developer log: the method, the path, the
    // status and the local sale id, never what the server wrote (its
    // message, its body), a request body, a token or a card number.
    void logLines() {
        auto &server = TestEnv::backend();
        const qint64 id = checkoutSale();
        // One create body is reused for every call below, the PUT included.
        const QByteArray createText = Sell::bodyText(createBodyOf(id));
        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        server.setOverride("POST", kSellPath,
                           jsonReply(500, R"({"message":"boom","card_number":"4111111111111111"})"));
        // Each call passes the sale id so its failure line names the sale. The replies carry card
        // numbers and other text that must stay out of the log.
        QCoro::waitFor(SellApi().create(createText, id));
        server.setOverride("POST", kSellPath, jsonReply(422, R"({"message":"card 4111 1111 1111 1111 refused"})"));
        QCoro::waitFor(SellApi().create(createText, id));
        // A 200 map instead of a list gives the invalid format line.
        server.setOverride("POST", kSellPath, jsonReply(200, R"({"id":5,"card_holder_name":"Ann Card"})"));
        QCoro::waitFor(SellApi().create(createText, id));
        // A well-formed reply whose payment lines carry card data; none of its text reaches the
        // log.
        server.setOverride("POST", kSellPath,
                           jsonReply(200, R"([{"id":7,"invoice_url":"u","payment_lines":[{"id":1,"note":"paid by 4111111111111111",)"
                                          R"("card_transaction_number":"5555555555554444","card_holder_name":"Ann Card"}]}])"));
        QCoro::waitFor(SellApi().create(createText, id));
        // An error body that is no map, with a card number in it.
        server.setOverride("POST", kSellPath, jsonReply(500, R"("card 4111111111111111 declined")"));
        QCoro::waitFor(SellApi().create(createText, id));
        // A dropped connection gives the "Error in SellApi.create" line; what follows the sale id
        // in it is not checked.
        Override drop;
        drop.drop = true;
        server.setOverride("POST", kSellPath, drop);
        QCoro::waitFor(SellApi().create(createText, id));
        server.setOverride("PUT", "/connector/api/sell/7", jsonReply(404, R"({"message":"Sale not found."})"));
        QCoro::waitFor(SellApi().update(7, createText, id));
        server.setOverride("DELETE", "/connector/api/sell/7", jsonReply(500, R"({"message":"x"})"));
        QCoro::waitFor(SellApi().remove(7, id));
        qInstallMessageHandler(previous);

        const QString text = g_log.join('\n');
        const QString sale = QStringLiteral("sale %1").arg(id);
        // Each failure line names the operation, the status, the method and path, and the sale,
        // and holds nothing from the reply.
        QVERIFY2(g_log.contains("Failed to create sell: Status 500, POST /connector/api/sell, " + sale), qPrintable(text));
        QVERIFY2(g_log.contains("Failed to create sell: Status 422, POST /connector/api/sell, " + sale), qPrintable(text));
        QVERIFY2(g_log.contains("Invalid API response format: " + sale), qPrintable(text));
        QVERIFY2(text.contains("Error in SellApi.create: POST /connector/api/sell, " + sale + ": "), qPrintable(text));
        QVERIFY2(g_log.contains("Failed to update sell: Status 404, PUT /connector/api/sell/7, " + sale), qPrintable(text));
        QVERIFY2(g_log.contains("Failed to delete sell: Status 500, DELETE /connector/api/sell/7, " + sale), qPrintable(text));
        QVERIFY2(!text.contains("API response: "), qPrintable(text));
        // None of the reply texts, card digits or names, the invoice_url key, or the body's
        // invoice number appear in the log.
        for (const char *secret : {"4111", "5555", "Ann Card", "card_number", "invoice_url", "boom", "refused",
                                   "Sale not found", "1_2026341005"})
            QVERIFY2(!text.contains(secret), secret);
        QVERIFY(!text.contains(token_));
        QVERIFY(!text.contains(QString::fromUtf8(createText)));
        // logscan::findings with the default Secrets rules finds nothing in the whole log.
        QVERIFY2(logscan::findings(text, logscan::Secrets{}).isEmpty(), qPrintable(text));
    }

    // A card number in what the server answers, written in any of the ways
    // people write one (or split over two fields of the reply), never
    // reaches the log: not one of its digit groups. The client's masker,
    // which guards what the log must keep, hides each form too, as the
    // scan's own rule sees it; other numbers stay readable.
    void cardNumbersInMessages_data() {
        QTest::addColumn<QString>("reply");  // the JSON body of a 422
        QTest::addColumn<QString>("masked");  // what the masker makes of the message ("" when it is not used alone)
        const QString n = QStringLiteral("card %1 refused");
        // Each form puts one card number, written with its own separators, into the message "card
        // … refused", sent as the JSON body of a 422. The masker is expected to turn the whole
        // number, separators included, into "***".
        auto form = [&](const char *name, const QString &number) {
            const Json body{{"message", n.arg(number).toStdString()}};
            QTest::newRow(name) << QString::fromStdString(body.dump()) << QStringLiteral("card *** refused");
        };
        form("blanks", "4539 1488 0343 6467");
        form("three blanks", "4539   1488   0343   6467");
        form("underscores", "4539_1488_0343_6467");
        form("commas", "4539,1488,0343,6467");
        form("tabs", "4539\t1488\t0343\t6467");
        form("no-break spaces", QString::fromUtf8("4539\u00a01488\u00a00343\u00a06467"));
        form("en dashes", QString::fromUtf8("4539\u20131488\u20130343\u20136467"));
        form("blank dash blank", "4539 - 1488 - 0343 - 6467");
        form("colons", "4539:1488:0343:6467");
        form("plus signs", "4539+1488+0343+6467");
        form("blank slash blank", "4539 / 1488 / 0343 / 6467");
        form("line breaks", "4539\n1488\n0343\n6467");
        form("dots", "4539.1488.0343.6467");
        form("dashes", "4539-1488-0343-6467");
        form("slashes", "4539/1488/0343/6467");
        form("double blanks", "4539  1488  0343  6467");
        form("one group", "4539148803436467");
        form("after an amount", "12 4539148803436467");
        // Two digit groups go in the message and two in an errors member, so neither field holds
        // the whole number. masked is empty, so only the joined text is checked.
        QTest::newRow("split over two fields")
            << R"({"message":"card 4539 1488","errors":{"card":["0343 6467 refused"]}})" << QString();
    }
    void cardNumbersInMessages() {
        QFETCH(QString, reply);
        QFETCH(QString, masked);
        qint64 id = 0;
        // Sends the create that the server refuses with this body and collects the log written
        // meanwhile.
        const QStringList log = refusedCreateLog(reply, &id);
        const QString text = log.join('\n');
        QVERIFY2(log.contains(QStringLiteral("Failed to create sell: Status 422, POST /connector/api/sell, sale %1").arg(id)),
                 qPrintable(text));
        // No digit group of the number appears anywhere in the log.
        for (const char *group : {"4539", "1488", "0343", "6467"}) QVERIFY2(!text.contains(group), qPrintable(text));

        const Json body = Json::parse(reply.toStdString());
        const QString message = jsonText(body, "message");
        // The scan's own rule finds the number where it stands, whole ...
        if (!masked.isEmpty()) {
            // In a single message the scan finds exactly one number, and the masker replaces it
            // whole.
            QCOMPARE(logscan::findings(message, logscan::Secrets{}).size(), 1);
            QCOMPARE(LogMask::mask(message), masked);
        }
        // ... and the masker leaves nothing of it for the scan, also over the
        // two fields written side by side.
        const QString both = message + "; " + jsonText(jsonMember(body, "errors"), "card");
        QVERIFY2(logscan::findings(LogMask::mask(both), logscan::Secrets{}).isEmpty(), qPrintable(LogMask::mask(both)));
    }

    // Card numbers are 13 to 19 digits long, not only 16 (15: American
    // Express): each length is kept out of the log the same way.
    void cardNumbersOfEveryLength_data() {
        // Numbers of 13, 15 and 19 digits, one of them grouped 4-6-5.
        QTest::addColumn<QString>("number");
        QTest::newRow("13 digits") << "4222222222222";
        QTest::newRow("15 digits") << "371449635398431";
        QTest::newRow("15 digits, grouped 4-6-5") << "3782 822463 10005";
        QTest::newRow("19 digits") << "6011000000000000001";
    }
    void cardNumbersOfEveryLength() {
        QFETCH(QString, number);
        const QString message = QStringLiteral("card %1 refused").arg(number);
        qint64 id = 0;
        const QStringList log = refusedCreateLog(qs(Json{{"message", message.toStdString()}}.dump()), &id);
        const QString text = log.join('\n');
        QVERIFY2(log.contains(QStringLiteral("Failed to create sell: Status 422, POST /connector/api/sell, sale %1").arg(id)),
                 qPrintable(text));
        // Split on blanks, each group, or the whole number when it is ungrouped, is checked
        // against the log.
        for (const QString &group : number.split(' ')) QVERIFY2(!text.contains(group), qPrintable(text));
        // The masker hides the number whatever its length.
        QCOMPARE(LogMask::mask(message), QString("card *** refused"));
    }

    // Numbers that are no card numbers stay readable in what the log keeps.
    void maskKeepsOtherNumbers_data() {
        // Twelve digits in groups, short numbers in a log line, and digits inside a word are not
        // card numbers.
        QTest::addColumn<QString>("text");
        QTest::newRow("twelve digits") << "ref 4539 1488 0343";
        QTest::newRow("a sale and a status") << "Failed to create sell: Status 500, POST /connector/api/sell/1001, sale 12";
        QTest::newRow("digits among letters") << "token a4539b1488c0343d6467";
    }
    void maskKeepsOtherNumbers() {
        QFETCH(QString, text);
        // The masker returns these texts unchanged.
        QCOMPARE(LogMask::mask(text), text);
    }
};

TILLVORO_TEST(SellUploadTest, "sell_upload")
#include "tst_sell_upload.moc"
