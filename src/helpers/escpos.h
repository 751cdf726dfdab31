#pragma once
#include "helpers/invoice.h"
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

// ESC/POS for thermal receipt printers: the commands, the printer's code
// pages, and the receipt laid out for the roll.
namespace EscPos {

// A code page of the printer: its name in the settings, its number for ESC t
// and the character set it holds.
struct CodePage {
    QString name;      // "PC852"
    int table = 0;     // ESC t n
    QByteArray charset;  // the system's name of the same page ("CP852")
};
// Every page this client can send, in the order of the list in docs/settings.md.
const QList<CodePage> &codePages();
std::optional<CodePage> codePageNamed(const QString &name);
// The page for a language ("PC858" for English, "PC852" for Czech), or
// "raster" for the scripts no page holds (Arabic, Chinese, Bengali, Myanmar).
QString codePageFor(const QString &languageCode);

// Text in one code page. printable() turns every character the page lacks
// into its letter without accents when the page has that ("č" -> "c"), or
// into the letters or signs it is read as ("ł" -> "l", "–" -> "-"), else
// "?" (and says so in `lost`), and drops control characters and combining
// marks: its result has one byte per character, so its length is its width
// on the roll.
class TextEncoder {
public:
    explicit TextEncoder(const CodePage &page);
    ~TextEncoder();
    TextEncoder(const TextEncoder &) = delete;
    TextEncoder &operator=(const TextEncoder &) = delete;
    QString printable(const QString &text, bool *lost = nullptr) const;
    // The bytes of a printable() text.
    QByteArray encode(const QString &printable) const;
    const CodePage &page() const { return page_; }

private:
    std::optional<char> byteOf(QChar c) const;
    CodePage page_;
    void *converter_ = nullptr;
};

// Commands.
QByteArray initialize();                        // ESC @
QByteArray selectCodePage(int table);           // ESC t n
QByteArray align(int where);                    // ESC a n: 0 left, 1 centre, 2 right
QByteArray bold(bool on);                       // ESC E n
QByteArray printMode(quint8 mode);              // ESC ! n (0x08 bold, 0x10 double height, 0x20 double width)
QByteArray feedLines(int lines);                // ESC d n
QByteArray feedAndCut();                        // GS V 66 n: feed to the cutter and cut (partly)
QByteArray qrCode(const QByteArray &data, int moduleDots = 6);  // GS ( k: model 2, error level M, store, print
// GS k 73 (CODE128 set B), text under it; bars of moduleDots dots (2 to 6).
QByteArray barcode128(const QByteArray &data, int moduleDots = 2);
// The width of a CODE128 set B code of that many characters in modules,
// its quiet zones included, and the widest bars (3 or 2 dots) that keep it
// within that many dots (none: it does not fit).
int barcode128Modules(int characters);
std::optional<int> barcodeModuleDots(int characters, int dots);
// ESC p m t1 t2: a pulse on the drawer pin (0: pin 2, 1: pin 5), on and off
// times in ms (sent in units of 2 ms, at most 510 ms).
QByteArray drawerKick(int pin, int onMs, int offMs);
// GS v 0 in bands of at most 256 rows; the image is made black and white
// (dark pixels print). Its width is rounded up to whole bytes.
QByteArray raster(const QImage &image);
// The receipt of the receipt builder laid out for the roll.
struct RollFormat {
    int columns = 48;                               // of font A: 32 (58 mm) or 48 (80 mm)
    QString codePage = QStringLiteral("PC858");     // a page's name, or "raster"
    bool qrCode = true;                             // the invoice number as a QR code, else as a barcode
    int dots() const { return columns * 12; }       // font A is 12 dots wide
};

// One line of the roll before it is sent: a centred text, a label with its
// amount at the end of the line, or a rule.
struct RollLine {
    enum class Kind { Centred, Pair, Text, Rule };
    Kind kind = Kind::Text;
    QString text;        // Centred, Text; the label of a Pair
    QString amount;      // of a Pair
    bool strong = false;
    bool large = false;  // the business name: double width and height
};
QList<RollLine> rollLines(const ReceiptTicket &ticket);

// The plain lines of the text form at that width (what the printer prints
// from encodeReceipt in a code page), for the text mode and the tests' eyes.
QStringList textLines(const QList<RollLine> &lines, int columns, const TextEncoder &encoder);

// The whole job: initialize, the receipt, the invoice number's code, feed
// and cut. In "raster" the receipt's text is one image (needs the GUI
// application object for fonts).
QByteArray encodeReceipt(const ReceiptTicket &ticket, const RollFormat &format);

// The receipt drawn with Qt's text layout, right to left when the ticket is,
// black on white, format.dots() wide.
QImage renderReceipt(const ReceiptTicket &ticket, const RollFormat &format);
// Roll lines drawn the same way (a line the code page cannot hold).
QImage renderLines(const QList<RollLine> &lines, bool rightToLeft, const RollFormat &format);

}  // namespace EscPos
