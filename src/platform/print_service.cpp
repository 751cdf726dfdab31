/*
 * Holds the installed PrintService in a static shared pointer, with a fallback that logs and
 * answers false while none is installed. It also lays HTML out as PDF in memory through QPdfWriter
 * and HtmlPrintLayout, and writes invoice PDFs into a temporary folder of their own for each
 * export. savePdf runs that write through HtmlPrintLayout::runAside, hands the file to the
 * service's share dialog, then removes the folder.
 */
#include "platform/print_service.h"
#include "platform/documents.h"
#include "platform/html_print_layout.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <memory>

Q_LOGGING_CATEGORY(lcPrint, "tillvoro.print")

namespace {
class UnavailablePrintService : public PrintService {
public:
    QCoro::Task<bool> printHtml(const QString &, const QString &) override {
        qCWarning(lcPrint) << "no print service installed";
        co_return false;
    }
    QCoro::Task<bool> sharePdf(const QString &) override {
        qCWarning(lcPrint) << "no share service installed";
        co_return false;
    }
};

// Empty until setInstance; setInstance(nullptr) returns instance() to the unavailable fallback.
std::shared_ptr<PrintService> &installedPrintService() {
    static std::shared_ptr<PrintService> s;
    return s;
}
}  // namespace

PrintService &PrintService::instance() {
    static UnavailablePrintService unavailable;
    if (installedPrintService()) return *installedPrintService();
    return unavailable;
}

void PrintService::setInstance(std::shared_ptr<PrintService> service) { installedPrintService() = std::move(service); }
bool PrintService::hasInstance() { return bool(installedPrintService()); }

QPageLayout PdfExport::a4Layout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// A failed layout clears the bytes, so callers take an empty array as failure.
QByteArray PdfExport::htmlToPdf(const QString &html, const QPageLayout &layout, const QString &title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(layout);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Tillvoro Desk"));
        if (!title.isEmpty()) writer.setTitle(title);
        if (!HtmlPrintLayout::render(html, writer)) bytes.clear();
    }
    buffer.close();
    return bytes;
}

// Example: "A/7:1." becomes "A_7_1." after the replacement; the trailing dot is chopped, giving
// "invoice_no_A_7_1.pdf". An empty number gives "invoice_no_.pdf".
QString PdfExport::invoiceFileName(const QString &invoiceNo) {
    QString safe;
    for (const QChar c : invoiceNo) {
        const bool bad = c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c);
        safe.append(bad ? QLatin1Char('_') : c);
    }
    safe = safe.trimmed();
    while (safe.endsWith(QLatin1Char('.'))) safe.chop(1);  // Windows drops trailing dots
    return QStringLiteral("invoice_no_") + safe + QStringLiteral(".pdf");
}

std::optional<QString> PdfExport::writeInvoicePdf(const QString &html, const QString &invoiceNo,
                                                  QString *error) {
    // The parent must exist before QTemporaryDir can create its folder; the XXXXXX part is
    // replaced with random characters, so each export gets its own folder.
    QDir().mkpath(Documents::temporaryPath());
    QTemporaryDir folder(Documents::temporaryPath() + QStringLiteral("/tillvoro-receipt-XXXXXX"));
    if (!folder.isValid()) {
        if (error) *error = folder.errorString();
        return std::nullopt;
    }
    const QString path = folder.filePath(invoiceFileName(invoiceNo));
    // The file name also serves as the PDF's title.
    const QByteArray pdf = htmlToPdf(html, a4Layout(), invoiceFileName(invoiceNo));
    if (pdf.isEmpty()) {
        if (error) *error = QStringLiteral("the receipt page could not be laid out");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    // A short write or a failed flush both count as failure. On this and every earlier return the
    // QTemporaryDir still auto-removes its folder, since setAutoRemove(false) is not reached yet.
    if (file.write(pdf) != pdf.size() || !file.flush()) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    folder.setAutoRemove(false);  // the file outlives this call: the user shares it, then it goes
    return path;
}

namespace Printing {
// The arguments are copied into locals because references passed in may dangle across the
// suspension. keep holds the installed service, so a setInstance during the dialog cannot destroy
// it.
QCoro::Task<bool> printDocument(const QString &html, const QString &jobName) {
    const QString document = html;
    const QString name = jobName;
    std::shared_ptr<PrintService> keep = installedPrintService();  // alive while its dialog runs
    PrintService &service = keep ? *keep : PrintService::instance();
    const bool printed = co_await service.printHtml(document, name);
    co_return printed;
}

QCoro::Task<bool> savePdf(const QString &htmlRef, const QString &invoiceNoRef) {
    const QString html = htmlRef, invoiceNo = invoiceNoRef;
    // Laid out beside the window: a page of the server never holds it.
    struct Written {
        std::optional<QString> path;
        QString error;
    };
    // Shared so that the lambda's copy and this coroutine see the same result after runAside.
    auto written = std::make_shared<Written>();
    // A named work, not a temporary in the co_await (g++ 12 destroys those twice).
    const std::function<void()> write = [html, invoiceNo, written] {
        written->path = PdfExport::writeInvoicePdf(html, invoiceNo, &written->error);
    };
    co_await HtmlPrintLayout::runAside(write);
    if (!written->path) {
        qCWarning(lcPrint).noquote() << "PDF export failed:" << written->error;
        co_return false;
    }
    const QString file = *written->path;
    std::shared_ptr<PrintService> keep = installedPrintService();
    PrintService &service = keep ? *keep : PrintService::instance();
    const bool shared = co_await service.sharePdf(file);
    // The user's copy is where the user put it: the folder made for it goes.
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    co_return shared;
}
}  // namespace Printing
