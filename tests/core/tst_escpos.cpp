// The counter's receipt printer: the receipt of a local sale laid out for
// the roll in ESC/POS, sent to a printer on a loopback port that records and
// decodes it; the drawer kick, the printer's status, kept receipts, the code
// pages and the settings.
#include "config.h"
#include "escpos_printer.h"
#include "helpers/counter_printer.h"
#include "helpers/escpos.h"
#include "helpers/helper.h"
#include "helpers/receipt_printer.h"
#include "locale/my_localizations.h"
#include "models/unprinted_receipts.h"
#include "platform/receipt_printer_link.h"
#include "receipt_test_data.h"
#include "states/sales_state.h"
#include "test_env.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// The resident memory of this process in KB (0 where the system does not say).
qint64 escposResidentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

CounterPrinter::JobOutcome escposPrint(qint64 sellId, const Json &taxId,
                                     CounterPrinter::Drawer drawer = CounterPrinter::Drawer::IfPaidInCash) {
    return QCoro::waitFor(CounterPrinter::instance().printSale(sellId, taxId, drawer));
}

// A three-line cash sale with change: 2 x 12.50, 1 x 4.00 with VAT 7 %
// (4.28 a unit), 3 x 1.10; paid 50.00 in cash, 17.42 given back.
qint64 escposThreeLineSale(const QStringList &names, const QString &payments = "cash 50; cash 17.42 return") {
    receipttest::Sale s;
    s.invoiceNo = "1_2026350001";
    s.date = "2026-12-16 09:41:00.000";
    s.lines = receipttest::linesOf("2x12.5; 1x4 @2; 3x1.1");
    for (int i = 0; i < 3; ++i) {
        s.lines[i].variationId = 9101 + i;
        if (!saletest::addVariation(9101 + i, 9101 + i, names.value(i), 0, 115.0, 100.0, QString("A-%1").arg(i + 1))) return 0;
    }
    s.payments = receipttest::paymentsOf(payments);
    return receipttest::storeSale(s);
}

const QStringList kEscposEnglishNames{"Espresso beans 250 g", "Oat milk 1 l", "Butter croissant"};
const QStringList kEscposCzechNames{"Chléb žitný", "Máslo čerstvé 250 g", "Rohlík s mákem"};
const QStringList kEscposPolishNames{"Chleb łódzki – żytni", "Masło Dvořák", "Żurek „Śląski”"};
const QStringList kEscposPolishPrinted{"Chleb lódzki - zytni", "Maslo Dvorák", "Zurek \"Slaski\""};

}  // namespace

class EscPosTest : public QObject {
    Q_OBJECT
    std::unique_ptr<EscPosTestPrinter> printer_;

    void usePrinter(int paperMm = 80, const QString &codePage = "auto") {
        printer_ = std::make_unique<EscPosTestPrinter>(paperMm == 58 ? 32 : 48);
        CounterPrinter::instance().setSettings(printer_->settings(paperMm, codePage));
    }

private slots:
    void init() {
        QVERIFY(receipttest::prepare(7, "Erika Mustermann"));
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
    }
    void cleanup() {
        CounterPrinter::instance().setSettings(std::nullopt);
        printer_.reset();
        AppLocalizations::setCurrent(nullptr);
    }

    // The roll as the printer reads it, at both widths, in English (PC858,
    // with the euro sign) and with Czech names (PC852).
    void receiptOnTheRoll_data() {
        QTest::addColumn<int>("paperMm");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("roll");
        // The roll at each width with the names of the three lines as %1 to
        // %3 and the currency sign as %4.
        const QString roll80(
            "   Tillvoro Corner Store\n"
            "  Next to the station, Berlin, Berlin, 10115,\n"
            "            Germany, +49 30 1234567,\n"
            "               VAT : DE123456789\n"
            "------------------------------------------------\n"
            "Invoice no.: 1_2026350001\n"
            "Date: 2026-12-16 09:41:00\n"
            "Customer: Erika Mustermann\n"
            "Torstrasse 1, Berlin, Berlin, Germany\n"
            "+49 151 2345678\n"
            "------------------------------------------------\n"
            "Products                                Subtotal\n"
            "%1, A-1\n"
            "  2.00 x 12.50                             25.00\n"
            "%2, A-2\n"
            "  1.00 x 4.28                               4.28\n"
            "%3, A-3\n"
            "  3.00 x 1.10                               3.30\n"
            "------------------------------------------------\n"
            "Subtotal:                                %4 32.58\n"
            "Tax :                             (incl.) %4 0.28\n"
            "Total:                                   %4 32.58\n"
            "------------------------------------------------\n"
            "cash (+) (16/12/2026)                    %4 50.00\n"
            "cash (-) (16/12/2026)                    %4 17.42\n"
            "Total Paid                               %4 32.58\n"
            "------------------------------------------------\n"
            "[QR 1_2026350001]\n"
            "\n"
            "[cut]");
        const QString roll58(
            " Tillvoro Corner\n"
            "           Store\n"
            "  Next to the station, Berlin,\n"
            " Berlin, 10115, Germany, +49 30\n"
            "            1234567,\n"
            "       VAT : DE123456789\n"
            "--------------------------------\n"
            "Invoice no.: 1_2026350001\n"
            "Date: 2026-12-16 09:41:00\n"
            "Customer: Erika Mustermann\n"
            "Torstrasse 1, Berlin, Berlin,\n"
            "Germany\n"
            "+49 151 2345678\n"
            "--------------------------------\n"
            "Products                Subtotal\n"
            "%1, A-1\n"
            "  2.00 x 12.50             25.00\n"
            "%2, A-2\n"
            "  1.00 x 4.28               4.28\n"
            "%3, A-3\n"
            "  3.00 x 1.10               3.30\n"
            "--------------------------------\n"
            "Subtotal:                %4 32.58\n"
            "Tax :             (incl.) %4 0.28\n"
            "Total:                   %4 32.58\n"
            "--------------------------------\n"
            "cash (+) (16/12/2026)    %4 50.00\n"
            "cash (-) (16/12/2026)    %4 17.42\n"
            "Total Paid               %4 32.58\n"
            "--------------------------------\n"
            "[QR 1_2026350001]\n"
            "\n"
            "[cut]");
        // A sign of three letters ("EUR") takes two blanks of its line's gap.
        const auto filled = [](const QString &roll, const QStringList &names, const QString &sign) {
            QStringList lines = roll.split('\n');
            for (QString &line : lines)
                if (line.contains("%4") && sign.size() == 3) line.remove(line.indexOf("   "), 2);
            return lines.join('\n').arg(names[0], names[1], names[2], sign);
        };
        QTest::newRow("English, 80 mm") << 80 << "auto" << kEscposEnglishNames << 19 << filled(roll80, kEscposEnglishNames, "€");
        QTest::newRow("English, 58 mm") << 58 << "auto" << kEscposEnglishNames << 19 << filled(roll58, kEscposEnglishNames, "€");
        // The euro sign is not in PC852: "EUR", never a byte of another character.
        QTest::newRow("Czech, 80 mm") << 80 << "PC852" << kEscposCzechNames << 18 << filled(roll80, kEscposCzechNames, "EUR");
        QTest::newRow("Czech, 58 mm") << 58 << "PC852" << kEscposCzechNames << 18 << filled(roll58, kEscposCzechNames, "EUR");
        // Czech and Polish names in the Western page: the letters without
        // their accents, "ł" as "l", "–" as "-".
        QTest::newRow("Czech and Polish in PC858, 80 mm")
            << 80 << "PC858" << kEscposPolishNames << 19 << filled(roll80, kEscposPolishPrinted, "€");
        QTest::newRow("Czech and Polish in PC858, 58 mm")
            << 58 << "PC858" << kEscposPolishNames << 19 << filled(roll58, kEscposPolishPrinted, "€");
    }
    void receiptOnTheRoll() {
        QFETCH(int, paperMm);
        QFETCH(QString, codePage);
        QFETCH(QStringList, names);
        QFETCH(int, table);
        QFETCH(QString, roll);
        usePrinter(paperMm, codePage);
        const qint64 id = escposThreeLineSale(names);
        QVERIFY(id);
        const CounterPrinter::JobOutcome job = escposPrint(id, nullptr, CounterPrinter::Drawer::Closed);
        QVERIFY2(job.printed, qPrintable(job.error));
        const EscPosDecoded d = printer_->decodeLast();
        if (qEnvironmentVariableIsSet("TILLVORO_PRINT_ROLL")) qInfo().noquote() << "\n" + d.lines.join('\n');
        QCOMPARE(d.codePages, QList<int>{table});
        QCOMPARE(d.unknown, QByteArray());
        QCOMPARE(d.lines.join('\n'), roll);
        QCOMPARE(d.cuts, 1);
        QCOMPARE(d.qrCodes, QStringList{"1_2026350001"});
        QCOMPARE(d.largeLines.join(' '), QString("Tillvoro Corner Store"));
        QVERIFY(d.kicks.isEmpty());
        // Status first, then the receipt and the status once more, on one connection.
        QCOMPARE(printer_->jobs().size(), 1);
        QCOMPARE(EscPosTestPrinter::decode(printer_->jobs()[0], 48).statusQueries, (QList<int>{1, 2, 4, 1, 2, 4}));
        QCOMPARE(CounterPrinter::instance().state(), CounterPrinter::State::Ready);
    }

    // The invoice number as a barcode as wide as the paper at most (bars of
    // 3 or 2 dots, quiet zones included), or as the QR code when even the
    // narrow bars would not fit.
    void barcodeFitsThePaper_data() {
        QTest::addColumn<int>("paperMm");
        QTest::addColumn<QString>("invoiceNo");
        QTest::addColumn<int>("dots");  // of the barcode; 0: the QR code instead
        QTest::newRow("12 characters, 80 mm") << 80 << "1_2026350001" << 561;     // 187 modules x 3
        QTest::newRow("12 characters, 58 mm") << 58 << "1_2026350001" << 374;     // x 2
        QTest::newRow("16 characters, 80 mm") << 80 << "12_2026121710305" << 462;  // 231 x 2
        QTest::newRow("16 characters, 58 mm") << 58 << "12_2026121710305" << 0;    // 462 > 384
        QTest::newRow("26 characters, 80 mm") << 80 << "3_20261217T103059_ab12cd34" << 0;  // 682 > 576
    }
    void barcodeFitsThePaper() {
        QFETCH(int, paperMm);
        QFETCH(QString, invoiceNo);
        QFETCH(int, dots);
        usePrinter(paperMm);
        ReceiptPrinterSettings settings = printer_->settings(paperMm);
        settings.qrCode = false;
        CounterPrinter::instance().setSettings(settings);
        receipttest::Sale s;
        s.invoiceNo = invoiceNo;
        s.lines = receipttest::linesOf("1x4");
        s.payments = receipttest::paymentsOf("card 4");
        const qint64 id = receipttest::storeSale(s);
        QVERIFY(id);
        const CounterPrinter::JobOutcome job = escposPrint(id, nullptr, CounterPrinter::Drawer::Closed);
        QVERIFY2(job.printed, qPrintable(job.error));
        const EscPosDecoded d = printer_->decodeLast();
        QCOMPARE(d.unknown, QByteArray());
        if (dots) {
            QCOMPARE(d.barcodes, QStringList{invoiceNo});
            QCOMPARE(d.barcodeDots, QList<int>{dots});
            QVERIFY(d.qrCodes.isEmpty());
        } else {
            QVERIFY(d.barcodes.isEmpty());
            QCOMPARE(d.qrCodes, QStringList{invoiceNo});
        }
    }

    // The drawer opens after a receipt of a sale paid in cash, on the
    // configured pin with its pulse; never after a sale on credit or a reprint.
    void drawerKick_data() {
        QTest::addColumn<QString>("payments");
        QTest::addColumn<bool>("newSale");
        QTest::addColumn<int>("pin");
        QTest::addColumn<int>("onMs");
        QTest::addColumn<int>("offMs");
        QTest::addColumn<bool>("kicked");
        QTest::newRow("cash") << "cash 50; cash 17.42 return" << true << 0 << 100 << 200 << true;
        QTest::newRow("cash, pin 5, 50/250 ms") << "cash 32.58" << true << 1 << 50 << 250 << true;
        QTest::newRow("cash and card") << "card 20; cash 12.58" << true << 0 << 100 << 200 << true;
        QTest::newRow("credit (a payment of 0)") << "cash 0" << true << 0 << 100 << 200 << false;
        QTest::newRow("card") << "card 32.58" << true << 0 << 100 << 200 << false;
        QTest::newRow("reprint of a cash sale") << "cash 32.58" << false << 0 << 100 << 200 << false;
    }
    void drawerKick() {
        QFETCH(QString, payments);
        QFETCH(bool, newSale);
        QFETCH(int, pin);
        QFETCH(int, onMs);
        QFETCH(int, offMs);
        QFETCH(bool, kicked);
        usePrinter(80);
        ReceiptPrinterSettings s = CounterPrinter::instance().settings();
        s.drawerPin = pin;
        s.pulseOnMs = onMs;
        s.pulseOffMs = offMs;
        CounterPrinter::instance().setSettings(s);
        const qint64 id = escposThreeLineSale(kEscposEnglishNames, payments);
        QVERIFY(id);
        const CounterPrinter::JobOutcome job =
            escposPrint(id, nullptr, newSale ? CounterPrinter::Drawer::IfPaidInCash : CounterPrinter::Drawer::Closed);
        QVERIFY2(job.printed, qPrintable(job.error));
        QCOMPARE(job.drawerKicked, kicked);
        const EscPosDecoded d = printer_->decodeLast();
        QCOMPARE(d.cuts, 1);
        if (kicked) {
            QCOMPARE(d.kicks, (QList<EscPosDecoded::Kick>{{pin, onMs, offMs}}));
            // After the cut: the receipt is out when the drawer opens.
            QCOMPARE(d.lines.mid(d.lines.size() - 2),
                     (QStringList{"[cut]", QString("[drawer pin %1 on %2 ms off %3 ms]").arg(pin).arg(onMs).arg(offMs)}));
        } else {
            QVERIFY(d.kicks.isEmpty());
            QCOMPARE(d.lines.last(), QString("[cut]"));
        }
    }

    // A printer that says it cannot print gets nothing but the status
    // queries; the receipt is kept and the state says why. Once it can
    // print again, the sales list's print action prints the kept receipt.
    void statusStopsPrinting_data() {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("coverOpen");
        QTest::addColumn<bool>("paperOut");
        QTest::addColumn<CounterPrinter::State>("state");
        QTest::newRow("paper out") << false << false << true << CounterPrinter::State::PaperOut;
        QTest::newRow("cover open") << false << true << false << CounterPrinter::State::CoverOpen;
        QTest::newRow("offline") << true << false << false << CounterPrinter::State::Offline;
    }
    void statusStopsPrinting() {
        QFETCH(bool, offline);
        QFETCH(bool, coverOpen);
        QFETCH(bool, paperOut);
        QFETCH(CounterPrinter::State, state);
        usePrinter(80);
        printer_->setStatus(offline, coverOpen, paperOut);
        const qint64 id = escposThreeLineSale(kEscposEnglishNames);
        QVERIFY(id);
        QSignalSpy failed(&CounterPrinter::instance(), &CounterPrinter::jobFailed);
        const CounterPrinter::JobOutcome job = escposPrint(id, nullptr);
        QVERIFY(!job.printed);
        QCOMPARE(job.errorKey, QString("receipt_not_printed"));
        QCOMPARE(job.reasonKey, CounterPrinter::stateKey(state));
        QCOMPARE(CounterPrinter::instance().state(), state);
        QCOMPARE(printer_->connections(), 1);
        QVERIFY(printer_->printJobs().isEmpty());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toLongLong(), id);
        QVERIFY(*UnprintedReceipts::isKept(id));
        const auto kept = UnprintedReceipts::all();
        QVERIFY(kept);
        QCOMPARE(kept->size(), 1);
        QCOMPARE(kept->first().sellId, id);

        printer_->setStatus(false, false, false);
        SalesState sales;
        const Json row{{"id", id}, {"tax_rate_id", nullptr}};
        const ReceiptOutcome again = QCoro::waitFor(sales.printRecent(row, ReceiptAction::Print));
        QVERIFY2(again.ok() && again.completed, qPrintable(again.error));
        QCOMPARE(printer_->printJobs().size(), 1);
        const EscPosDecoded d = printer_->decodeLast();
        QCOMPARE(d.qrCodes, QStringList{"1_2026350001"});
        QVERIFY(d.kicks.isEmpty());  // a reprint opens no drawer
        QVERIFY(!*UnprintedReceipts::isKept(id));
        QCOMPARE(CounterPrinter::instance().state(), CounterPrinter::State::Ready);
    }

    // No printer at the port, or one that drops the connection: the receipt
    // is kept, the state is offline, and the job ends well within its time.
    void unreachablePrinter_data() {
        QTest::addColumn<bool>("listening");
        QTest::newRow("nothing listens") << false;
        QTest::newRow("the connection drops") << true;
    }
    void unreachablePrinter() {
        QFETCH(bool, listening);
        usePrinter(80);
        printer_->setMode(EscPosTestPrinter::Mode::Drop);
        if (!listening) printer_.reset();
        const qint64 id = escposThreeLineSale(kEscposEnglishNames);
        QVERIFY(id);
        const CounterPrinter::JobOutcome job = escposPrint(id, nullptr);
        QVERIFY(!job.printed);
        QVERIFY(!job.error.isEmpty());
        QCOMPARE(job.errorKey, QString("receipt_not_printed"));
        QCOMPARE(CounterPrinter::instance().state(), CounterPrinter::State::Offline);
        QVERIFY(*UnprintedReceipts::isKept(id));
        QVERIFY(!CounterPrinter::instance().busy());
    }

    // A printer that answers no status command is still sent the receipt
    // after the status wait, but it never says it took it: the receipt is
    // kept for a reprint, the printer is not answering, and the drawer of
    // the cash sale stays shut.
    void printerWithoutStatus() {
        usePrinter(58);
        printer_->setMode(EscPosTestPrinter::Mode::Mute);
        ReceiptPrinterSettings s = CounterPrinter::instance().settings();
        s.statusWaitMs = 300;
        s.timeoutMs = 1500;
        CounterPrinter::instance().setSettings(s);
        const qint64 id = escposThreeLineSale(kEscposEnglishNames);
        const CounterPrinter::JobOutcome job = escposPrint(id, nullptr);
        QVERIFY(!job.printed);
        QVERIFY(!job.drawerKicked);
        QCOMPARE(job.reasonKey, QString("printer_not_answering"));
        QCOMPARE(CounterPrinter::instance().state(), CounterPrinter::State::NotAnswering);
        QVERIFY(*UnprintedReceipts::isKept(id));
        QTRY_COMPARE(printer_->printJobs().size(), 1);
        QTRY_COMPARE(printer_->decodeLast().cuts, 1);
        QVERIFY(printer_->decodeLast().kicks.isEmpty());
    }

    // Printers that take the connection and not the receipt: one that never
    // reads (the receipt fits in the connection's buffers), one that reads
    // nothing and resets the connection once the bytes have come. Neither
    // has printed: the receipt is kept, the cashier told the printer is not
    // answering, and no drawer pulse follows.
    void printerThatTakesNothing_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("codePage");
        QTest::newRow("silent, a small receipt") << int(EscPosTestPrinter::Mode::Silent) << "PC858";
        QTest::newRow("resetting, a small receipt") << int(EscPosTestPrinter::Mode::Resetting) << "PC858";
    }
    void printerThatTakesNothing() {
        QFETCH(int, mode);
        QFETCH(QString, codePage);
        usePrinter(58, codePage);
        printer_->setMode(EscPosTestPrinter::Mode(mode));
        ReceiptPrinterSettings s = printer_->settings(58, codePage);
        s.statusWaitMs = 200;
        s.timeoutMs = 2000;
        CounterPrinter::instance().setSettings(s);
        receipttest::Sale sale;
        sale.lines = receipttest::linesOf("1x4");
        sale.payments = receipttest::paymentsOf("cash 4");
        const qint64 id = receipttest::storeSale(sale);
        QVERIFY(id);
        // under what the printer's connection buffers (1 KB), so all of it is
        // sent (and acknowledged by the printer's system) at once
        QVERIFY(CounterPrinter::receiptBytes(id, nullptr, s)->size() < 1024);
        QSignalSpy failed(&CounterPrinter::instance(), &CounterPrinter::jobFailed);
        const CounterPrinter::JobOutcome job = escposPrint(id, nullptr);
        QVERIFY(!job.printed);
        QVERIFY(!job.drawerKicked);
        QCOMPARE(job.errorKey, QString("receipt_not_printed"));
        QCOMPARE(job.reasonKey, QString("printer_not_answering"));
        QCOMPARE(CounterPrinter::instance().state(), CounterPrinter::State::NotAnswering);
        QVERIFY(*UnprintedReceipts::isKept(id));
        QCOMPARE(failed.size(), 1);
        if (EscPosTestPrinter::Mode(mode) == EscPosTestPrinter::Mode::Resetting) QCOMPARE(printer_->resets(), 1);
        QVERIFY(!CounterPrinter::instance().busy());
    }

    // A printer that answers with a flood (100 MB of bytes that are no
    // status) and reads nothing: what comes back is read a little at a time
    // and passed over, the job ends unprinted, and the till's memory stays
    // where it was.
    void floodingPrinterStaysBounded() {
        usePrinter(80, "PC858");
        printer_->setMode(EscPosTestPrinter::Mode::Flooding);
        QCOMPARE(printer_->floodBytes(), qint64(100) << 20);
        const qint64 id = escposThreeLineSale(kEscposEnglishNames);
        QVERIFY(id);
        const qint64 before = escposResidentKb();
        QVERIFY(before > 0);
        qint64 peak = before;
        QTimer sample;
        connect(&sample, &QTimer::timeout, this, [&peak] { peak = std::max(peak, escposResidentKb()); });
        sample.start(10);
        const CounterPrinter::JobOutcome job = escposPrint(id, nullptr);
        sample.stop();
        peak = std::max(peak, escposResidentKb());
        QVERIFY(!job.printed);
        QVERIFY(!job.drawerKicked);
        QCOMPARE(job.reasonKey, QString("printer_not_answering"));
        QVERIFY(*UnprintedReceipts::isKept(id));
        QVERIFY(printer_->flooded() > 0);
        QVERIFY2(peak - before < 32 * 1024, qPrintable(QString("%1 KB more").arg(peak - before)));
        qInfo().noquote() << QString("flooding printer: %1 KB sent to the till, its memory %2 KB more at most")
                                 .arg(printer_->flooded() / 1024)
                                 .arg(peak - before);
    }

    // Device printers whose open blocks (a FIFO nobody reads, as a printer
    // switched off): each job holds a thread of its device's own, never one
    // of the shared pool, so the pool's other work still runs. Each job is
    // given up at its time for good: once the device opens, it writes
    // nothing, and the device's next job is written alone.
    void blockedDevicesLeaveThePoolFree() {
        QTemporaryDir dir;
        QThreadPool *shared = QThreadPool::globalInstance();
        const int threads = shared->maxThreadCount();
        shared->setMaxThreadCount(3);
        const auto restore = qScopeGuard([shared, threads] { shared->setMaxThreadCount(threads); });
        QStringList fifos;
        std::vector<QCoro::Task<PrinterJobResult>> jobs;
        for (int i = 0; i < 3; ++i) {
            fifos << dir.filePath(QString("lp%1").arg(i));
            QVERIFY(mkfifo(QFile::encodeName(fifos.last()).constData(), 0600) == 0);
            ReceiptPrinterSettings s;
            s.kind = ReceiptPrinterSettings::Kind::Device;
            s.device = fifos.last();
            s.timeoutMs = 1000;
            jobs.push_back(ReceiptPrinterLink::send(s, "first receipt", EscPos::drawerKick(0, 100, 200)));
        }
        const QFuture<int> other = QtConcurrent::run([] { return 42; });
        QTRY_VERIFY_WITH_TIMEOUT(other.isFinished(), 20000);
        QCOMPARE(other.result(), 42);
        for (auto &job : jobs) {
            const PrinterJobResult r = QCoro::waitFor(std::move(job));
            QVERIFY(!r.sent);
            QVERIFY(!r.drawerSent);
            QVERIFY(r.timedOut);
        }
        for (const QString &fifo : fifos) {
            // The printer is back: the device opens.
            const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
            const auto closeReader = qScopeGuard([reader] { ::close(reader); });
            ReceiptPrinterSettings s;
            s.kind = ReceiptPrinterSettings::Kind::Device;
            s.device = fifo;
            s.timeoutMs = 20000;
            const PrinterJobResult next = QCoro::waitFor(ReceiptPrinterLink::send(s, "second receipt"));
            QVERIFY2(next.sent, qPrintable(next.error));
            QByteArray got(256, '\0');
            const auto n = ::read(reader, got.data(), size_t(got.size()));
            QVERIFY(n > 0);
            QCOMPARE(got.left(int(n)), QByteArray("second receipt"));
        }
    }

    // The device file road: the same bytes written to a local file, whose
    // name is only ever a path (a name with shell characters is a file name).
    void deviceFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("lp0; touch injected");
        ReceiptPrinterSettings s;
        s.kind = ReceiptPrinterSettings::Kind::Device;
        s.device = path;
        s.paperMm = 58;
        CounterPrinter::instance().setSettings(s);
        const qint64 id = escposThreeLineSale(kEscposEnglishNames);
        const CounterPrinter::JobOutcome job = escposPrint(id, nullptr);
        QVERIFY2(job.printed, qPrintable(job.error));
        QVERIFY(job.drawerKicked);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const EscPosDecoded d = EscPosTestPrinter::decode(file.readAll(), 32);
        QVERIFY(d.statusQueries.isEmpty());
        QCOMPARE(d.cuts, 1);
        QCOMPARE(d.kicks.size(), 1);
        QVERIFY(d.lines.contains("Total:                   € 32.58"));
        QVERIFY(!QFile::exists(dir.filePath("injected")));
        // A device that cannot be opened: kept, nothing else happens.
        s.device = dir.filePath("missing/lp0");
        CounterPrinter::instance().setSettings(s);
        const CounterPrinter::JobOutcome missing = escposPrint(id, nullptr);
        QVERIFY(!missing.printed);
        QVERIFY(*UnprintedReceipts::isKept(id));
    }

    // Text in a code page: every character is one the page holds, its own
    // byte, or its letter without the accent, or "?".
    void codePageText_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printable");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Czech in PC852") << "PC852" << "Dvořák čeří" << "Dvořák čeří" << QByteArray::fromHex("44766FFDA06B209F65FDA1");
        QTest::newRow("Czech in PC858") << "PC858" << "Dvořák ů" << "Dvorák u" << QByteArray::fromHex("44766F72A06B2075");
        QTest::newRow("euro in PC858") << "PC858" << "€ 5" << "€ 5" << QByteArray::fromHex("D52035");
        QTest::newRow("euro in PC437") << "PC437" << "€ 5" << "EUR 5" << QByteArray("EUR 5");
        QTest::newRow("Arabic in PC858") << "PC858" << "شاي 2" << "??? 2" << QByteArray("??? 2");
        QTest::newRow("Polish in PC858") << "PC858" << "Łódź – ł" << "Lódz - l" << QByteArray::fromHex("4CA2647A202D206C");
        QTest::newRow("euro in PC852") << "PC852" << "€ 5" << "EUR 5" << QByteArray("EUR 5");
        QTest::newRow("controls and marks") << "PC437" << QString("a\x1b" "b\tc\u0301\u200e") << "ab c" << QByteArray("ab c");
        QTest::newRow("emoji") << "PC437" << QString::fromUtf8("x\xF0\x9F\x98\x80y") << "x?y" << QByteArray("x?y");
    }
    void codePageText() {
        QFETCH(QString, page);
        QFETCH(QString, text);
        QFETCH(QString, printable);
        QFETCH(QByteArray, bytes);
        const auto codePage = EscPos::codePageNamed(page);
        QVERIFY(codePage);
        const EscPos::TextEncoder encoder(*codePage);
        QCOMPARE(encoder.printable(text), printable);
        QCOMPARE(encoder.encode(encoder.printable(text)), bytes);
    }

    // The [printer] section of the settings file.
    void settingsFile_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<int>("problems");
        QTest::newRow("none") << "" << 0 << ":9100" << 48 << "auto" << 0;
        QTest::newRow("network") << "kind=network\nhost=10.0.0.5\npaper_mm=58\ncode_page=PC852" << 1 << "10.0.0.5:9100" << 32
                                 << "PC852" << 0;
        QTest::newRow("network, own port") << "kind=network\nhost=printer.local\nport=9101" << 1 << "printer.local:9101" << 48
                                           << "auto" << 0;
        QTest::newRow("device") << "kind=device\ndevice=/dev/usb/lp0\ncode_page=raster" << 2 << "/dev/usb/lp0" << 48 << "raster" << 0;
        QTest::newRow("bad values keep defaults") << "kind=network\nhost=10.0.0.5\nport=ninety\npaper_mm=76\ndrawer_pin=3"
                                                  << 1 << "10.0.0.5:9100" << 48 << "auto" << 3;
        QTest::newRow("network without host") << "kind=network" << 0 << ":9100" << 48 << "auto" << 1;
        QTest::newRow("unknown kind") << "kind=bluetooth" << 0 << ":9100" << 48 << "auto" << 1;
    }
    void settingsFile() {
        QFETCH(QString, section);
        QFETCH(int, kind);
        QFETCH(QString, where);
        QFETCH(int, columns);
        QFETCH(QString, codePage);
        QFETCH(int, problems);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(("[server]\nbase_url=" + TestEnv::backend().baseUrl() + "\nclient_secret=x\n[printer]\n" + section + "\n").toUtf8());
        file.close();
        Config::load(file.fileName());
        const ReceiptPrinterSettings s = Config::receiptPrinter;
        QStringList found;
        QMap<QString, QString> values;
        for (const QString &line : section.split('\n', Qt::SkipEmptyParts)) values.insert(line.section('=', 0, 0), line.section('=', 1));
        ReceiptPrinterSettings::fromValues(values, &found);
        TestEnv::reset();
        QCOMPARE(int(s.kind), kind);
        QCOMPARE(s.kind == ReceiptPrinterSettings::Kind::Device ? s.device : s.host + ":" + QString::number(s.port), where);
        QCOMPARE(s.columns(), columns);
        QCOMPARE(s.codePage, codePage);
        QCOMPARE(found.size(), problems);
        QCOMPARE(s.drawerPin, 0);
    }
};

TILLVORO_TEST(EscPosTest, "escpos")
#include "tst_escpos.moc"
