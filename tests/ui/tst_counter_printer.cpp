// The counter's receipt printer with the screens: receipts as a raster image
// (Arabic right to left), the POS screen's cash and credit sales with the
// drawer, its drawer key and printer state, and a counter that stays ready
// while the printer does not answer.
#include "../core/receipt_test_data.h"
#include "config.h"
#include "escpos_printer.h"
#include "helpers/counter_printer.h"
#include "helpers/escpos.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/system.h"
#include "models/unprinted_receipts.h"
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "states/pos_screen_state.h"
#include "test_env.h"
#include "test_registry.h"
#include "ui/custom_snackbar.h"
#include "ui/paged_list_view.h"
#include "ui/navigator.h"
#include <QCoroTask>
#include <QLabel>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>


namespace {


// Bands of 8 rows of the image with ink, sorted by where their ink lies:
// only in the start third (left), only in the end third (right).
struct CounterInkSides {
    int leftOnly = 0, rightOnly = 0, inked = 0;
};
CounterInkSides counterInkSides(const QImage &image) {
    CounterInkSides sides;
    const int w = image.width();
    for (int top = 0; top < image.height(); top += 8) {
        int minX = w, maxX = -1;
        for (int y = top; y < qMin(image.height(), top + 8); ++y)
            for (int x = 0; x < w; ++x)
                if (qGray(image.pixel(x, y)) < 128) minX = qMin(minX, x), maxX = qMax(maxX, x);
        if (maxX < 0) continue;
        ++sides.inked;
        const bool left = maxX < w * 0.6, right = minX > w * 0.4;
        if (left && !right) ++sides.leftOnly;
        if (right && !left) ++sides.rightOnly;
    }
    return sides;
}

// A stacked notice with exactly that text is shown.
bool noticeShown(const QString &text) {
    for (const SnackbarData &n : CustomSnackbarManager::snackbars())
        if (n.message == text) return true;
    return false;
}

int counterSaleCount() {
    QSqlQuery q(DbProvider().database());
    if (!q.exec("SELECT COUNT(*) FROM sell")) return -1;
    return q.next() ? q.value(0).toInt() : -1;
}

}  // namespace

class CounterPrinterTest : public QObject {
    Q_OBJECT
    std::unique_ptr<EscPosTestPrinter> printer_;
    std::shared_ptr<RecordingSoundPlayer> sound_;

    void usePrinter(int paperMm = 80, const QString &codePage = "auto") {
        printer_ = std::make_unique<EscPosTestPrinter>(paperMm == 58 ? 32 : 48);
        CounterPrinter::instance().setSettings(printer_->settings(paperMm, codePage));
    }

    // An 80 mm printer that takes the connection and never reads nor answers.
    void useSilentPrinter(const QString &codePage, int statusWaitMs, int timeoutMs) {
        usePrinter(80, codePage);
        printer_->setMode(EscPosTestPrinter::Mode::Silent);
        ReceiptPrinterSettings s = printer_->settings(80, codePage);
        s.statusWaitMs = statusWaitMs;
        s.timeoutMs = timeoutMs;
        CounterPrinter::instance().setSettings(s);
    }

    // Rings up the first tile at Main Street Store, pays it in cash and
    // waits for the sale to be saved.
    static bool sellFirstTileInCash(PosScreen *pos) {
        return ScreenDriver::pickBranch(pos, "Main Street Store") && ScreenDriver::tapTile(pos, 0) &&
               ScreenDriver::click(pos->cashButton()) && QTest::qWaitFor([] { return counterSaleCount() == 1; });
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue));
        sound_ = std::make_shared<RecordingSoundPlayer>();
        SoundPlayer::setInstance(sound_);
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
    }
    void cleanup() {
        // A job still waiting on a printer that does not answer ends first
        // (the printer gone, the jobs behind it find no printer).
        printer_.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!CounterPrinter::instance().busy(), 20000);
        CounterPrinter::instance().setSettings(std::nullopt);
        SoundPlayer::setInstance(nullptr);
        ScreenFixture::finish();
    }

    // A receipt in a script no code page holds is one image drawn right to
    // left; the same in English reads left to right. The image is the
    // roll's width, and the QR code and the cut follow it.
    void rasterReceipt_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("paperMm");
        QTest::addColumn<int>("dots");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("Arabic, 80 mm") << "ar" << 80 << 576 << true;
        QTest::newRow("Arabic, 58 mm") << "ar" << 58 << 384 << true;
        QTest::newRow("English as an image, 80 mm") << "en" << 80 << 576 << false;
    }
    void rasterReceipt() {
        QFETCH(QString, language);
        QFETCH(int, paperMm);
        QFETCH(int, dots);
        QFETCH(bool, rightToLeft);
        QVERIFY(receipttest::storeSettings() && receipttest::storeCustomer(7, language == "ar" ? "سارة أحمد" : "Erika Mustermann"));
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load(language));
        usePrinter(paperMm, language == "ar" ? "auto" : "raster");
        receipttest::Sale s;
        s.invoiceNo = "1_2026350002";
        s.lines = receipttest::linesOf("2x12.5; 1x4 @2; 3x1.1");
        s.lines[0].name = language == "ar" ? "قهوة عربية" : "Coffee";
        s.payments = receipttest::paymentsOf("cash 50; cash 17.42 return");
        const qint64 id = receipttest::storeSale(s);
        QVERIFY(id);
        const CounterPrinter::JobOutcome job =
            QCoro::waitFor(CounterPrinter::instance().printSale(id, nullptr, CounterPrinter::Drawer::IfPaidInCash));
        QVERIFY2(job.printed, qPrintable(job.error));
        // The whole image has arrived.
        QTRY_COMPARE(printer_->decodeLast().cuts, 1);
        const EscPosDecoded d = printer_->decodeLast();
        QCOMPARE(d.unknown, QByteArray());
        QVERIFY2(d.textLines().join("").trimmed().isEmpty(), qPrintable(d.textLines().join('\n')));
        QVERIFY(!d.rasters.isEmpty());
        const QImage roll = d.raster();
        QCOMPARE(roll.width(), dots);
        QVERIFY2(roll.height() > 500, qPrintable(QString::number(roll.height())));
        const CounterInkSides sides = counterInkSides(roll);
        QVERIFY(sides.inked > 20);
        // Lines that start at the start edge: on the right in Arabic.
        if (rightToLeft) {
            QVERIFY2(sides.rightOnly >= 3 && sides.leftOnly == 0,
                     qPrintable(QString("right %1 left %2").arg(sides.rightOnly).arg(sides.leftOnly)));
        } else {
            QVERIFY2(sides.leftOnly >= 3 && sides.rightOnly == 0,
                     qPrintable(QString("right %1 left %2").arg(sides.rightOnly).arg(sides.leftOnly)));
        }
        QCOMPARE(d.qrCodes, QStringList{"1_2026350002"});
        QCOMPARE(d.cuts, 1);
        QCOMPARE(d.kicks, (QList<EscPosDecoded::Kick>{{0, 100, 200}}));
        QCOMPARE(d.lines.last(), QString("[drawer pin 0 on 100 ms off 200 ms]"));
        if (qEnvironmentVariableIsSet("TILLVORO_SCREENSHOT_DIR"))
            roll.save(qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR") + QString("/roll_%1_%2.png").arg(language).arg(paperMm));
    }

    // A line the code page cannot hold (an Arabic name on an English
    // receipt) is printed as an image of itself, the roll's width; the other
    // lines stay text.
    void lineBeyondTheCodePage() {
        QVERIFY(receipttest::storeSettings() && receipttest::storeCustomer(7, "Erika Mustermann"));
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        usePrinter(80, "PC858");
        receipttest::Sale s;
        s.invoiceNo = "1_2026350001";
        s.lines = receipttest::linesOf("2x12.5; 1x4 @2; 3x1.1");
        const QStringList names{"Espresso beans 250 g", "قهوة عربية", "Butter croissant"};
        for (int i = 0; i < 3; ++i) {
            s.lines[i].variationId = 9101 + i;
            s.lines[i].name = names[i];
            QVERIFY(saletest::addVariation(9101 + i, 9101 + i, names[i], 0, 115.0, 100.0, QString("A-%1").arg(i + 1)));
        }
        s.payments = receipttest::paymentsOf("card 32.58");
        const qint64 id = receipttest::storeSale(s);
        QVERIFY(id);
        const CounterPrinter::JobOutcome job = QCoro::waitFor(CounterPrinter::instance().printSale(id, nullptr, CounterPrinter::Drawer::Closed));
        QVERIFY2(job.printed, qPrintable(job.error));
        const EscPosDecoded d = printer_->decodeLast();
        QCOMPARE(d.unknown, QByteArray());
        QCOMPARE(d.rasters.size(), 1);
        QCOMPARE(d.rasters[0].width(), 576);
        const int at = int(d.lines.indexOf("Espresso beans 250 g, A-1"));
        QVERIFY2(at >= 0, qPrintable(d.lines.join('\n')));
        QCOMPARE(d.lines[at + 2], QString("[raster 576x%1]").arg(d.rasters[0].height()));
        QCOMPARE(d.lines[at + 3], QString("  1.00 x 4.28                               4.28"));
        QVERIFY(!d.lines.join('\n').contains('?'));
        // ink on the image: the name
        int inked = 0;
        for (int y = 0; y < d.rasters[0].height(); ++y)
            for (int x = 0; x < d.rasters[0].width(); ++x) inked += qGray(d.rasters[0].pixel(x, y)) < 128;
        QVERIFY(inked > 100);
    }

    // The POS screen's cash sale prints at once and opens the drawer; its
    // sale on credit prints without opening it. No print question is asked.
    void posSaleAndDrawer_data() {
        QTest::addColumn<bool>("credit");
        QTest::addColumn<int>("kicks");
        QTest::newRow("cash") << false << 1;
        QTest::newRow("credit") << true << 0;
    }
    void posSaleAndDrawer() {
        QFETCH(bool, credit);
        QFETCH(int, kicks);
        usePrinter(80);
        QVERIFY(::Contact().insertContact(Json{{"id", 501}, {"name", "anna lind"}, {"mobile", "0709876543"}}).ok);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::tapTile(pos, 1));
        if (credit) QVERIFY(ScreenDriver::pickCustomer(pos, "anna"));  // a sale on credit is owed by someone
        QVERIFY(ScreenDriver::click(credit ? pos->creditButton() : pos->cashButton()));
        QTRY_COMPARE(printer_->printJobs().size(), 1);
        QTRY_VERIFY(!CounterPrinter::instance().busy());
        const EscPosDecoded d = printer_->decodeLast();
        QCOMPARE(d.cuts, 1);
        QCOMPARE(int(d.kicks.size()), kicks);
        if (kicks) QCOMPARE(d.kicks[0], (EscPosDecoded::Kick{0, 100, 200}));
        QSqlQuery q(DbProvider().database());
        QVERIFY(q.exec("SELECT invoice_no FROM sell") && q.next());
        const QString invoiceNo = q.value(0).toString();
        QCOMPARE(d.qrCodes, QStringList{invoiceNo});
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(pos->printerState()->text(), QString("Printer ready"));
        QVERIFY(pos->printerState()->isVisible());
        QVERIFY(pos->drawerButton()->isVisible());
    }

    // The drawer key opens the drawer alone; the printer's refusal (paper
    // out) is on the app bar and in a notice; a cashier without the right
    // to sell at the counter has no drawer key.
    void drawerKey() {
        usePrinter(80);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QTRY_COMPARE(pos->printerState()->text(), QString("Printer ready"));
        QVERIFY(pos->drawerButton()->isVisible());
        QVERIFY(ScreenDriver::click(pos->drawerButton()));
        QTRY_COMPARE(printer_->printJobs().size(), 1);
        const EscPosDecoded d = printer_->decodeLast();
        QCOMPARE(d.kicks, (QList<EscPosDecoded::Kick>{{0, 100, 200}}));
        QCOMPARE(d.cuts, 0);
        QVERIFY(d.textLines().isEmpty());

        printer_->setStatus(false, false, true);
        QVERIFY(ScreenDriver::click(pos->drawerButton()));
        QTRY_COMPARE(pos->printerState()->text(), QString("Printer: paper out"));
        QTRY_VERIFY(noticeShown("The cash drawer did not open (Printer: paper out)"));
        QCOMPARE(printer_->printJobs().size(), 1);
        if (qEnvironmentVariableIsSet("TILLVORO_SCREENSHOT_DIR")) ScreenDriver::screenshot(pos->window(), "pos_printer_paper_out");
    }
    void noDrawerKeyWithoutTheRight() {
        usePrinter(80);
        System().replace("loggedInUser", {System::Row{std::nullopt, qs(Json{{"id", 2}, {"is_admin", false}}.dump())}});
        System().replace("user_permissions", {System::Row{std::nullopt, qs(Json::array({"sell.view"}).dump())}});
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QTRY_COMPARE(pos->printerState()->text(), QString("Printer ready"));
        QVERIFY(!pos->drawerButton()->isVisible());
    }

    // A printer that takes the connection and never reads nor answers: the
    // receipt waits behind the screen and the next sale is rung up and saved
    // while it does. A printer that drops the connection: the receipt is
    // kept and the cashier told.
    void counterReadyWhilePrinterSilent() {
        useSilentPrinter("auto", 8000, 10000);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(sellFirstTileInCash(pos));
        // The status asked at the screen's start, and the first receipt's job.
        QTRY_COMPARE(printer_->connections(), 2);
        QVERIFY(CounterPrinter::instance().busy());
        // The next customer.
        QTRY_VERIFY(pos->cashButton()->isEnabled());
        QVERIFY(ScreenDriver::tapTile(pos, 1));
        QVERIFY(ScreenDriver::tapTile(pos, 2));
        QCOMPARE(pos->state()->cart()->count(), 2);
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QTRY_COMPARE(counterSaleCount(), 2);
        QVERIFY(pos->state()->cart()->isEmpty());
        // Both receipts are still on their way: nothing has been printed.
        QVERIFY(CounterPrinter::instance().busy());
        QCOMPARE(CounterPrinter::instance().state(), CounterPrinter::State::Printing);
        QVERIFY(printer_->printJobs().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }
    // A printer that takes the connection and never reads takes what its
    // buffer holds (about 2 KB here) and no more: a receipt as an image
    // (some 80 KB) is not printed at the job's time-out, the receipt is
    // kept, the bar says so and a notice tells the cashier.
    void silentPrinterKeepsReceipt() {
        useSilentPrinter("raster", 200, 1500);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(sellFirstTileInCash(pos));
        QSqlQuery q(DbProvider().database());
        QVERIFY(q.exec("SELECT id FROM sell") && q.next());
        const qint64 id = q.value(0).toLongLong();
        QTRY_VERIFY_WITH_TIMEOUT(*UnprintedReceipts::isKept(id), 10000);
        QTRY_VERIFY(!CounterPrinter::instance().busy());
        QCOMPARE(pos->printerState()->text(), QString("Printer not answering"));
        QTRY_VERIFY(noticeShown("The receipt was not printed; it is kept for a reprint from the sales list (Printer not answering)"));
        // Nothing reached the roll.
        QVERIFY(printer_->printJobs().isEmpty());
    }
    // A small receipt (under what the connection buffers) to a printer that
    // takes the connection and not the receipt, silent or resetting once
    // the bytes have come: the bar says the printer is not answering, the
    // cashier is told, the receipt is kept for a reprint.
    void smallReceiptNotTaken_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("silent") << int(EscPosTestPrinter::Mode::Silent);
        QTest::newRow("resetting") << int(EscPosTestPrinter::Mode::Resetting);
    }
    void smallReceiptNotTaken() {
        QFETCH(int, mode);
        usePrinter(80, "PC858");
        printer_->setMode(EscPosTestPrinter::Mode(mode));
        ReceiptPrinterSettings s = printer_->settings(80, "PC858");
        s.statusWaitMs = 200;
        s.timeoutMs = 1500;
        CounterPrinter::instance().setSettings(s);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(sellFirstTileInCash(pos));
        QSqlQuery q(DbProvider().database());
        QVERIFY(q.exec("SELECT id FROM sell") && q.next());
        const qint64 id = q.value(0).toLongLong();
        QTRY_VERIFY_WITH_TIMEOUT(*UnprintedReceipts::isKept(id), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!CounterPrinter::instance().busy(), 10000);
        QCOMPARE(pos->printerState()->text(), QString("Printer not answering"));
        QTRY_VERIFY(noticeShown("The receipt was not printed; it is kept for a reprint from the sales list (Printer not answering)"));
    }
    void droppedConnectionKeepsReceipt() {
        usePrinter(80);
        printer_->setMode(EscPosTestPrinter::Mode::Drop);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(sellFirstTileInCash(pos));
        QTRY_VERIFY(!CounterPrinter::instance().busy());
        QSqlQuery q(DbProvider().database());
        QVERIFY(q.exec("SELECT id FROM sell") && q.next());
        const qint64 id = q.value(0).toLongLong();
        QTRY_VERIFY(*UnprintedReceipts::isKept(id));
        QCOMPARE(pos->printerState()->text(), QString("Printer offline"));
        QTRY_VERIFY(noticeShown("The receipt was not printed; it is kept for a reprint from the sales list (Printer offline)"));
        // The counter goes on.
        QVERIFY(pos->cashButton()->isEnabled());
        QVERIFY(ScreenDriver::tapTile(pos, 1));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QTRY_COMPARE(counterSaleCount(), 2);
    }
};

TILLVORO_TEST(CounterPrinterTest, "counter_printer")
#include "tst_counter_printer.moc"
