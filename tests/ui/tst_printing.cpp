// Receipts to PDF and to the print dialog, and the barcode entry.
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "platform_doubles.h"
#include "locale/my_localizations.h"
#include "platform/documents.h"
#include "platform/print_service.h"
#include "ui/platform/barcode_decoder.h"
#include "ui/platform/barcode_scan_dialog.h"
#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {
const QString kReceipt = QStringLiteral(
    "<html><body><h1 style=\"font-size:20pt\">Tillvoro Store</h1>"
    "<p style=\"font-size:20pt\">Total 42.00</p></body></html>");

// Runs an external tool and returns its standard output, or an empty string if it has not finished
// within 30 seconds; an empty result then fails the caller's later checks instead of hanging the
// test.
QString run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Returns the first visible scan dialog among the top-level widgets, or null while none is shown
// yet, so callers poll it with QTRY_VERIFY until the asynchronous scan has opened its dialog.
BarcodeScanDialog *openDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<BarcodeScanDialog *>(w); d && d->isVisible()) return d;
    return nullptr;
}
}  // namespace

class PrintingTest : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordingPrintService> printer_;

private slots:
    // Each test starts with a recording print service installed, so the jobs it lists come from
    // that test alone.
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody));
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    // Both platform singletons are reset so that no service or scanner installed by one test is
    // seen by the next.
    void cleanup() {
        PrintService::setInstance(nullptr);
        BarcodeScanner::setInstance(nullptr);
        ScreenFixture::finish();
    }

    // An A4 page, margins 0, text laid out at the writer's resolution.
    void pdfIsA4WithReadableText() {
        const QPageLayout a4 = PdfExport::a4Layout();
        // 21 by 29.7 cm, that is 595.28 by 841.89 points
        QCOMPARE(a4.fullRect(QPageLayout::Millimeter).size(), QSizeF(210, 297));
        QCOMPARE(a4.pageSize().id(), QPageSize::A4);
        QCOMPARE(a4.margins(), QMarginsF(0, 0, 0, 0));
        // The layout checks above run everywhere; only the checks on the written file need
        // poppler's tools, so the test is skipped from here on without them.
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty()) QSKIP("poppler-utils not installed");
        const auto path = PdfExport::writeInvoicePdf(kReceipt, "7_20241215930");
        QVERIFY(path);
        const QString info = run("pdfinfo", {*path});
        // the writer states the page in whole points: 595 x 842 is A4 (595.28 x 841.89)
        QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")), qPrintable(info));
        QVERIFY(info.contains(QRegularExpression("Pages:\\s+1\\b")));
        const QString text = run("pdftotext", {*path, "-"});
        QVERIFY2(text.contains("Tillvoro Store") && text.contains("Total 42.00"), qPrintable(text));
        // a 20 pt line is about 20 pt high, not a third of it
        const QString boxes = run("pdftotext", {"-bbox", *path, "-"});
        // Captures the top and bottom of the word "Total" from the bounding-box output; for a 20
        // pt line, yMax minus yMin should be about 20, so anything outside 15 to 35 fails.
        const auto m = QRegularExpression("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">Total<").match(boxes);
        QVERIFY2(m.hasMatch(), qPrintable(boxes));
        const double height = m.captured(2).toDouble() - m.captured(1).toDouble();
        QVERIFY2(height > 15 && height < 35, qPrintable(QString::number(height)));
    }

    // "invoice_no_<number>.pdf", each export in a folder of its own.
    void pdfNamesNeverCollide() {
        const auto a = PdfExport::writeInvoicePdf(kReceipt, "7_20241215930");
        const auto b = PdfExport::writeInvoicePdf(kReceipt, "7_20241215930");
        // Characters such as '/' and ':' in the number become underscores, as the expected name
        // "invoice_no_INV_2024_1.pdf" shows.
        const auto c = PdfExport::writeInvoicePdf(kReceipt, "INV/2024:1");
        QVERIFY(a && b && c);
        QCOMPARE(QFileInfo(*a).fileName(), QString("invoice_no_7_20241215930.pdf"));
        QCOMPARE(QFileInfo(*b).fileName(), QString("invoice_no_7_20241215930.pdf"));
        QCOMPARE(QFileInfo(*c).fileName(), QString("invoice_no_INV_2024_1.pdf"));
        // Two exports of the same number get the same file name, so only their separate folders
        // keep the second from overwriting the first.
        QVERIFY(QFileInfo(*a).absolutePath() != QFileInfo(*b).absolutePath());
        QVERIFY(QFileInfo(*a).absolutePath().startsWith(QDir(Documents::temporaryPath()).absolutePath()));
        QVERIFY(QFile(*a).size() > 500 && QFile(*b).exists());
    }

    void savePdfHandsTheFileToShare() {
        QVERIFY(QCoro::waitFor(Printing::savePdf(kReceipt, "7_2024")));
        QCOMPARE(printer_->jobs.size(), 1);
        const auto &job = printer_->jobs.first();
        QCOMPARE(job.kind, QString("share"));
        QCOMPARE(QFileInfo(job.filePath).fileName(), QString("invoice_no_7_2024.pdf"));
        // The recorded job carries the file's bytes, and every PDF starts with "%PDF".
        QVERIFY(job.pdf.startsWith("%PDF"));
        printer_->answer = false;  // the user closed the share dialog
        // With the share refused, savePdf yields false, yet the job is still recorded, hence the
        // count of two.
        QVERIFY(!QCoro::waitFor(Printing::savePdf(kReceipt, "7_2024")));
        QCOMPARE(printer_->jobs.size(), 2);
    }

    void printDocumentOpensTheDialog() {
        QVERIFY(QCoro::waitFor(Printing::printDocument(kReceipt)));
        QCOMPARE(printer_->jobs.size(), 1);
        QCOMPARE(printer_->jobs.first().kind, QString("print"));
        QCOMPARE(printer_->jobs.first().html, kReceipt);
        // With no service installed, printDocument must log the warning and yield false;
        // ignoreMessage makes that warning expected rather than a failure.
        PrintService::setInstance(nullptr);  // none installed: nothing printed, no crash
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no print service installed"));
        QVERIFY(!QCoro::waitFor(Printing::printDocument(kReceipt)));
    }

    // What a keyboard-wedge scanner types, up to its Enter; trailing blanks dropped.
    void keyboardWedgeScan() {
        BarcodeScanner::setInstance(std::make_shared<DialogBarcodeScanner>());
        QCoro::Task<QString> scan = BarcodeScanner::barcodeScan();
        BarcodeScanDialog *dialog = nullptr;
        // The dialog opens only once the scan task has run, so the pointer is polled until it
        // appears.
        QTRY_VERIFY((dialog = openDialog()));
        QVERIFY(dialog->input()->hasFocus() || dialog->input() == dialog->focusWidget());
        QTest::keyClicks(dialog->input(), "  4006381333931  ");
        QTest::keyClick(dialog->input(), Qt::Key_Return);
        // Only the trailing blanks are dropped; the two leading spaces stay in the result.
        QCOMPARE(QCoro::waitFor(std::move(scan)), QString("  4006381333931"));
    }

    void cancelledScan() {
        BarcodeScanner::setInstance(std::make_shared<DialogBarcodeScanner>());
        QCoro::Task<QString> scan = BarcodeScanner::barcodeScan();
        BarcodeScanDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()));
        // Return on an empty field does not accept, so the dialog is still visible afterwards.
        QTest::keyClick(dialog->input(), Qt::Key_Return);  // nothing typed yet: stays open
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Escape closes the dialog, and a cancelled scan yields an empty string.
        QCOMPARE(QCoro::waitFor(std::move(scan)), QString());
    }

    // A picture of a barcode is decoded (ZXing).
    void pictureScan_data() {
        QTest::addColumn<bool>("qr");
        QTest::newRow("Code 128") << false;
        QTest::newRow("QR code") << true;
    }
    void pictureScan() {
        QFETCH(bool, qr);
        const QString path = TestEnv::dir() + (qr ? "/qr.png" : "/code128.png");
        // Each row encodes the same text, as a 240 by 240 QR code or a 400 by 120 Code 128, and
        // then decodes it back from the saved file.
        QVERIFY(BarcodeDecoder::encode("TILL-0042", qr ? QSize(240, 240) : QSize(400, 120), qr).save(path));
        QCOMPARE(BarcodeDecoder::decodeFile(path), std::optional<QString>("TILL-0042"));
        BarcodeScanDialog dialog;
        // A picture the dialog can decode accepts it and sets its text; the blank white image
        // below decodes to nothing, so that dialog reports failure and is rejected.
        QVERIFY(dialog.takeImage(path));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.scannedText(), QString("TILL-0042"));
        QImage blank(200, 100, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(blank.save(TestEnv::dir() + "/blank.png"));
        BarcodeScanDialog other;
        QVERIFY(!other.takeImage(TestEnv::dir() + "/blank.png"));
        QCOMPARE(other.result(), int(QDialog::Rejected));
    }
};

TILLVORO_TEST(PrintingTest, "printing")
#include "tst_printing.moc"
