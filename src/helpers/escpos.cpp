/*
 * Turns a receipt ticket into ESC/POS bytes for a thermal roll. rollLines flattens the ticket into
 * centred lines, text lines, label/amount pairs and rules. encodeReceipt then either renders all
 * of them into one bitmap sent as raster, or selects a code page and sends each line as text
 * through a TextEncoder. In the text path it rasterises only the lines whose characters the page
 * cannot hold. It ends with the invoice number as a barcode or QR code, a feed and a cut.
 * TextEncoder tests each character with iconv against the page's charset and falls back to base
 * letters, transliterations and finally "?".
 */
#include "helpers/escpos.h"
#include <QDirIterator>
#include <QFont>
#include <QMap>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

constexpr char kEsc = 0x1B, kGs = 0x1D;

// Only the low 8 bits of each value are kept, so the command builders bound their parameters
// first.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list) out.append(char(b & 0xFF));
    return out;
}

// The receipt's fonts: the project's own, loaded once.
void loadRollFonts() {
    // Registers the bundled TrueType fonts once per process, so the families named in renderLines
    // can resolve.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    QDirIterator it(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf")});
    while (it.hasNext()) QFontDatabase::addApplicationFont(it.next());
}

// A label and its amount on lines of that width: on one line when both fit,
// else the label wrapped and the amount at the end of the next line.
QStringList pairLines(const QString &label, const QString &amount, int columns) {
    QStringList out;
    // Leading blanks indent (a line's figures under its name); trailing ones go.
    QString l = label;
    while (l.endsWith(QLatin1Char(' '))) l.chop(1);
    // Fits when the label, one blank and the amount take at most the width. With 32 columns, a
    // 20-character label and a 9-character amount leave 3 blanks between them.
    if (l.size() + 1 + amount.size() <= columns) {
        out << l + QString(columns - l.size() - amount.size(), QLatin1Char(' ')) + amount;
        return out;
    }
    // When it is too long, the label is cut into full-width pieces regardless of word breaks, each
    // trimmed. The amount goes right-aligned on its own line and is truncated if it is wider.
    for (int i = 0; i < l.size(); i += columns) out << l.mid(i, columns).trimmed();
    out << amount.rightJustified(columns, QLatin1Char(' '), true);
    return out;
}

// A text broken at blanks into lines of at most that width (a word longer
// than a line is cut).
QStringList wrapped(const QString &text, int columns) {
    QStringList out;
    QString line;
    // simplified() collapses runs of whitespace, so splitting never yields empty words.
    for (const QString &word : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString w = word;
        // A word longer than a line flushes the current line and is cut into full-width pieces.
        // Its remainder continues as an ordinary word.
        while (w.size() > columns) {
            if (!line.isEmpty()) out << line;
            line.clear();
            out << w.left(columns);
            w = w.mid(columns);
        }
        if (line.isEmpty()) line = w;
        else if (line.size() + 1 + w.size() <= columns) line += QLatin1Char(' ') + w;
        else {
            out << line;
            line = w;
        }
    }
    if (!line.isEmpty()) out << line;
    return out;
}

}  // namespace

namespace EscPos {

const QList<CodePage> &codePages() {
    // Each entry ties a settings name to the table number that ESC t selects and to the iconv
    // charset used to test characters. Lookups go by name.
    static const QList<CodePage> pages = {
        {QStringLiteral("PC437"), 0, "CP437"},      {QStringLiteral("PC850"), 2, "CP850"},
        {QStringLiteral("PC857"), 13, "CP857"},     {QStringLiteral("PC737"), 14, "CP737"},
        {QStringLiteral("WPC1252"), 16, "CP1252"},  {QStringLiteral("PC866"), 17, "CP866"},
        {QStringLiteral("PC852"), 18, "CP852"},     {QStringLiteral("PC858"), 19, "CP858"},
        {QStringLiteral("ISO8859-15"), 40, "ISO-8859-15"},
        {QStringLiteral("WPC1250"), 45, "CP1250"},  {QStringLiteral("WPC1251"), 46, "CP1251"},
        {QStringLiteral("WPC1253"), 47, "CP1253"},  {QStringLiteral("WPC1254"), 48, "CP1254"},
        {QStringLiteral("WPC1257"), 51, "CP1257"},
    };
    return pages;
}

std::optional<CodePage> codePageNamed(const QString &name) {
    for (const CodePage &p : codePages())
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return p;
    return std::nullopt;
}

QString codePageFor(const QString &languageCode) {
    static const QMap<QString, QString> pages = {
        {QStringLiteral("en"), QStringLiteral("PC858")}, {QStringLiteral("de"), QStringLiteral("PC858")},
        {QStringLiteral("fr"), QStringLiteral("PC858")}, {QStringLiteral("es"), QStringLiteral("PC858")},
        {QStringLiteral("it"), QStringLiteral("PC858")}, {QStringLiteral("id"), QStringLiteral("PC858")},
        {QStringLiteral("tr"), QStringLiteral("PC857")}, {QStringLiteral("cs"), QStringLiteral("PC852")},
        {QStringLiteral("ru"), QStringLiteral("PC866")}, {QStringLiteral("be"), QStringLiteral("raster")},
        {QStringLiteral("ar"), QStringLiteral("raster")}, {QStringLiteral("ch"), QStringLiteral("raster")},
        {QStringLiteral("my"), QStringLiteral("raster")},
    };
    // Languages missing from the map get PC858. A "raster" value routes the whole receipt through
    // the image path.
    return pages.value(languageCode, QStringLiteral("PC858"));
}

TextEncoder::TextEncoder(const CodePage &page) : page_(page) {
    // Converts from UTF-8 into the page's charset. If iconv lacks that charset, the converter
    // stays empty and byteOf accepts only printable ASCII.
    iconv_t cd = iconv_open(page.charset.constData(), "UTF-8");
    if (cd != iconv_t(-1)) converter_ = cd;
}

TextEncoder::~TextEncoder() {
    if (converter_) iconv_close(iconv_t(converter_));
}

std::optional<char> TextEncoder::byteOf(QChar c) const {
    // Printable ASCII, 0x20 to 0x7E, maps to itself without iconv.
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F) return char(c.unicode());
    // Control characters and surrogate halves never get a byte, so a character outside the BMP is
    // rejected here.
    if (!converter_ || c.isSurrogate() || c.unicode() < 0x20) return std::nullopt;
    QByteArray in = QString(c).toUtf8();
    char out[8];
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out;
    size_t outLeft = sizeof out;
    // Resets the converter's shift state so an earlier failed conversion cannot affect this one.
    iconv(iconv_t(converter_), nullptr, nullptr, nullptr, nullptr);
    const size_t done = iconv(iconv_t(converter_), &inPtr, &inLeft, &outPtr, &outLeft);
    // One character, one byte of the page: anything else is no character of it.
    if (done == size_t(-1) || inLeft != 0 || outPtr - out != 1) return std::nullopt;
    const unsigned char b = static_cast<unsigned char>(out[0]);
    // A control byte or DEL in the result could be taken as a printer command, so the character
    // counts as absent.
    if (b < 0x20 || b == 0x7F) return std::nullopt;
    return out[0];
}

namespace {
// Characters many names and texts carry that no page of the printer holds,
// as the letters or signs a reader takes for them.
QString transliterated(QChar c) {
    // Used only after byteOf and the base letter have failed, so a page that holds the real
    // character prints it instead.
    switch (c.unicode()) {
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return QStringLiteral("-");
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return QStringLiteral("'");
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return QStringLiteral("\"");
    case 0x2026: return QStringLiteral("...");
    case 0x2022: case 0x00B7: return QStringLiteral("*");
    case 0x0141: return QStringLiteral("L");
    case 0x0142: return QStringLiteral("l");
    case 0x0110: return QStringLiteral("D");
    case 0x0111: return QStringLiteral("d");
    case 0x00D8: return QStringLiteral("O");
    case 0x00F8: return QStringLiteral("o");
    case 0x0131: return QStringLiteral("i");
    // ß has no compatibility decomposition, so its two-letter form has to be listed here.
    case 0x00DF: return QStringLiteral("ss");
    case 0x1E9E: return QStringLiteral("SS");
    case 0x00C6: return QStringLiteral("AE");
    case 0x00E6: return QStringLiteral("ae");
    case 0x0152: return QStringLiteral("OE");
    case 0x0153: return QStringLiteral("oe");
    case 0x00DE: return QStringLiteral("Th");
    case 0x00FE: return QStringLiteral("th");
    case 0x20AC: return QStringLiteral("EUR");
    default: return {};
    }
}
}  // namespace

QString TextEncoder::printable(const QString &text, bool *lost) const {
    if (lost) *lost = false;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character outside the BMP uses both of its halves and becomes a single "?", and it
        // marks the text as lost.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            out += QLatin1Char('?');
            if (lost) *lost = true;
            continue;
        }
        const QChar::Category cat = c.category();
        // Combining marks and format characters are dropped. This includes the direction isolates
        // that rollLines adds, so the text form carries none of them.
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing || cat == QChar::Mark_SpacingCombining ||
            cat == QChar::Other_Format)
            continue;
        // No-break blanks, tab and newline become one blank, so wrapping treats them as word
        // breaks.
        if (c == QChar(0x00A0) || c == QChar(0x202F) || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            out += QLatin1Char(' ');
            continue;
        }
        // Other control characters vanish without marking the text as lost.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
        if (byteOf(c)) {
            out += c;
            continue;
        }
        // The letter without its accents, when the page holds that; the
        // letters or signs it is read as ("ł" as "l", "–" as "-").
        const QString parts = QString(c).normalized(QString::NormalizationForm_KD);
        if (!parts.isEmpty() && parts[0] != c && byteOf(parts[0])) {
            out += parts[0];
            continue;
        }
        const QString stand = transliterated(c);
        // A transliteration is used only if every one of its characters is on the page. "€"
        // becomes "EUR" only where the page has no euro sign.
        if (!stand.isEmpty() && std::all_of(stand.begin(), stand.end(), [this](QChar s) { return byteOf(s).has_value(); })) {
            out += stand;
            continue;
        }
        // Whatever is left becomes "?" and sets lost. encodeReceipt uses that flag to send the
        // line as an image instead.
        out += QLatin1Char('?');
        if (lost) *lost = true;
    }
    return out;
}

QByteArray TextEncoder::encode(const QString &printable) const {
    QByteArray out;
    out.reserve(printable.size());
    // Meant for printable() output. Any character still without a byte is written as "?".
    for (const QChar c : printable) out.append(byteOf(c).value_or('?'));
    return out;
}

QByteArray initialize() { return bytes({kEsc, '@'}); }
QByteArray selectCodePage(int table) { return bytes({kEsc, 't', table}); }
// 0 is left, 1 is centre and 2 is right; values outside that range are clamped.
QByteArray align(int where) { return bytes({kEsc, 'a', qBound(0, where, 2)}); }
QByteArray bold(bool on) { return bytes({kEsc, 'E', on ? 1 : 0}); }
QByteArray printMode(quint8 mode) { return bytes({kEsc, '!', mode}); }
QByteArray feedLines(int lines) { return bytes({kEsc, 'd', qBound(0, lines, 255)}); }
QByteArray feedAndCut() { return bytes({kGs, 'V', 66, 3}); }

QByteArray qrCode(const QByteArray &data, int moduleDots) {
    // Each GS ( k function carries a two-byte little-endian length counting cn, fn and the
    // parameters. Storing "INV-1" gives 2 + 1 + 5 = 8.
    auto function = [](int cn, int fn, const QByteArray &params) {
        const int size = params.size() + 2;
        return bytes({kGs, '(', 'k', size & 0xFF, (size >> 8) & 0xFF, cn, fn}) + params;
    };
    QByteArray out;
    out += function(49, 65, bytes({50, 0}));                   // model 2
    out += function(49, 67, bytes({qBound(1, moduleDots, 16)}));  // module size
    out += function(49, 69, bytes({49}));                      // error correction M
    out += function(49, 80, QByteArray(1, '0') + data);        // store
    out += function(49, 81, QByteArray(1, '0'));               // print
    return out;
}

QByteArray barcode128(const QByteArray &data, int moduleDots) {
    // "{B" opens the data in code set B. The data is cut to 250 bytes so its length fits the
    // single count byte.
    const QByteArray code = QByteArray("{B") + data.left(250);
    return bytes({kGs, 'h', 80, kGs, 'w', qBound(2, moduleDots, 6), kGs, 'H', 2, kGs, 'k', 73, int(code.size())}) + code;
}

// Code 128 modules: 11 per character plus start, check and stop, 2 for the stop's final bar and 20
// for quiet zones. 10 characters give 11*13 + 22 = 165.
int barcode128Modules(int characters) { return 11 * (characters + 3) + 2 + 20; }

std::optional<int> barcodeModuleDots(int characters, int dots) {
    // Tries the widest module first: 3 dots if the symbol fits, else 2, else nullopt. 165 modules
    // need 495 dots at 3 and 330 at 2.
    for (int w = 3; w >= 2; --w)
        if (barcode128Modules(characters) * w <= dots) return w;
    return std::nullopt;
}

QByteArray drawerKick(int pin, int onMs, int offMs) {
    // Any pin other than 1 sends 0. Pulse times go in 2 ms steps clamped to 1..255, so 100 ms
    // becomes 50.
    return bytes({kEsc, 'p', pin == 1 ? 1 : 0, qBound(1, onMs / 2, 255), qBound(1, offMs / 2, 255)});
}

QByteArray raster(const QImage &image) {
    const QImage mono = image.convertToFormat(QImage::Format_Grayscale8);
    // Eight pixels per byte, rounded up: both 576 and 570 pixels give 72 bytes per row.
    const int widthBytes = (mono.width() + 7) / 8;
    QByteArray out;
    // Sent in bands of at most 256 rows, each with its own header giving the width in bytes and
    // the row count in little-endian.
    for (int top = 0; top < mono.height(); top += 256) {
        const int rows = qMin(256, mono.height() - top);
        out += bytes({kGs, 'v', '0', 0, widthBytes & 0xFF, widthBytes >> 8, rows & 0xFF, rows >> 8});
        for (int y = top; y < top + rows; ++y) {
            const uchar *line = mono.constScanLine(y);
            for (int xb = 0; xb < widthBytes; ++xb) {
                uchar b = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = xb * 8 + bit;
                    // Pixels darker than 128 print black, and the leftmost pixel is the byte's
                    // high bit. Padding bits beyond the width stay white.
                    if (x < mono.width() && line[x] < 128) b |= uchar(0x80 >> bit);
                }
                out.append(char(b));
            }
        }
    }
    return out;
}

QList<RollLine> rollLines(const ReceiptTicket &t) {
    using K = RollLine::Kind;
    QList<RollLine> out;
    // In a right-to-left receipt figures with separators keep their order
    // (1_2026350002 would read 2026350002_1): isolated left to right. The
    // text form drops the marks.
    auto ltr = [&t](const QString &text) { return t.rightToLeft ? QChar(0x2066) + text + QChar(0x2069) : text; };
    out.append({K::Centred, t.businessName, {}, true, true});
    if (!t.place.trimmed().isEmpty()) out.append({K::Centred, t.place.simplified(), {}, false, false});
    const QString tax = (t.taxLabel + t.taxNumber).simplified();
    if (!tax.isEmpty()) out.append({K::Centred, tax, {}, false, false});
    out.append({K::Rule, {}, {}, false, false});
    out.append({K::Text, t.invoiceNoLabel + QStringLiteral(": ") + ltr(t.invoiceNo), {}, false, false});
    out.append({K::Text, t.dateLabel + QStringLiteral(": ") + ltr(t.date), {}, false, false});
    out.append({K::Text, t.customerLabel + QStringLiteral(": ") + t.customerName, {}, false, false});
    const QString address = t.customerAddress.simplified();
    // An address that is only a comma is left out.
    if (!address.isEmpty() && address != QLatin1String(",")) out.append({K::Text, address, {}, false, false});
    if (!t.customerMobile.trimmed().isEmpty()) out.append({K::Text, ltr(t.customerMobile.trimmed()), {}, false, false});
    out.append({K::Rule, {}, {}, false, false});
    // Column headers 0 and 3 head the items, so t.headers must hold at least four entries.
    out.append({K::Pair, t.headers[0], t.headers[3], true, false});
    for (const ReceiptTicket::Line &line : t.lines) {
        out.append({K::Text, line.name, {}, false, false});
        // Each item takes two lines: its name, then an indented quantity x unit with the amount at
        // the end.
        out.append({K::Pair, QStringLiteral("  ") + ltr(line.quantity + QStringLiteral(" x ") + line.unit), ltr(line.amount), false,
                    false});
    }
    out.append({K::Rule, {}, {}, false, false});
    for (const ReceiptTicket::Row &row : t.rows) {
        // Total and sub-total rows are bold, and a rule follows the total.
        const bool strong = row.kind == ReceiptTicket::Row::Kind::Total || row.kind == ReceiptTicket::Row::Kind::SubTotal;
        out.append({K::Pair, row.shownLabel(), ltr(row.sign + row.amount), strong, false});
        if (row.kind == ReceiptTicket::Row::Kind::Total) out.append({K::Rule, {}, {}, false, false});
    }
    out.append({K::Rule, {}, {}, false, false});
    return out;
}

QStringList textLines(const QList<RollLine> &lines, int columns, const TextEncoder &encoder) {
    QStringList out;
    for (const RollLine &line : lines) {
        switch (line.kind) {
        case RollLine::Kind::Rule: out << QString(columns, QLatin1Char('-')); break;
        // Large centred lines wrap at half the columns, matching the wider print mode that
        // encodeReceipt selects for them.
        case RollLine::Kind::Centred: out << wrapped(encoder.printable(line.text), line.large ? columns / 2 : columns); break;
        case RollLine::Kind::Text: out << wrapped(encoder.printable(line.text), columns); break;
        case RollLine::Kind::Pair:
            // Both parts are made printable first, so widths count the characters actually sent.
            out << pairLines(encoder.printable(line.text), encoder.printable(line.amount), columns);
            break;
        }
    }
    return out;
}

QImage renderReceipt(const ReceiptTicket &ticket, const RollFormat &format) {
    return renderLines(rollLines(ticket), ticket.rightToLeft, format);
}

QImage renderLines(const QList<RollLine> &lines, bool rightToLeft, const RollFormat &format) {
    loadRollFonts();
    // The image is as wide as the paper's dots, and lines are laid out inside a 4-dot margin on
    // each side.
    const int width = format.dots();
    const int margin = 4;
    const int inner = width - 2 * margin;
    QFont normal;
    normal.setFamilies({QStringLiteral("Cairo"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Bengali"),
                        QStringLiteral("Noto Sans Myanmar")});
    normal.setPixelSize(22);
    // Anti-aliasing is off so glyph edges stay black or white, since raster() turns each pixel
    // into one bit.
    normal.setStyleStrategy(QFont::NoAntialias);
    QFont strong = normal;
    strong.setBold(true);
    QFont large = strong;
    large.setPixelSize(34);
    const Qt::LayoutDirection direction = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;

    // Lays a text out in lines of at most that width; the height it takes.
    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0;
        qreal naturalWidth = 0;
    };
    // Breaks the text at word boundaries, or anywhere when a word is too long, into lines stacked
    // from y 0. naturalWidth is the widest line's text width.
    auto lay = [&](const QString &text, const QFont &font, qreal maxWidth) {
        Laid laid;
        laid.layout = std::make_unique<QTextLayout>(text, font);
        QTextOption option;
        option.setTextDirection(direction);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        laid.layout->setTextOption(option);
        laid.layout->beginLayout();
        qreal y = 0;
        for (;;) {
            QTextLine l = laid.layout->createLine();
            if (!l.isValid()) break;
            l.setLineWidth(maxWidth);
            l.setPosition(QPointF(0, y));
            y += l.height();
            laid.naturalWidth = qMax(laid.naturalWidth, l.naturalTextWidth());
        }
        laid.layout->endLayout();
        laid.height = y;
        return laid;
    };

    // A laid-out line with its text's left edge at x and its top at y.
    auto drawAt = [](QPainter *p, const QTextLine &l, qreal x, qreal y) {
        // Shifts by the text rect's left edge so the glyphs themselves start at x, not the layout
        // line's box.
        const QRectF text = l.naturalTextRect();
        l.draw(p, QPointF(x - text.left(), y - l.y()));
    };
    // Drawn twice: once to measure the height, once on the image.
    auto draw = [&](QPainter *p) {
        // With a null painter it only advances y, so the first pass yields the exact height that
        // the second pass fills.
        qreal y = margin;
        const bool rtl = rightToLeft;
        // The x of a block of that width at the line's start or end.
        auto startX = [&](qreal w) { return rtl ? margin + inner - w : qreal(margin); };
        auto endX = [&](qreal w) { return rtl ? qreal(margin) : margin + inner - w; };
        for (const RollLine &line : lines) {
            if (line.kind == RollLine::Kind::Rule) {
                // A rule is a 2-dot bar inside a 14-dot band.
                if (p) p->fillRect(QRectF(margin, y + 6, inner, 2), Qt::black);
                y += 14;
                continue;
            }
            const QFont &font = line.large ? large : (line.strong ? strong : normal);
            if (line.kind == RollLine::Kind::Centred || line.kind == RollLine::Kind::Text) {
                Laid laid = lay(line.text, font, inner);
                for (int i = 0; i < laid.layout->lineCount(); ++i) {
                    QTextLine l = laid.layout->lineAt(i);
                    const qreal w = l.naturalTextWidth();
                    const qreal x = line.kind == RollLine::Kind::Centred ? margin + (inner - w) / 2 : startX(w);
                    // A line's own x within the layout: where its text starts.
                    if (p) drawAt(p, l, x, y);
                    y += l.height();
                }
                continue;
            }
            // A pair: the amount at the line's end, the label before it.
            Laid amount = lay(line.amount, font, inner);
            const qreal amountWidth = amount.naturalWidth;
            // The label gets what is left after the amount and a 12-dot gap. If that is no more
            // than a third of the line, the label takes the full width and the amount goes below
            // it.
            const qreal room = inner - amountWidth - 12;
            Laid label = lay(line.text, font, room > inner / 3 ? room : inner);
            const bool sameLine = room > inner / 3;
            for (int i = 0; i < label.layout->lineCount(); ++i) {
                QTextLine l = label.layout->lineAt(i);
                const qreal w = l.naturalTextWidth();
                if (p) drawAt(p, l, startX(w), y);
                // On a shared line the last label row does not advance y, so the amount is drawn
                // beside it at the end side.
                if (i + 1 < label.layout->lineCount() || !sameLine) y += l.height();
            }
            QTextLine a = amount.layout->lineAt(0);
            if (p && a.isValid()) drawAt(p, a, endX(amountWidth), y);
            y += a.isValid() ? a.height() : 0;
        }
        // The bottom margin equals the top one: the height is the final y plus 4.
        return int(y + margin);
    };

    // The first pass measures. The image is then allocated at that height and filled white before
    // the real pass.
    const int height = draw(nullptr);
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    draw(&painter);
    painter.end();
    return image;
}

QByteArray encodeReceipt(const ReceiptTicket &ticket, const RollFormat &format) {
    QByteArray out = initialize();
    // Raster sends the whole receipt as one centred image, with no code page or encoder.
    if (format.codePage.compare(QLatin1String("raster"), Qt::CaseInsensitive) == 0) {
        out += align(1);
        out += raster(renderReceipt(ticket, format));
    } else {
        // An unknown page name falls back to PC437, which the table holds.
        const CodePage page = codePageNamed(format.codePage).value_or(*codePageNamed(QStringLiteral("PC437")));
        const TextEncoder encoder(page);
        // Drawing fonts needs a QGuiApplication. Without one, lines that lose characters are
        // printed as text with "?".
        const bool canDraw = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
        out += selectCodePage(page.table);
        for (const RollLine &line : rollLines(ticket)) {
            // A line with characters the page cannot hold goes as an image
            // of itself (a name in another script), where fonts can be drawn.
            bool lostText = false, lostAmount = false;
            // Run only to learn whether characters would be lost; the converted text is discarded.
            encoder.printable(line.text, &lostText);
            encoder.printable(line.amount, &lostAmount);
            if ((lostText || lostAmount) && canDraw) {
                // The line becomes its own image in the receipt's direction and is sent as a
                // raster band.
                out += raster(renderLines({line}, ticket.rightToLeft, format));
                continue;
            }
            const QStringList texts = textLines({line}, format.columns, encoder);
            if (line.kind == RollLine::Kind::Centred) out += align(1);
            // Large lines switch the print mode and reset it to 0 afterwards, and strong lines
            // toggle bold, so no style carries into the next line.
            if (line.large) out += printMode(0x38);
            else if (line.strong) out += bold(true);
            for (const QString &text : texts) out += encoder.encode(text) + '\n';
            if (line.large) out += printMode(0);
            else if (line.strong) out += bold(false);
            if (line.kind == RollLine::Kind::Centred) out += align(0);
        }
    }
    // The invoice number as a code the counter can scan, and as text.
    const QByteArray number = format.qrCode ? ticket.invoiceNo.toUtf8() : ticket.invoiceNo.toLatin1();
    if (!ticket.invoiceNo.isEmpty()) {
        out += align(1);
        // A barcode as wide as the paper at most, or the QR code when even
        // its narrowest bars would not fit.
        const std::optional<int> module = barcodeModuleDots(int(number.size()), format.dots());
        // The QR code is used when configured or when no module width fits. 30 characters need 385
        // modules, which is 770 dots at 2 and too wide for a 576-dot roll.
        out += format.qrCode || !module ? qrCode(ticket.invoiceNo.toUtf8()) : barcode128(number, *module);
        out += '\n';
        out += align(0);
    }
    // Feeds three lines before the cut command.
    out += feedLines(3);
    out += feedAndCut();
    return out;
}

}  // namespace EscPos
