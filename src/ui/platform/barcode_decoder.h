#pragma once
#include <QImage>
#include <QString>
#include <optional>

// Barcodes in pictures (ZXing): every common 1D and 2D format.
class BarcodeDecoder {
public:
    // The text of the first barcode found in the picture, or nullopt.
    static std::optional<QString> decode(const QImage &image);
    static std::optional<QString> decodeFile(const QString &path);
    // A picture of the text as a Code 128 barcode (or QR code when qr is true).
    static QImage encode(const QString &text, const QSize &size, bool qr = false);
};
