// Printing a sale's receipt: the back end's receipt page when the sale has
// one, else the receipt built from the local sale; against the test back end.
#include "helpers/helper.h"
#include "helpers/receipt_printer.h"
#include "locale/my_localizations.h"
#include "platform/connectivity.h"
#include "platform_doubles.h"
#include "receipt_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include <QTest>

using namespace receipttest;
using backend::Override;

namespace {
// Matched against the paths in the test back end's log. It covers any invoice page address whose
// id is made of 0-9 and a-f, so counts include retries and addresses changed by a test.
const QString kPagePattern = "/invoice/[0-9a-f]+";
// Title of the locally built receipt. Its presence shows the local sale was printed, and its
// absence from a server page shows the two were not mixed.
const QString kLocalMark = "<title>Receipt-1_2026341005</title>";
// Text found only in the back end's receipt page, so its presence tells which source was printed.
const QString kServerMark = "Vielen Dank für Ihren Einkauf!";

// Takes the first row the local sells table gives for the id. The result is dereferenced without a
// check, so the sale must already be stored locally.
Json receiptSellRow(qint64 id) { return (*SellDatabase().getSellBySellId(id))[0]; }

// A cash sale of two catalogue products, uploaded when asked.
qint64 sale(bool upload) {
    Sale s;
    // The product ids 1001 and 1003 are those given to the variations below, which supply the
    // names and codes the receipts are checked for.
    s.lines = {Line{2, 18.5, 0.0, "fixed", nullptr, 1001, {}}, Line{1, 3.2, 0.0, "fixed", 2, 1003, {}}};
    s.payments = paymentsOf("cash 40.42");
    // The code "AB%1" keeps a literal %1, so the local receipt test can see it printed as typed
    // ("Arabica Coffee Beans, AB%1") and not replaced as a placeholder.
    saletest::addVariation(1, 1001, "Arabica Coffee Beans", 1, 18.5, 18.5, "AB%1");
    saletest::addVariation(3, 1003, "Breakfast Tea", 1, 3.2, 3.2, "AB1");
    // A zero id means the store failed; it is passed on as it is, and callers check it with
    // QVERIFY.
    const qint64 id = storeSale(s);
    if (upload && id) {
        // waitFor runs the event loop until the upload finishes. An upload that is not ok makes
        // the helper return 0, so no test prints a half-uploaded sale. After a good upload the row
        // carries invoice_url, which the tests read back.
        const SellUploadReport report = QCoro::waitFor(Sell().createApiSell(id));
        if (!report.ok()) return 0;
    }
    return id;
}

// Keeps only the path, so overrides and logged requests match whatever host, port or query the
// address has. For example, an address ending "/invoice/ab12?encoding=meta" gives "/invoice/ab12".
QString pathOf(const QString &url) { return QUrl(url).path(); }
}  // namespace

// Every test runs with a recording print service in place, so a job is a captured record of name,
// kind and HTML, and nothing reaches a real printer.
class ReceiptPrintingTest : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingPrintService> printer_;

private slots:
    // prepare must succeed before anything else. The recording service is made afresh for each
    // test, so every test starts with no jobs.
    void init() {
        QVERIFY(prepare(7, "Erika Mustermann"));
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    // Undoes global state that tests change: the print service, the current localization, and the
    // forced online state that the offline rows switch off. Without it, one row's setup would
    // carry into the next.
    void cleanup() {
        PrintService::setInstance(nullptr);
        AppLocalizations::setCurrent(nullptr);
        Connectivity::setForced(true);
    }

    // The page at invoice_url, fetched without the bearer header, is what is printed.
    void serverPageIsPrinted() {
        auto &server = TestEnv::backend();
        const qint64 id = sale(true);
        QVERIFY(id);
        const QString url = jsonText(receiptSellRow(id), "invoice_url");
        QVERIFY2(url.startsWith(server.baseUrl() + "/invoice/"), qPrintable(url));
        // Clears the upload's own requests, so the log afterwards holds only what printing asked
        // for.
        server.clearLog();

        const ReceiptOutcome outcome = QCoro::waitFor(ReceiptPrinter::printSale(id, 2, ReceiptAction::Print));
        QVERIFY(outcome.ok());
        QVERIFY(outcome.completed);
        QCOMPARE(outcome.source, ReceiptOutcome::Source::ServerPage);
        QCOMPARE(printer_->jobs.size(), 1);
        const auto &job = printer_->jobs.first();
        QCOMPARE(job.kind, QString("print"));
        // The job name has the local form even for the server page, whose own title is "Invoice
        // 1_2026341005", so the name is not taken from the fetched page.
        QCOMPARE(job.name, QString("Receipt-1_2026341005"));
        QVERIFY2(job.html.contains(kServerMark), qPrintable(job.html));
        QVERIFY(job.html.contains("<title>Invoice 1_2026341005</title>"));
        QVERIFY(job.html.contains("Arabica Coffee Beans"));
        QVERIFY(!job.html.contains(kLocalMark));

        // Exactly one GET of the page is expected; a second would mean a retry or a double fetch.
        const auto gets = server.requests("GET", kPagePattern);
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets[0].path, pathOf(url));
        // The page must be fetched without credentials.
        QVERIFY(gets[0].header("Authorization").isEmpty());
        QCOMPARE(server.log().size(), 1);  // nothing else was asked
    }

    // Declared charset, then the page's own <meta>, then UTF-8.
    void pageCharsets_data() {
        // An empty value leaves invoice_url as uploaded. Any other value is added as an encoding
        // query for the back end, one for each way of naming the page's charset.
        QTest::addColumn<QString>("encoding");
        QTest::newRow("declared UTF-8") << "";
        QTest::newRow("meta charset") << "meta";
        QTest::newRow("meta http-equiv") << "http-equiv";
        QTest::newRow("none named: UTF-8") << "none";
        QTest::newRow("declared beats meta") << "header-over-meta";
    }
    void pageCharsets() {
        QFETCH(QString, encoding);
        const qint64 id = sale(true);
        QVERIFY(id);
        if (!encoding.isEmpty()) {
            // The changed address is written into the local row, since printSale reads invoice_url
            // from there.
            const QString url = jsonText(receiptSellRow(id), "invoice_url") + "?encoding=" + encoding;
            QVERIFY(SellDatabase().updateSells(id, Json{{"invoice_url", ss(url)}}).ok());
        }
        const ReceiptOutcome outcome = QCoro::waitFor(ReceiptPrinter::printSale(id, 2, ReceiptAction::Print));
        QCOMPARE(outcome.source, ReceiptOutcome::Source::ServerPage);
        QCOMPARE(printer_->jobs.size(), 1);
        const QString html = printer_->jobs.first().html;
        // The non-ASCII texts ö and € only come out right when the page is decoded with the
        // charset the row names.
        QVERIFY2(html.contains(kServerMark) && html.contains("Schönen Tag noch.") && html.contains("€ 37.00"),
                 qPrintable(html));
    }

    void decodeReceiptPage_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // The byte 0xFC read as Latin-1 gives ü.
        QTest::newRow("declared Latin-1") << QByteArray("text/html; charset=ISO-8859-1") << QByteArray("<p>\xfc</p>")
                                          << QString("<p>ü</p>");
        // Quotes around the charset name are stripped before the name is looked up.
        QTest::newRow("quoted charset") << QByteArray("text/html; charset=\"utf-8\"") << QByteArray("<p>\xc3\xbc</p>")
                                        << QString("<p>ü</p>");
        // An unknown declared charset falls through to the page's meta tag, and the tag itself
        // stays in the text.
        QTest::newRow("unknown declared, meta") << QByteArray("text/html; charset=no-such")
                                                << QByteArray("<meta charset=\"iso-8859-1\"><p>\xfc</p>")
                                                << QString("<meta charset=\"iso-8859-1\"><p>ü</p>");
        // A UTF-8 byte order mark is dropped from the result and the rest is read as UTF-8,
        // although the header names no charset.
        QTest::newRow("byte order mark") << QByteArray("text/html") << QByteArray("\xef\xbb\xbf<p>\xc3\xbc</p>")
                                         << QString("<p>ü</p>");
        // With no content type and no meta, the three bytes are read as UTF-8 and give one euro
        // sign.
        QTest::newRow("nothing named") << QByteArray() << QByteArray("<p>\xe2\x82\xac</p>") << QString("<p>€</p>");
    }
    void decodeReceiptPage() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // decodeReceiptPage is called directly with a content type and a body, so no request is
        // made.
        QCOMPARE(ReceiptPrinter::decodeReceiptPage(contentType, body), text);
    }

    // Whenever the page cannot be had, the local receipt is printed.
    void localReceiptWhenNoPage_data() {
        // asked is false where the printer decides before any request (no address, a non-web
        // address, offline, the mobile layout). It is true where the GET was made and failed.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("asked");  // whether the page was asked for
        QTest::newRow("never uploaded") << "no url" << false;
        QTest::newRow("empty invoice_url") << "empty url" << false;
        QTest::newRow("not a web address") << "file url" << false;
        QTest::newRow("offline") << "offline" << false;
        QTest::newRow("checkout Mobile layout") << "mobile" << false;
        QTest::newRow("status 404") << "404" << true;
        QTest::newRow("status 500 error page") << "500" << true;
        QTest::newRow("connection dropped") << "drop" << true;
        QTest::newRow("empty page") << "empty page" << true;
    }
    void localReceiptWhenNoPage() {
        QFETCH(QString, situation);
        QFETCH(bool, asked);
        auto &server = TestEnv::backend();
        // Only the "no url" row skips the upload, so only its row never gets an invoice_url.
        const qint64 id = sale(situation != "no url");
        QVERIFY(id);
        const QString url = jsonText(receiptSellRow(id), "invoice_url");
        // Passed as printSale's fourth argument; only the mobile row turns the server page off.
        bool useServerPage = true;
        if (situation == "empty url") QVERIFY(SellDatabase().updateSells(id, Json{{"invoice_url", ""}}).ok());
        if (situation == "file url") QVERIFY(SellDatabase().updateSells(id, Json{{"invoice_url", "file:///etc/passwd"}}).ok());
        // Forces the offline state; cleanup switches it back on.
        if (situation == "offline") Connectivity::setForced(false);
        if (situation == "mobile") useServerPage = false;
        Override o;
        if (situation == "404") o.status = 404;
        if (situation == "500") {
            o.status = 500;
            o.body = Override::Body::Html;
        }
        if (situation == "drop") o.drop = true;
        if (situation == "empty page") o.body = Override::Body::Empty;
        // A default Override has status 0, no drop and a Handler body, which means the normal
        // handler. An override keyed on the page's path is set only when a row changed one of
        // these.
        if (o.status || o.drop || o.body != Override::Body::Handler) server.setOverride("GET", pathOf(url), o);
        server.clearLog();

        const ReceiptOutcome outcome =
            QCoro::waitFor(ReceiptPrinter::printSale(id, 2, ReceiptAction::Print, useServerPage));
        QVERIFY2(outcome.ok(), qPrintable(outcome.error));
        // Every row ends with the local sale and an ok outcome: a page that cannot be had is never
        // an error for a sale kept locally.
        QCOMPARE(outcome.source, ReceiptOutcome::Source::LocalSale);
        // (the network layer asks once more when a reused connection is dropped)
        QCOMPARE(server.count("GET", kPagePattern) > 0, asked);
        QCOMPARE(printer_->jobs.size(), 1);
        const QString html = printer_->jobs.first().html;
        QVERIFY2(html.contains(kLocalMark), qPrintable(html));
        // This text comes from the variation code given in sale(), printed as typed.
        QVERIFY(html.contains("Arabica Coffee Beans, AB%1"));
        QVERIFY(!html.contains(kServerMark));
        QCOMPARE(printer_->jobs.first().name, QString("Receipt-1_2026341005"));
        // Removes the override so later rows and tests get the normal page.
        server.clearOverrides();
    }

    // A server sale has no local receipt to fall back to.
    void serverSale_data() {
        // errorKey is the message key for the screen. Only the offline row gives
        // check_connectivity; the other failures give something_went_wrong.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<QString>("errorKey");
        QTest::newRow("page served") << "" << true << "";
        QTest::newRow("status 404") << "404" << false << "something_went_wrong";
        QTest::newRow("connection dropped") << "drop" << false << "something_went_wrong";
        QTest::newRow("no address") << "no url" << false << "something_went_wrong";
        QTest::newRow("offline") << "offline" << false << "check_connectivity";
    }
    void serverSale() {
        QFETCH(QString, situation);
        QFETCH(bool, printed);
        QFETCH(QString, errorKey);
        auto &server = TestEnv::backend();
        const qint64 id = sale(true);
        QString url = jsonText(receiptSellRow(id), "invoice_url");
        QVERIFY(SellDatabase().deleteSell(id).ok());  // only the server knows the sale now
        Override o;
        if (situation == "404") o.status = 404;
        if (situation == "drop") o.drop = true;
        // Only the 404 and drop rows need an override. The "no url" row instead empties the
        // address below, after the path was taken from it.
        if (o.status || o.drop) server.setOverride("GET", pathOf(url), o);
        if (situation == "no url") url.clear();
        if (situation == "offline") Connectivity::setForced(false);

        const ReceiptOutcome outcome =
            QCoro::waitFor(ReceiptPrinter::printServerSale(url, "1_2026341005", ReceiptAction::Print));
        QCOMPARE(outcome.completed, printed);
        QCOMPARE(outcome.errorKey, errorKey);
        // A failure here prints nothing at all, unlike printSale, which falls back to the local
        // receipt.
        QCOMPARE(printer_->jobs.size(), printed ? 1 : 0);
        if (printed) QVERIFY(printer_->jobs.first().html.contains(kServerMark));
        server.clearOverrides();
    }

    // A document that is given is printed as it is; the sale is not read.
    void givenDocument() {
        const QString page = "<html><head><title>Receipt-77_2026</title></head><body><p>Paid &amp; done</p></body></html>";
        // 424242 is never stored as a sale, so a success here shows the sale is not read when a
        // document is given.
        const ReceiptOutcome outcome = QCoro::waitFor(Helper::printDocument(424242, 3, page));
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.source, ReceiptOutcome::Source::Given);
        QCOMPARE(printer_->jobs.size(), 1);
        // The HTML reaches the printer unchanged, &amp; included, and the job name comes from its
        // title.
        QCOMPARE(printer_->jobs.first().html, page);
        QCOMPARE(printer_->jobs.first().name, QString("Receipt-77_2026"));
    }

    // No sale, no receipt: nothing printed, a message for the screen.
    void missingSale() {
        // 31337 is never stored as a sale.
        const ReceiptOutcome outcome = QCoro::waitFor(ReceiptPrinter::printSale(31337, 2, ReceiptAction::Print));
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.errorKey, QString("something_went_wrong"));
        QVERIFY(printer_->jobs.isEmpty());
        // Without a document, printDocument has to build one from the sale, and it fails the same
        // way.
        const ReceiptOutcome built = QCoro::waitFor(Helper::printDocument(31337, 2));
        QVERIFY(!built.ok());
        QVERIFY(printer_->jobs.isEmpty());
    }

    // A closed print dialog is no failure.
    void cancelledDialog() {
        // The recording service then answers as if the dialog was closed.
        printer_->answer = false;
        // The sale is not uploaded, so the local receipt is printed.
        const qint64 id = sale(false);
        const ReceiptOutcome outcome = QCoro::waitFor(ReceiptPrinter::printSale(id, 2, ReceiptAction::Print));
        QVERIFY(outcome.ok());
        QVERIFY(!outcome.completed);
        // The job was still handed over. completed says whether the dialog was confirmed, while ok
        // says whether anything went wrong.
        QCOMPARE(printer_->jobs.size(), 1);
    }
};

TILLVORO_TEST(ReceiptPrintingTest, "receipt_printing")
#include "tst_receipt_printing.moc"
