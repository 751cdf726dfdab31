/*
 * Builds the barcode entry dialog and the coroutine that runs it. The dialog ends accepted in two
 * ways: finishTyped(), from Enter or OK with a non-blank field, or takeImage(), once a picture
 * decodes. Both store the text in text_ before accept(). All texts are set in retranslate(), which
 * runs once at construction and again on each language change. DialogBarcodeScanner::scan() opens
 * one dialog per call, copies the text out when the dialog is accepted, and awaits the result.
 */
#include "ui/platform/barcode_scan_dialog.h"
#include "locale/my_localizations.h"
#include "ui/platform/barcode_decoder.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/dialog_wait.h"
#include <memory>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

BarcodeScanDialog::BarcodeScanDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("barcodeScanDialog"));
    setModal(true);
    setMinimumWidth(420);
    const ThemeData &t = AppTheme::lightTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("barcode"), 28, t.primary, devicePixelRatioF()));
    title_ = new QLabel(this);
    AppTheme::getTextStyle(t.textTheme.titleLarge, t.onSurface, std::nullopt, 700).applyTo(title_);
    head->addWidget(icon);
    head->addWidget(title_, 1);
    column->addLayout(head);
    hint_ = new QLabel(this);
    hint_->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.bodyMedium, t.onSurface, std::nullopt, 500, 0.15, true).applyTo(hint_);
    column->addWidget(hint_);
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("barcodeInput"));
    input_->setMinimumHeight(40);
    column->addWidget(input_);
    error_ = new QLabel(this);
    error_->setStyleSheet(QStringLiteral("color: #B00020;"));
    // Hidden until a picture fails to decode; once shown, it stays visible for the rest of the
    // dialog's life.
    error_->hide();
    column->addWidget(error_);
    auto *buttons = new QHBoxLayout;
    image_ = new QPushButton(this);
    image_->setObjectName(QStringLiteral("barcodeFromImage"));
    image_->setIcon(AppIcons::icon(QStringLiteral("image"), t.primary));
    image_->setFlat(true);
    cancel_ = new QPushButton(this);
    cancel_->setFlat(true);
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("barcodeOk"));
    ok_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 4px;"
                                      " padding: 8px 18px; }").arg(t.primary.name()));
    for (QPushButton *b : {image_, cancel_, ok_}) b->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(image_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    column->addLayout(buttons);

    // The scanner "types" the code and presses Enter.
    connect(input_, &QLineEdit::returnPressed, this, &BarcodeScanDialog::finishTyped);
    connect(ok_, &QPushButton::clicked, this, &BarcodeScanDialog::finishTyped);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(image_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, translate(QStringLiteral("choose_file")), QString(),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
        if (!path.isEmpty()) takeImage(path);
    });
    // No button is auto-default, so Enter in the field finishes only through returnPressed and
    // does not also press a button.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    image_->setAutoDefault(false);
    // Focus starts in the field, so a wedge scanner's keystrokes land there without a click.
    input_->setFocus();
    retranslate();
}

void BarcodeScanDialog::finishTyped() {
    // A blank or whitespace-only field does nothing, so a stray Enter keeps the dialog open. The
    // text kept is untrimmed: " 123 " stays as typed.
    if (input_->text().trimmed().isEmpty()) return;
    text_ = input_->text();
    accept();
}

bool BarcodeScanDialog::takeImage(const QString &path) {
    // On failure the dialog stays open with the error shown, so the user can pick another picture
    // or type the code.
    const auto text = BarcodeDecoder::decodeFile(path);
    if (!text) {
        error_->setText(translate(QStringLiteral("no_barcode_found")));
        error_->show();
        return false;
    }
    text_ = *text;
    accept();
    return true;
}

void BarcodeScanDialog::retranslate() {
    setWindowTitle(translate(QStringLiteral("scan_barcode")));
    title_->setText(translate(QStringLiteral("scan_barcode")));
    hint_->setText(translate(QStringLiteral("scan_barcode_hint")));
    input_->setPlaceholderText(translate(QStringLiteral("barcode")));
    image_->setText(translate(QStringLiteral("from_image")));
    cancel_->setText(translate(QStringLiteral("cancel")));
    ok_->setText(translate(QStringLiteral("ok")));
}

void BarcodeScanDialog::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

QCoro::Task<std::optional<QString>> DialogBarcodeScanner::scan() {
    auto *dialog = new BarcodeScanDialog(QApplication::activeWindow());
    // The dialog is deleted when it closes, so scan() holds no pointer to it after the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when the scan ends: the dialog may be deleted before the wait resumes.
    auto text = std::make_shared<std::optional<QString>>();
    // Copied in the accepted handler while the dialog still exists. The shared pointer keeps the
    // copy alive for the coroutine, whatever becomes of the dialog.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, text] { *text = dialog->scannedText(); });
    dialog->open();
    const int result = co_await dialogResult(dialog);
    // Any result other than Accepted, such as cancel or Escape, yields nullopt even if text was
    // typed.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *text;
}
#include "moc_barcode_scan_dialog.cpp"
