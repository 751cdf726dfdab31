/*
 * Runs the print and save-PDF flows as coroutines around window-modal Qt dialogs. Each flow opens
 * its dialog, awaits finished through a QPointer, deletes the dialog later, and acts only on an
 * accepted result. printHtml lays the HTML out onto the chosen A4 high-resolution printer;
 * sharePdf copies the existing PDF to the chosen path.
 */
#include "ui/platform/system_print_service.h"
#include "locale/my_localizations.h"
#include "platform/documents.h"
#include "platform/html_print_layout.h"
#include <QApplication>
#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

QCoro::Task<bool> SystemPrintService::printHtml(const QString &html, const QString &jobName) {
    // The arguments are copied so the coroutine owns them; a reference parameter may not outlive
    // the first suspension.
    const QString document = html;
    const QString name = jobName;
    // Shared so the printer outlives the dialog, which holds only its raw pointer, and stays alive
    // for the later layout.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(name);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // Deleted only once its answer has been read: a dialog deleted on close
    // takes the awaited signal's resumption with it.
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), QApplication::activeWindow());
    dialog->setWindowTitle(translate(QStringLiteral("print_invoice")));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (result != QDialog::Accepted) co_return false;
    // Laid out beside the window: a page of the server never holds it.
    const bool printed = co_await HtmlPrintLayout::renderAside(document, *printer);
    co_return printed;
}

QCoro::Task<bool> SystemPrintService::sharePdf(const QString &filePath) {
    const QString source = filePath;
    const QString suggested = Documents::downloadsPath() + '/' + QFileInfo(source).fileName();
    QPointer<QFileDialog> dialog =
        new QFileDialog(QApplication::activeWindow(), translate(QStringLiteral("save_pdf")), suggested,
                        QStringLiteral("PDF (*.pdf)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(suggested);
    dialog->open();
    // Deleted only once its answer has been read (see printHtml).
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) co_return false;
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return false;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) co_return false;
    const QString target = chosen.first();
    // Choosing the source file itself skips the copy and counts as success.
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(source).absoluteFilePath()) {
        // QFile::copy does not overwrite an existing file, so any file at the target is removed
        // first.
        QFile::remove(target);
        if (!QFile::copy(source, target)) co_return false;
    }
    co_return true;
}
