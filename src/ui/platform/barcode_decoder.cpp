/*
 * Converts between Qt images and barcodes through ZXing. Decoding reads a grayscale copy of the
 * picture, and encoding turns ZXing's bit matrix into a grayscale image.
 */
#include "ui/platform/barcode_decoder.h"
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

std::optional<QString> BarcodeDecoder::decode(const QImage &image) {
    if (image.isNull()) return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The stride is bytesPerLine, not width, because Qt pads each scan line to four bytes: a
    // 101-pixel-wide image has 104-byte lines.
    ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                          int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return QString::fromStdString(result.text());
}

std::optional<QString> BarcodeDecoder::decodeFile(const QString &path) {
    QImage image(path);
    return decode(image);
}

QImage BarcodeDecoder::encode(const QString &text, const QSize &size, bool qr) {
    ZXing::MultiFormatWriter writer(qr ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::Code128);
    writer.setMargin(10);
    const ZXing::BitMatrix m = writer.encode(text.toStdString(), size.width(), size.height());
    QImage image(m.width(), m.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < m.height(); ++y) {
        uchar *line = image.scanLine(y);
        // A set bit is a bar and is drawn black (0); a clear bit is drawn white (255).
        for (int x = 0; x < m.width(); ++x) line[x] = m.get(x, y) ? 0 : 255;
    }
    return image;
}
