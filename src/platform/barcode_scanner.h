#pragma once
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// The barcode scanner: the application installs the desktop one (a dialog
// that takes what a keyboard-wedge scanner types, or decodes a picture);
// tests install a double with scripted results.
class BarcodeScanner {
public:
    virtual ~BarcodeScanner() = default;
    // The scanned text as read, or nullopt when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> scan() = 0;

    static BarcodeScanner &instance();
    static void setInstance(std::shared_ptr<BarcodeScanner> scanner);

    // Scans once and returns the text without trailing blanks (leading
    // blanks stay); an empty text when the scan was cancelled.
    static QCoro::Task<QString> barcodeScan();
    static QString withoutTrailingBlanks(const QString &text);
};
