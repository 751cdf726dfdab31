/*
 * Builds a sale's receipt as HTML and hands it to the print or PDF-share dialog, or to the
 * counter's receipt printer. printSale picks the document: the counter printer for Print when it
 * is enabled, else the back end's page fetched by fetchReceiptPage when allowed and online, else
 * the local receipt from InvoiceFormatter. helperReceipt then settles the invoice number and calls
 * deliver. printServerSale works from an address alone and has no local fallback. Each coroutine
 * copies its reference parameters into locals before its first co_await, because the referenced
 * objects may be gone once it resumes.
 */
#include "helpers/receipt_printer.h"
#include "apis/http.h"
#include "helpers/counter_printer.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "helpers/invoice.h"
#include "models/sale_store.h"
#include "platform/print_service.h"
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

Q_LOGGING_CATEGORY(lcReceipt, "tillvoro.receipt")

namespace {

// Translation key given when no document could be made or fetched.
const QString kSomethingWentWrong = QStringLiteral("something_went_wrong");

// Reads the charset parameter of a Content-Type value. For example, `text/html; charset="UTF-8"`
// gives `UTF-8`. The parameter name is matched case-insensitively, and one matching pair of single
// or double quotes is removed. Returns empty when no part starts with charset=.
QByteArray declaredCharset(const QByteArray &contentType) {
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (!p.toLower().startsWith("charset=")) continue;
        QByteArray c = p.mid(8).trimmed();
        if (c.size() >= 2 && (c.startsWith('"') || c.startsWith('\'')) && c.endsWith(c.front())) c = c.mid(1, c.size() - 2);
        return c.trimmed();
    }
    return {};
}

// The invoice number in a receipt's title ("Receipt-<number>"), else the title.
QString invoiceNoOfTitle(const QString &html) {
    // Non-greedy, case-insensitive and spanning line breaks, so the first title element is taken
    // even when its text wraps.
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto m = title.match(html);
    if (!m.hasMatch()) return {};
    QString text = m.captured(1).trimmed();
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Drops the 8-character prefix after &amp; is read: a title of "Receipt-A&amp;1" gives "A&1".
    if (text.startsWith(QLatin1String("Receipt-"))) text = text.mid(8);
    return text;
}

// The invoice number of a local sale ("" when it cannot be read).
QString storedInvoiceNo(qint64 sellId) {
    const auto row = SaleStore::row(sellId);
    if (!row || !*row) return {};
    return (*row)->invoiceNo.value_or(QString());
}

// Shared body of Helper::printDocument and Helper::savePdf. A given document is used as it is.
// Without one, the local receipt is generated; if that fails, the function returns before anything
// is delivered, with error and errorKey set and completed false. An empty invoiceNo is filled from
// the given page's title or from the stored sale.
QCoro::Task<ReceiptOutcome> helperReceipt(qint64 sellId, const Json &taxIdRef, const std::optional<QString> &invoiceRef,
                                          const QString &invoiceNoRef, ReceiptAction action) {
    const Json taxId = taxIdRef;
    const std::optional<QString> invoice = invoiceRef;
    QString invoiceNo = invoiceNoRef;
    ReceiptOutcome outcome;
    if (invoice) {
        outcome.source = ReceiptOutcome::Source::Given;
        outcome.html = *invoice;
        if (invoiceNo.isEmpty()) invoiceNo = invoiceNoOfTitle(*invoice);
    } else {
        const auto html = InvoiceFormatter().generateInvoice(sellId, taxId);
        if (!html) {
            qCWarning(lcReceipt).noquote() << "No receipt of sale" << sellId << "-" << html.error;
            outcome.error = html.error;
            outcome.errorKey = kSomethingWentWrong;
            co_return outcome;
        }
        outcome.source = ReceiptOutcome::Source::LocalSale;
        outcome.html = *html;
        if (invoiceNo.isEmpty()) invoiceNo = storedInvoiceNo(sellId);
    }
    // The local copy outlives the co_await. On this path error stays empty and only completed
    // reflects the dialog's result.
    const QString document = outcome.html;
    outcome.completed = co_await ReceiptPrinter::deliver(document, invoiceNo, action);
    co_return outcome;
}

}  // namespace

QCoro::Task<ReceiptOutcome> Helper::printDocument(qint64 sellId, const Json &taxId, const std::optional<QString> &invoice,
                                                  const QString &invoiceNo) {
    return helperReceipt(sellId, taxId, invoice, invoiceNo, ReceiptAction::Print);
}

QCoro::Task<ReceiptOutcome> Helper::savePdf(qint64 sellId, const Json &taxId, const std::optional<QString> &invoice,
                                            const QString &invoiceNo) {
    return helperReceipt(sellId, taxId, invoice, invoiceNo, ReceiptAction::SharePdf);
}

// The header's charset is tried first, then the page's own byte order mark or meta charset, then
// UTF-8. A declared but unknown name such as charset=foo is logged and falls through to the page's
// own declaration.
QString ReceiptPrinter::decodeReceiptPage(const QByteArray &contentType, const QByteArray &body) {
    const QByteArray charset = declaredCharset(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder declared(charset.constData());
        if (declared.isValid()) return declared.decode(body);
        qCInfo(lcReceipt).noquote() << "The receipt page declares an unknown charset:" << QString::fromLatin1(charset);
    }
    // The page's byte order mark or <meta> charset; UTF-8 when it names none.
    QStringDecoder fromPage = QStringDecoder::decoderForHtml(body);
    if (fromPage.isValid()) return fromPage.decode(body);
    return QString::fromUtf8(body);
}

QCoro::Task<ReceiptPrinter::Page> ReceiptPrinter::fetchReceiptPage(const QString &invoiceUrl, const QString &invoiceNoRef) {
    const QString invoiceNo = invoiceNoRef;
    const QUrl url(invoiceUrl.trimmed());
    Page page;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        page.error = QStringLiteral("the receipt address is not a web address");
        co_return page;
    }
    HttpRequest request;  // no headers: the token stays at home
    request.method = "GET";
    request.url = url;
    const HttpResult result = co_await Http::send(request);
    // No reply at all; the transport's failure message is added when there is one.
    if (!result.reply) {
        page.error = QStringLiteral("the receipt page gave no answer (%1)")
                         .arg(result.failure ? result.failure->message : QString());
        co_return page;
    }
    if (result.reply->status != 200) {
        page.error = QStringLiteral("the receipt page answered status %1").arg(result.reply->status);
        co_return page;
    }
    // A reply that says it is data (JSON, say) is no page to print.
    const QByteArray type = result.reply->contentType.trimmed().toLower();
    // The lowered, trimmed type passes when it is empty, contains "html" or starts with "text/".
    // So "application/json" fails, while "text/plain" and "application/xhtml+xml" pass.
    if (!type.isEmpty() && !type.contains("html") && !type.startsWith("text/")) {
        page.error = QStringLiteral("the receipt address answered %1, not a page").arg(QString::fromLatin1(type));
        co_return page;
    }
    const QString text = decodeReceiptPage(result.reply->contentType, result.reply->body);
    if (text.trimmed().isEmpty()) {
        page.error = QStringLiteral("the receipt page is empty");
        co_return page;
    }
    // A page of another kind (an error page a server or a proxy sends with
    // status 200) does not name the sale: it is not printed as its receipt.
    if (!invoiceNo.isEmpty() && !text.contains(invoiceNo) && !text.contains(invoiceNo.toHtmlEscaped())) {
        page.error = QStringLiteral("the page at the receipt address does not name the sale");
        co_return page;
    }
    page.html = text;
    co_return page;
}

QCoro::Task<bool> ReceiptPrinter::deliver(const QString &htmlRef, const QString &invoiceNoRef, ReceiptAction action) {
    const QString html = htmlRef;
    // An empty number becomes "receipt": the PDF is then named "receipt" and the print job
    // "Receipt-receipt".
    const QString invoiceNo = invoiceNoRef.isEmpty() ? QStringLiteral("receipt") : invoiceNoRef;
    if (action == ReceiptAction::SharePdf) {
        const bool shared = co_await Printing::savePdf(html, invoiceNo);
        co_return shared;
    }
    const QString job = QStringLiteral("Receipt-") + invoiceNo;
    const bool printed = co_await Printing::printDocument(html, job);
    co_return printed;
}

QCoro::Task<ReceiptOutcome> ReceiptPrinter::printSale(qint64 sellId, const Json &taxIdRef, ReceiptAction action,
                                                      bool useServerPage, bool openDrawerIfCash) {
    const Json taxId = taxIdRef;
    // Only Print goes to the counter printer; SharePdf takes the dialog path below even when a
    // counter printer is set up.
    if (action == ReceiptAction::Print && CounterPrinter::instance().enabled()) {
        // The counter's receipt printer: the local receipt, on the roll.
        const CounterPrinter::JobOutcome job = co_await CounterPrinter::instance().printSale(
            sellId, taxId, openDrawerIfCash ? CounterPrinter::Drawer::IfPaidInCash : CounterPrinter::Drawer::Closed);
        ReceiptOutcome outcome;
        outcome.source = ReceiptOutcome::Source::LocalSale;
        outcome.completed = job.printed;
        // A failed job without its own message gets a generic one. A printed job ends with empty
        // error and errorKey, so ok() is true.
        outcome.error = job.error.isEmpty() && !job.printed ? QStringLiteral("the receipt was not printed") : job.error;
        if (job.printed) outcome.error.clear();
        outcome.errorKey = job.printed ? QString() : job.errorKey;
        co_return outcome;
    }
    // A store error (row.error) is told apart from a missing sale, which gets "there is no sale
    // <id>".
    const auto row = SaleStore::row(sellId);
    if (!row || !*row) {
        ReceiptOutcome outcome;
        outcome.error = row ? QStringLiteral("there is no sale %1").arg(sellId) : row.error;
        outcome.errorKey = kSomethingWentWrong;
        qCWarning(lcReceipt).noquote() << "No receipt of sale" << sellId << "-" << outcome.error;
        co_return outcome;
    }
    const QString invoiceNo = (*row)->invoiceNo.value_or(QString());
    const QString invoiceUrl = (*row)->invoiceUrl.value_or(QString()).trimmed();

    std::optional<QString> page;
    // The server page is tried only when allowed and the sale has an address. Each failure here is
    // logged and leaves page empty, so helperReceipt builds the local receipt instead.
    if (useServerPage && !invoiceUrl.isEmpty()) {
        if (Helper::checkConnectivity()) {
            const Page fetched = co_await fetchReceiptPage(invoiceUrl, invoiceNo);
            if (fetched.html) page = fetched.html;
            else qCInfo(lcReceipt).noquote() << "Printing the local receipt of sale" << sellId << "because" << fetched.error;
        } else {
            qCInfo(lcReceipt).noquote() << "Offline: printing the local receipt of sale" << sellId;
        }
    }
    ReceiptOutcome outcome;
    // page is passed as the given document: with a value, the fetched page is delivered; without
    // one, the local receipt is generated.
    if (action == ReceiptAction::SharePdf) outcome = co_await Helper::savePdf(sellId, taxId, page, invoiceNo);
    else outcome = co_await Helper::printDocument(sellId, taxId, page, invoiceNo);
    // helperReceipt marks a passed document as Given; here it is known to be the server page.
    if (page) outcome.source = ReceiptOutcome::Source::ServerPage;
    co_return outcome;
}

// Connectivity is checked first, then an empty address, then the fetch. Only a fetched page
// reaches deliver, and the invoice number also serves to reject pages that do not name the sale.
QCoro::Task<ReceiptOutcome> ReceiptPrinter::printServerSale(const QString &invoiceUrlRef, const QString &invoiceNoRef,
                                                            ReceiptAction action) {
    const QString invoiceUrl = invoiceUrlRef.trimmed();
    const QString invoiceNo = invoiceNoRef;
    ReceiptOutcome outcome;
    if (!Helper::checkConnectivity()) {
        outcome.error = QStringLiteral("offline");
        outcome.errorKey = QStringLiteral("check_connectivity");
        co_return outcome;
    }
    if (invoiceUrl.isEmpty()) {
        outcome.error = QStringLiteral("the sale has no receipt page");
        outcome.errorKey = kSomethingWentWrong;
        co_return outcome;
    }
    const Page fetched = co_await fetchReceiptPage(invoiceUrl, invoiceNo);
    if (!fetched.html) {
        qCInfo(lcReceipt).noquote() << "No server receipt:" << fetched.error;
        outcome.error = fetched.error;
        outcome.errorKey = kSomethingWentWrong;
        co_return outcome;
    }
    outcome.source = ReceiptOutcome::Source::ServerPage;
    outcome.html = *fetched.html;
    const QString document = outcome.html;
    outcome.completed = co_await deliver(document, invoiceNo, action);
    co_return outcome;
}
