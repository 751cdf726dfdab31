#pragma once
#include "platform/barcode_scanner.h"
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The barcode entry: a focused field that takes what a keyboard-wedge
// scanner types (its Enter finishes the scan), or a picture to decode.
class BarcodeScanDialog : public QDialog {
    Q_OBJECT
public:
    explicit BarcodeScanDialog(QWidget *parent = nullptr);
    // The text as read (blanks kept); valid after the dialog was accepted.
    QString scannedText() const { return text_; }
    QLineEdit *input() const { return input_; }
    // Decodes the picture at path; on success the dialog closes with its text.
    bool takeImage(const QString &path);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void finishTyped();

    QLabel *title_;
    QLabel *hint_;
    QLabel *error_;
    QLineEdit *input_;
    QPushButton *image_;
    QPushButton *cancel_;
    QPushButton *ok_;
    QString text_;
};

// The desktop scanner behind BarcodeScanner: one dialog per scan.
class DialogBarcodeScanner : public BarcodeScanner {
public:
    QCoro::Task<std::optional<QString>> scan() override;
};
