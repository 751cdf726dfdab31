/*
 * Holds the process-wide scanner in a function-local shared pointer. instance() falls back to a
 * scanner that logs a warning and reports a cancel. barcodeScan() runs one scan and trims trailing
 * blanks from its text.
 */
#include "platform/barcode_scanner.h"
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBarcode, "tillvoro.barcode")

namespace {
class NoScanner : public BarcodeScanner {
public:
    QCoro::Task<std::optional<QString>> scan() override {
        qCWarning(lcBarcode) << "no barcode scanner installed";
        co_return std::nullopt;
    }
};
std::shared_ptr<BarcodeScanner> &installedScanner() {
    static std::shared_ptr<BarcodeScanner> s;
    return s;
}
}  // namespace

BarcodeScanner &BarcodeScanner::instance() {
    static NoScanner none;
    if (installedScanner()) return *installedScanner();
    return none;
}

void BarcodeScanner::setInstance(std::shared_ptr<BarcodeScanner> scanner) { installedScanner() = std::move(scanner); }

QString BarcodeScanner::withoutTrailingBlanks(const QString &text) {
    // Walks back over trailing whitespace only. For example, "AB 12 \n" gives "AB 12", and an
    // all-blank text gives an empty one.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

QCoro::Task<QString> BarcodeScanner::barcodeScan() {
    // Keep the scanner alive while its dialog runs, even if another is installed meanwhile.
    std::shared_ptr<BarcodeScanner> keep = installedScanner();
    BarcodeScanner &scanner = keep ? *keep : instance();
    const std::optional<QString> text = co_await scanner.scan();
    // A cancel becomes an empty string, so callers see it the same as an all-blank read.
    co_return text ? withoutTrailingBlanks(*text) : QString();
}
