#pragma once
#include <QCoroTask>
#include <QPageLayout>
#include <QString>
#include <memory>
#include <optional>

// Printing and sharing of HTML documents (receipts). The application installs
// the system implementation (print dialog, save dialog) at start-up; tests
// install a double that records what was asked. Until one is installed every
// request completes with false and a log line.
class PrintService {
public:
    virtual ~PrintService() = default;

    // Opens the system print dialog for the document; the page format chosen
    // there lays it out. Completes when the dialog is done: true when printed,
    // false when cancelled or impossible.
    virtual QCoro::Task<bool> printHtml(const QString &html, const QString &jobName) = 0;
    // Offers a finished PDF file to the user (keep a copy, open it). Completes
    // when the dialog closes; true when the user took it.
    virtual QCoro::Task<bool> sharePdf(const QString &filePath) = 0;

    static PrintService &instance();
    static void setInstance(std::shared_ptr<PrintService> service);
    static bool hasInstance();
};

// HTML to PDF conversion (needs the GUI application object for fonts).
class PdfExport {
public:
    // An A4 page of 595.28 x 841.89 points with all margins 0.
    static QPageLayout a4Layout();
    // The document laid out on pages of the given format.
    static QByteArray htmlToPdf(const QString &html, const QPageLayout &layout = a4Layout(),
                                const QString &title = {});
    // "invoice_no_" + the invoice number + ".pdf"; characters that cannot
    // stand in a file name on Windows or Linux become "_".
    static QString invoiceFileName(const QString &invoiceNo);
    // Writes the A4 PDF of the receipt into a new folder of its own under the
    // temporary directory (so two exports never overwrite each other) and
    // returns the file's path, or nullopt when it cannot be written.
    static std::optional<QString> writeInvoicePdf(const QString &html, const QString &invoiceNo,
                                                  QString *error = nullptr);
};

// The two receipt actions over the installed service.
namespace Printing {
// Print dialog for the HTML; completes when it is closed.
QCoro::Task<bool> printDocument(const QString &html, const QString &jobName = QStringLiteral("invoice"));
// A4 PDF named after the invoice number, handed to the share dialog.
// Completes when that dialog closes; false when the file could not be written.
QCoro::Task<bool> savePdf(const QString &html, const QString &invoiceNo);
}  // namespace Printing
