// Receipts as PDF files, read back with poppler: the local receipt and the
// back end's page, in a left-to-right and a right-to-left language. Run with
//   TILLVORO_SCREENSHOT_DIR=<folder> ./build/tests/ui_tests receipt_pdf
// to keep the pages as PNG pictures for people to look at.
#include "../core/receipt_test_data.h"
#include "helpers/receipt_printer.h"
#include "helpers/invoice.h"
#include "locale/my_localizations.h"
#include "platform/html_print_layout.h"
#include "platform_doubles.h"
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

using namespace receipttest;

namespace {
QString runReceiptPdf(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
};

// The words of the first page with their boxes (points, from the top left).
QList<Word> words(const QString &pdf) {
    static const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    QList<Word> out;
    const QString boxes = runReceiptPdf("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
        out << Word{text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                    m.captured(4).toDouble()};
    }
    return out;
}

// The first page as a picture; kept when TILLVORO_SCREENSHOT_DIR names a folder.
QImage picture(const QString &pdf, const QString &name) {
    const QString stem = TestEnv::dir() + "/" + name;
    runReceiptPdf("pdftoppm", {"-png", "-r", "110", "-f", "1", "-l", "1", "-singlefile", pdf, stem});
    const QImage image(stem + ".png");
    const QString keep = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
    if (!keep.isEmpty() && !image.isNull()) {
        QDir().mkpath(keep);
        QFile::remove(keep + "/" + name + ".png");
        QFile::copy(stem + ".png", keep + "/" + name + ".png");
    }
    return image;
}

// The first of the patterns (each matched against a line) that the text
// lacks or holds out of order, with the text; empty when all are there in order.
QString linesInOrder(const QString &text, const QStringList &patterns) {
    qsizetype at = 0;
    for (const QString &line : patterns) {
        const auto m = QRegularExpression(line, QRegularExpression::MultilineOption).match(text, at);
        if (!m.hasMatch()) return "missing or out of order: " + line + "\n" + text;
        at = m.capturedEnd();
    }
    return {};
}

// A counter sale: coffee, tea with 7 % line tax, bread with 10 % off, an
// order discount of 2, 5 % order tax, paid 50 in cash with that back.
qint64 shopSale(const QString &change = "2.85") {
    saletest::addVariation(1, 1001, "Arabica Coffee Beans", 1, 18.5, 18.5, "AB%1");
    saletest::addVariation(3, 1003, "Breakfast Tea", 1, 3.2, 3.2, "AB1");
    saletest::addVariation(4, 1004, "Baker's \"Best\" Loaf - Small", 1, 2.4, 2.4, "BAKE-S");
    Sale s;
    s.contactId = 9;
    s.discount = 2.0;
    s.taxId = 3;
    s.lines = {Line{2, 18.5, 0.0, "fixed", nullptr, 1001, {}}, Line{1, 3.2, 0.0, "fixed", 2, 1003, {}},
               Line{3, 2.4, 10.0, "percentage", nullptr, 1004, {}}};
    s.payments = paymentsOf("cash 50; cash " + change + " return");
    return storeSale(s);
}
}  // namespace

class ReceiptPdfTest : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingPrintService> printer_;

    // The text of a PDF as pdftotext lays it out; empty without a PDF.
    static QString layoutText(const QString &pdf) {
        return pdf.isEmpty() ? QString() : runReceiptPdf("pdftotext", {"-layout", pdf, "-"});
    }

    // The page printed on paper of that size (as the print dialog's printer
    // lays it out), read back by pdftotext -layout.
    static QString printedText(const QString &html, const QSizeF &paperMm, double marginMm) {
        const QString path = TestEnv::dir() + "/printed.pdf";
        {
            QPdfWriter writer(path);
            writer.setPageLayout(QPageLayout(QPageSize(paperMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                             QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter));
            writer.setResolution(300);
            if (!HtmlPrintLayout::render(html, writer)) return {};
        }
        return layoutText(path);
    }

    QString sharedPdf(qint64 sellId, const QString &name) {
        const ReceiptOutcome outcome = QCoro::waitFor(ReceiptPrinter::printSale(sellId, 3, ReceiptAction::SharePdf));
        if (!outcome.ok() || printer_->jobs.size() != 1) return {};
        const auto &job = printer_->jobs.first();
        if (QFileInfo(job.filePath).fileName() != "invoice_no_1_2026341005.pdf" || !job.pdf.startsWith("%PDF")) return {};
        QDir(QFileInfo(job.filePath).absolutePath()).removeRecursively();  // the export's own folder
        const QString path = TestEnv::dir() + "/" + name + ".pdf";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(job.pdf) != job.pdf.size()) return {};
        return path;
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
            QSKIP("poppler-utils not installed");
    }
    void init() {
        QVERIFY(ScreenFixture::start());
        QVERIFY(storeSettings());
        QVERIFY(storeCustomer(9, "<b>Ann & \"Bob\"</b>"));
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    void cleanup() {
        Money::setPrecision(2);
        PrintService::setInstance(nullptr);
        ScreenFixture::finish();
    }

    // The local receipt on A4 reads like a shop's: the store on top, the
    // lines in columns, every label on one line with its amount.
    void localReceipt() {
        const qint64 id = shopSale();
        QVERIFY(id);
        const QString pdf = sharedPdf(id, "receipt-local-en");
        QVERIFY(!pdf.isEmpty());
        const QString info = runReceiptPdf("pdfinfo", {pdf});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\b")), qPrintable(info));
        const QString text = runReceiptPdf("pdftotext", {"-layout", pdf, "-"});
        const QStringList expected = {
            "^\\s+TILLVORO CORNER STORE$",
            "Next to the station, Berlin, Berlin, 10115, Germany, \\+49 30 1234567,",
            "^\\s+VAT : DE123456789$",
            "^\\s*Invoice no\\. 1_2026341005$",
            "^\\s*Date 2026-03-04 10:05:00$",
            "^\\s*<b>Ann & \"Bob\"</b>$",  // the customer's name as text
            "^\\s*Torstrasse 1, Berlin, Berlin, Germany$",
            "Products\\s+Quantity\\s+Unit price\\s+Subtotal",
            "Arabica Coffee Beans, AB%1\\s+2\\.00\\s+18\\.50\\s+37\\.00",
            "Breakfast Tea, AB1\\s+1\\.00\\s+3\\.424\\s+3\\.42",  // the unit with its tax as it is, 3.424
            "Baker's \"Best\" Loaf - Small, BAKE-S\\s+3\\.00\\s+2\\.16\\s+6\\.48",
            "^\\s*Subtotal:\\s{10,}€ 46\\.90$",
            "^\\s*Discount \\(€ 2\\.0\\) :\\s{10,}\\(-\\) € 2\\.00$",
            "^\\s*Discount :\\s{10,}\\(incl\\.\\) € 0\\.72$",
            "^\\s*Tax \\(Service 5%\\):\\s{10,}\\(\\+\\) € 2\\.25$",
            "^\\s*Tax :\\s{10,}\\(incl\\.\\) € 0\\.22$",
            "^\\s*Total:\\s{10,}€ 47\\.15$",
            "^\\s*cash \\(\\+\\) \\(04/03/2026\\)\\s{10,}€ 50\\.00$",
            "^\\s*cash \\(-\\) \\(04/03/2026\\)\\s{10,}€ 2\\.85$",
            "^\\s*Total Paid\\s{10,}€ 47\\.15$",
        };
        QVERIFY2(linesInOrder(text, expected).isEmpty(), qPrintable(linesInOrder(text, expected)));
        QVERIFY(!text.contains("&nbsp") && !text.contains("Due"));

        // 12 px type (9 pt), the store's name larger; labels left, amounts right.
        const QList<Word> all = words(pdf);
        auto find = [&](const QString &t) {
            for (const Word &w : all)
                if (w.text == t) return w;
            return Word{};
        };
        const Word label = find("Subtotal:"), amount = find("46.90"), store = find("TILLVORO");
        QVERIFY(label.yMax - label.yMin > 6 && label.yMax - label.yMin < 14);
        QVERIFY(store.yMax - store.yMin > label.yMax - label.yMin);
        QVERIFY2(label.xMin < 60 && amount.xMax > 500, qPrintable(QString("%1 %2").arg(label.xMin).arg(amount.xMax)));

        const QImage image = picture(pdf, "receipt-local-en");
        QVERIFY(qAbs(image.width() - 909) <= 1 && qAbs(image.height() - 1286) <= 1);  // A4 at 110 dpi
    }

    // A currency of three decimals: every figure of the same sale at three
    // places, the tea's 3.424 and the order tax's 2.245 included.
    void localReceiptAtPrecisionThree() {
        Money::setPrecision(3);
        const qint64 id = shopSale("2.851");
        QVERIFY(id);
        const QString pdf = sharedPdf(id, "receipt-local-en-precision3");
        const QString text = layoutText(pdf);
        QVERIFY(!text.isEmpty());
        const QStringList expected = {
            "Arabica Coffee Beans, AB%1\\s+2\\.00\\s+18\\.500\\s+37\\.000",
            "Breakfast Tea, AB1\\s+1\\.00\\s+3\\.424\\s+3\\.424",
            "Baker's \"Best\" Loaf - Small, BAKE-S\\s+3\\.00\\s+2\\.160\\s+6\\.480",
            "^\\s*Subtotal:\\s{10,}€ 46\\.904$",
            "^\\s*Discount \\(€ 2\\.0\\) :\\s{10,}\\(-\\) € 2\\.000$",
            "^\\s*Discount :\\s{10,}\\(incl\\.\\) € 0\\.720$",
            "^\\s*Tax \\(Service 5%\\):\\s{10,}\\(\\+\\) € 2\\.245$",
            "^\\s*Tax :\\s{10,}\\(incl\\.\\) € 0\\.224$",
            "^\\s*Total:\\s{10,}€ 47\\.149$",
            "^\\s*cash \\(\\+\\) \\(04/03/2026\\)\\s{10,}€ 50\\.000$",
            "^\\s*cash \\(-\\) \\(04/03/2026\\)\\s{10,}€ 2\\.851$",
            "^\\s*Total Paid\\s{10,}€ 47\\.149$",
        };
        QVERIFY2(linesInOrder(text, expected).isEmpty(), qPrintable(linesInOrder(text, expected)));
        QVERIFY(!text.contains("Due"));
        QVERIFY(!picture(pdf, "receipt-local-en-precision3").isNull());
    }

    // Large figures at precision 0 and a unit price of four decimals: the
    // columns stay apart (cells padded), the unit price keeps its decimals,
    // the rows add up to the total.
    void columnsApartAtPrecisionZero() {
        Money::setPrecision(0);
        saletest::addVariation(1, 1001, "Espresso machine", 1, 36530, 36530, "EM1");
        saletest::addVariation(3, 1003, "Filter papers", 1, 8.6957, 8.6957, "FP1");
        Sale s;
        s.contactId = 9;
        s.discount = 0.0;
        s.lines = {Line{1, 36530, 0.0, "fixed", nullptr, 1001, {}}, Line{1000, 8.6957, 0.0, "fixed", nullptr, 1003, {}}};
        s.payments = paymentsOf("card 45226");
        const qint64 id = storeSale(s);
        QVERIFY(id);
        const QString pdf = sharedPdf(id, "receipt-local-en-precision0");
        const QString text = layoutText(pdf);
        QVERIFY(!text.isEmpty());
        const QStringList expected = {
            "Products\\s{2,}Quantity\\s{2,}Unit price\\s{2,}Subtotal",
            "Espresso machine, EM1\\s{2,}1\\.00\\s{2,}36,530\\s{2,}36,530$",
            "Filter papers, FP1\\s{2,}1,000\\.00\\s{2,}8\\.6957\\s{2,}8,696$",
            "^\\s*Subtotal:\\s{10,}€ 45,226$",
            "^\\s*Tax \\(Service 5%\\):\\s{10,}\\(\\+\\) € 2,261$",
            "^\\s*Total:\\s{10,}€ 47,487$",
        };
        QVERIFY2(linesInOrder(text, expected).isEmpty(), qPrintable(linesInOrder(text, expected)));
    }

    // Through the print dialog, on a sheet and on a receipt roll, in German
    // at three decimals: the quantity, the price and the amount of a line
    // stand apart on one line, each figure whole, and each label apart from
    // its amount.
    void columnsApartInGerman_data() {
        QTest::addColumn<QSizeF>("paperMm");
        QTest::addColumn<double>("marginMm");
        QTest::newRow("A4") << QSizeF(210, 297) << 10.0;
        QTest::newRow("80 mm roll") << QSizeF(80, 400) << 4.0;
        QTest::newRow("58 mm roll") << QSizeF(58, 400) << 2.0;
    }
    void columnsApartInGerman() {
        QFETCH(QSizeF, paperMm);
        QFETCH(double, marginMm);
        Money::setPrecision(3);
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("de"));
        saletest::addVariation(1, 1001, "Espressomaschine", 1, 36.53, 36.53, "EM1");
        saletest::addVariation(3, 1003, "Filterpapier", 1, 8.6957, 8.6957, "FP1");
        Sale s;
        s.contactId = 9;
        s.lines = {Line{1, 36.53, 0.0, "fixed", nullptr, 1001, {}}, Line{1000, 8.6957, 0.0, "fixed", nullptr, 1003, {}},
                   Line{1, 36530, 0.0, "fixed", nullptr, 1001, {}}};
        s.payments = paymentsOf("cash 45262.230");
        const qint64 id = storeSale(s);
        QVERIFY(id);
        const auto html = InvoiceFormatter().generateInvoice(id, nullptr);
        QVERIFY(html);
        const QString text = printedText(*html, paperMm, marginMm);
        const QStringList expected = {
            "\\b1\\.00\\s{2,}36\\.530\\s{2,}36\\.530$",
            "\\b1,000\\.00\\s{2,}8\\.6957\\s{2,}8,695\\.700$",
            "\\b1\\.00\\s{2,}36,530\\.000\\s{2,}36,530\\.000$",
            "^\\s*Zwischensumme:\\s{2,}€ 45,262\\.230$",
            "^\\s*Gesamt:\\s{2,}€ 45,262\\.230$",
            "^\\s*Gesamt Bezahlt\\s{2,}€ 45,262\\.230$",
        };
        QVERIFY2(linesInOrder(text, expected).isEmpty(), qPrintable(linesInOrder(text, expected)));
    }

    // A page laid out with flex rows of inline parts and tables without
    // padding (as a back end's receipt page may be): each part stands apart,
    // and the parts of a flex column stand one under the other.
    void pageColumnsApart() {
        const QString html = QString::fromUtf8(
            "<html><head><style>.row { display: flex; justify-content: space-between; } td { padding: 0; }</style></head>"
            "<body><div class=\"row\"><span>Espressomaschine</span></div>"
            "<div class=\"row\"><span>1,0</span><span>36,530 Kč</span><span>36,530 Kč</span></div>"
            "<div style=\"display: flex\"><strong>Zaplaceno</strong><span>36,530 Kč</span></div>"
            "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td>2,0</td><td align=\"right\">1,500 Kč</td>"
            "<td align=\"right\">3,000 Kč</td></tr></table>"
            "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td>Celkem</td><td>3,000 Kč</td></tr></table>"
            "<div style=\"display: flex; flex-direction: column\"><span>Děkujeme</span><span>Na shledanou</span></div>"
            "</body></html>");
        const QString text = printedText(html, QSizeF(80, 200), 4.0);
        const QStringList expected = {
            "^\\s*Espressomaschine$",
            "\\b1,0\\s+36,530 Kč\\s+36,530 Kč$",
            "^\\s*Zaplaceno\\s+36,530 Kč$",
            "\\b2,0\\s+1,500 Kč\\s+3,000 Kč$",
            "^\\s*Celkem\\s+3,000 Kč$",
            "^\\s*Děkujeme$",  // a flex column: one line each
            "^\\s*Na shledanou$",
        };
        QVERIFY2(linesInOrder(text, expected).isEmpty(), qPrintable(linesInOrder(text, expected)));
    }

    // Arabic: labels start at the right edge, amounts end at the left.
    void rightToLeftReceipt() {
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("ar"));
        const qint64 id = shopSale();
        const QString pdf = sharedPdf(id, "receipt-local-ar");
        QVERIFY(!pdf.isEmpty());
        QVERIFY(!picture(pdf, "receipt-local-ar").isNull());
        const QList<Word> all = words(pdf);
        std::optional<Word> amount;
        for (const Word &w : all)
            if (!amount && w.text == "47.15") amount = w;  // the total row
        QVERIFY(amount);
        // poppler gives Arabic glyph by glyph: the label starts at its leftmost glyph
        static const QRegularExpression arabic("[\\x{0600}-\\x{06FF}]");
        double labelStart = 1e9;
        for (const Word &w : all)
            if (qAbs(w.yMin - amount->yMin) < 3 && w.text.contains(arabic)) labelStart = qMin(labelStart, w.xMin);
        QVERIFY2(amount->xMax < 120 && labelStart > 450 && labelStart < 595,
                 qPrintable(QString("amount ends at %1, label starts at %2").arg(amount->xMax).arg(labelStart)));
    }

    // The back end's page, decoded and laid out the same way.
    void serverReceipt() {
        const qint64 id = shopSale();
        const SellUploadReport report = QCoro::waitFor(Sell().createApiSell(id));
        QVERIFY(report.ok());
        const QString pdf = sharedPdf(id, "receipt-server");
        QVERIFY(!pdf.isEmpty());
        QVERIFY(!picture(pdf, "receipt-server").isNull());
        const QString text = runReceiptPdf("pdftotext", {"-layout", pdf, "-"});
        QVERIFY2(text.contains("Vielen Dank für Ihren Einkauf! Schönen Tag noch."), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression("Arabica Coffee Beans\\s+2\\.00\\s+€ 18\\.50\\s+€ 37\\.00")));
        QVERIFY(text.contains(QRegularExpression("Invoice number\\s+1_2026341005")));
        QVERIFY(text.contains(QRegularExpression("Grand total\\s+€ 47\\.40")));
    }

    // A page lays itself out from what it holds: pictures, backgrounds and
    // style sheets it names on this machine are not read (each names a
    // FIFO, which would hold the window for good once opened, or a picture
    // file), and the text around them is printed.
    void localResourcesNotRead() {
        const QString fifo = TestEnv::dir() + "/resource-fifo";
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString picture = TestEnv::dir() + "/picture.png";
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        const QString html = QString("<html><head><link rel=\"stylesheet\" href=\"file://%1\"></head><body>"
                                     "<p>Before <img src=\"file://%1\"> <img src=\"%1\"> <img src=\"file://%2\"></p>"
                                     "<div style=\"background-image: url(file://%1)\">Styled</div>"
                                     "<table background=\"%1\"><tr><td background=\"file://%1\">Cell</td></tr></table>"
                                     "<p style=\"background: url(%2)\">After</p></body></html>")
                                 .arg(fifo, picture);
        const QString path = TestEnv::dir() + "/resources.pdf";
        {
            QPdfWriter writer(path);
            writer.setPageLayout(PdfExport::a4Layout());
            QVERIFY(HtmlPrintLayout::render(html, writer));
        }
        const QString text = runReceiptPdf("pdftotext", {"-layout", path, "-"});
        for (const char *word : {"Before", "Styled", "Cell", "After"}) QVERIFY2(text.contains(word), qPrintable(text));
        QVERIFY(!runReceiptPdf("pdfimages", {"-list", path}).contains("image"));  // the picture file stayed out
    }

    // Markup beyond what a receipt needs, which the layout would take
    // minutes or hours over, is refused at once; a long real receipt is not.
    void heavyMarkupRefused_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("why");
        QString nested;
        for (int i = 0; i < 2000; ++i) nested += "<table><tr><td>";
        QTest::newRow("2,000 nested tables") << nested + "x" << "the page nests tables more than 6 deep";
        QString seven;
        for (int i = 0; i < 7; ++i) seven += "<TABLE><tr><td>";
        QTest::newRow("7 nested tables") << seven + "x" << "the page nests tables more than 6 deep";
        QTest::newRow("a 5 MB word") << QString(5 << 20, 'w') << "the page is larger than 1048576 characters";
        QTest::newRow("a 5,001 character word") << "<p>" + QString(5001, 'w') + "</p>"
                                                << "the page has a word of more than 5000 characters";
        QString flex;
        for (int i = 0; i < 2001; ++i) flex += "<div class=\"flex-box\"><p>Item</p><p>1.00</p></div>";
        QTest::newRow("2,001 flex rows") << flex << "the page has more than 2000 tables";
        QString many;
        for (int i = 0; i < 10; ++i) many += flex;
        QTest::newRow("20,010 flex rows") << many << "the page is larger than 1048576 characters";
    }
    void heavyMarkupRefused() {
        QFETCH(QString, html);
        QFETCH(QString, why);
        QCOMPARE(HtmlPrintLayout::refusal(HtmlPrintLayout::adapt(html).html), why);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QPdfWriter writer(&buffer);
        QVERIFY(!HtmlPrintLayout::render(html, writer));
        QVERIFY(PdfExport::htmlToPdf(html).isEmpty());
    }

    // A long receipt runs over pages; the print dialog's page range is kept.
    void longReceiptRunsOverPages() {
        Sale s;
        for (int i = 0; i < 90; ++i) s.lines << Line{1, 1.0 + i, 0.0, "fixed", nullptr, 0, QString("Article %1").arg(i)};
        const QString html = *InvoiceFormatter().generateInvoice(storeSale(s), nullptr);
        auto pages = [&](const QPageRanges &range) {
            const QString path = TestEnv::dir() + "/long.pdf";
            {
                QPdfWriter writer(path);
                writer.setPageLayout(PdfExport::a4Layout());
                writer.setResolution(300);
                writer.setPageRanges(range);
                if (!HtmlPrintLayout::render(html, writer)) return QString("not rendered");
            }
            return runReceiptPdf("pdfinfo", {path}).section("Pages:", 1).section('\n', 0, 0).trimmed() + " " +
                   QString::number(runReceiptPdf("pdftotext", {"-layout", path, "-"}).count("Article"));
        };
        const QString all = pages({});
        QVERIFY2(all.section(' ', 0, 0).toInt() >= 2 && all.section(' ', 1) == "90", qPrintable(all));
        QPageRanges second;
        second.addPage(2);
        const QString one = pages(second);
        QVERIFY2(one.startsWith("1 ") && one.section(' ', 1).toInt() > 10 && one.section(' ', 1).toInt() < 80,
                 qPrintable(one));
    }

    // A receipt page nested as no receipt is (any element, not only
    // tables): laid out beside the window, whose event loop keeps turning
    // while the page is made, with what lies deeper than the layout's bound
    // flattened, so its text is still printed.
    void deepPagesLaidOutAside_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::addColumn<int>("times");
        QTest::newRow("10,000 nested <b><i>") << "<b><i>" << "</i></b>" << 10000;
        QTest::newRow("50,000 nested <b><i>") << "<b><i>" << "</i></b>" << 50000;
        QTest::newRow("20,000 nested <div>") << "<div>" << "</div>" << 20000;
        QTest::newRow("20,000 flex boxes") << "<div class=\"flex-box\">" << "</div>" << 20000;
        QTest::newRow("20,000 unclosed <p> in flex boxes") << "<div class=\"flex-box\"><p>Line " << QString() << 20000;
    }
    void deepPagesLaidOutAside() {
        QFETCH(QString, open);
        QFETCH(QString, close);
        QFETCH(int, times);
        const QString html = "<html><head><title>Receipt-R1</title></head><body>" + open.repeated(times) +
                             "Total 36.53" + close.repeated(times) + "</body></html>";
        QVERIFY(HtmlPrintLayout::nestingDepth(html) > HtmlPrintLayout::kMaxDepth);
        int flattened = 0;
        const QString bounded = HtmlPrintLayout::boundNesting(html, HtmlPrintLayout::kMaxDepth, &flattened);
        QVERIFY(flattened > 0);
        QVERIFY(HtmlPrintLayout::nestingDepth(bounded) <= HtmlPrintLayout::kMaxDepth);
        QCOMPARE(HtmlPrintLayout::refusal(HtmlPrintLayout::adapt(bounded).html), QString());

        // Shared as a PDF, as the checkout and the sales list share a receipt.
        class Share : public RecordingPrintService {
        public:
            const int *ticks = nullptr;
            int ticksAtShare = -1;
            QCoro::Task<bool> sharePdf(const QString &filePath) override {
                ticksAtShare = *ticks;
                return RecordingPrintService::sharePdf(filePath);
            }
        };
        int ticks = 0;
        auto share = std::make_shared<Share>();
        share->ticks = &ticks;
        PrintService::setInstance(share);
        QTimer turning;
        turning.setInterval(0);
        connect(&turning, &QTimer::timeout, this, [&ticks] { ++ticks; });
        turning.start();
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<bool> shared = Printing::savePdf(html, "R1");
        QVERIFY(!shared.isReady());  // the page is being made beside the window
        QVERIFY(QCoro::waitFor(std::move(shared)));
        qInfo().noquote() << QTest::currentDataTag() << "shared after" << clock.elapsed() << "ms";
        turning.stop();
        PrintService::setInstance(nullptr);
        QCOMPARE(share->jobs.size(), qsizetype(1));
        QVERIFY2(share->ticksAtShare > 0, "the window's event loop did not turn while the page was made");
        const QString path = TestEnv::dir() + "/deep.pdf";
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write(share->jobs[0].pdf);
        pdf.close();
        const QString text = runReceiptPdf("pdftotext", {path, "-"});
        QVERIFY2(text.contains("Total 36.53"), qPrintable(text.left(400)));
    }
};

TILLVORO_TEST(ReceiptPdfTest, "receipt_pdf")
#include "tst_receipt_pdf.moc"
