#include "platform/html_print_layout.h"
#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QImage>
#include <QPageLayout>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <optional>

namespace {

constexpr double kCssDpi = 96.0;
constexpr auto kOptions = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

// Replaces every match by what the function makes of it.
template <typename F>
QString replaceEach(const QString &text, const QRegularExpression &re, F make) {
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += make(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

bool hasClass(const QString &classes, const QString &name) {
    return classes.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).contains(name, Qt::CaseInsensitive);
}

// A layout device of 96 dots per inch: CSS pixels and points keep their sizes.
QImage &cssPixelDevice() {
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = qRound(kCssDpi / 0.0254);
        i.setDotsPerMeterX(dotsPerMeter);
        i.setDotsPerMeterY(dotsPerMeter);
        return i;
    }();
    return image;
}

// A document that finds only what the page itself holds: every picture,
// background or style sheet it names outside itself is left out, so no page
// reads a local file, waits on a device or asks the network.
class PageDocument : public QTextDocument {
protected:
    // A picture is an empty one (given none, QTextDocument would load the
    // file the page names itself); anything else is nothing.
    QVariant loadResource(int type, const QUrl &) override {
        if (type != QTextDocument::ImageResource) return {};
        QImage none(1, 1, QImage::Format_ARGB32);
        none.fill(Qt::transparent);
        return none;
    }
};

constexpr qsizetype kMaxPageChars = 1 << 20;
constexpr int kMaxTables = 2000;
constexpr int kMaxTableDepth = 6;
constexpr qsizetype kMaxWordChars = 5000;

}  // namespace

namespace HtmlPrintLayout {

QString refusal(const QString &html) {
    if (html.size() > kMaxPageChars) return QStringLiteral("the page is larger than %1 characters").arg(kMaxPageChars);
    int tables = 0, depth = 0;
    qsizetype word = 0;
    for (qsizetype i = 0, n = html.size(); i < n; ++i) {
        const QChar c = html[i];
        if (c == QLatin1Char('<')) {
            word = 0;
            const QStringView tag = QStringView(html).mid(i + 1, 6);
            if (tag.startsWith(QLatin1String("table"), Qt::CaseInsensitive)) {
                if (++tables > kMaxTables) return QStringLiteral("the page has more than %1 tables").arg(kMaxTables);
                if (++depth > kMaxTableDepth)
                    return QStringLiteral("the page nests tables more than %1 deep").arg(kMaxTableDepth);
            } else if (tag.startsWith(QLatin1String("/table"), Qt::CaseInsensitive)) {
                depth = qMax(0, depth - 1);
            }
            const qsizetype end = html.indexOf(QLatin1Char('>'), i);
            if (end < 0) break;
            i = end;
            continue;
        }
        if (c.isSpace()) word = 0;
        else if (++word > kMaxWordChars)
            return QStringLiteral("the page has a word of more than %1 characters").arg(kMaxWordChars);
    }
    return {};
}

Adapted adapt(const QString &source) {
    Adapted out;
    QString html = source;

    static const QRegularExpression style(QStringLiteral("<style\\b[^>]*>(.*?)</style\\s*>"), kOptions);
    for (auto it = style.globalMatch(html); it.hasNext();) out.styleSheet += it.next().captured(1) + QLatin1Char('\n');
    html.remove(style);

    // Nothing outside the page: pictures, linked style sheets, background
    // attributes and CSS addresses go (QTextDocument would read a picture's
    // file by its name, a device or FIFO included).
    static const QRegularExpression outside(QStringLiteral("<(?:img|link)\\b[^>]*>"), kOptions);
    html.remove(outside);
    static const QRegularExpression backgroundAttribute(
        QStringLiteral("(<[a-z][^>]*?)\\sbackground\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s>]+)"), kOptions);
    for (qsizetype before = -1; before != html.size();) {
        before = html.size();
        html.replace(backgroundAttribute, QStringLiteral("\\1"));
    }
    static const QRegularExpression address(QStringLiteral("url\\s*\\([^)]*\\)"), kOptions);
    html.replace(address, QStringLiteral("none"));
    out.styleSheet.replace(address, QStringLiteral("none"));

    static const QRegularExpression nbsp(QStringLiteral("&nbsp(?!;)"));
    html.replace(nbsp, QStringLiteral("&nbsp;"));

    static const QRegularExpression flexRow(
        QStringLiteral("<div\\s+class\\s*=\\s*\"([^\"]*)\"\\s*>\\s*<p\\b([^>]*)>(.*?)</p>\\s*<p\\b([^>]*)>(.*?)</p>\\s*</div>"),
        kOptions);
    html = replaceEach(html, flexRow, [](const QRegularExpressionMatch &m) {
        if (!hasClass(m.captured(1), QStringLiteral("flex-box"))) return m.captured(0);
        return QStringLiteral(
                   "<table class=\"%1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                   "<td width=\"50%\"><p%2>%3</p></td><td width=\"50%\"><p%4>%5</p></td></tr></table>")
            .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5));
    });

    // Rules for bordered blocks.
    static const QRegularExpression emptyBlock(
        QStringLiteral("<div\\s+class\\s*=\\s*\"([^\"]*)\"\\s*>((?:\\s|&nbsp;)*)</div>"), kOptions);
    html = replaceEach(html, emptyBlock, [](const QRegularExpressionMatch &m) {
        const QString classes = m.captured(1);
        if (hasClass(classes, QStringLiteral("border-bottom")) || hasClass(classes, QStringLiteral("bb-lg")) ||
            hasClass(classes, QStringLiteral("border-top")))
            return QStringLiteral("<hr>");
        return m.captured(0);
    });
    static const QRegularExpression openBlock(QStringLiteral("<div\\s+class\\s*=\\s*\"([^\"]*)\"[^>]*>"), kOptions);
    html = replaceEach(html, openBlock, [](const QRegularExpressionMatch &m) {
        if (hasClass(m.captured(1), QStringLiteral("border-top"))) return QStringLiteral("<hr>") + m.captured(0);
        return m.captured(0);
    });

    static const QRegularExpression rtl(QStringLiteral("<[a-z][^>]*\\bdir\\s*=\\s*[\"']?rtl\\b"), kOptions);
    out.rightToLeft = rtl.match(html).hasMatch();
    if (out.rightToLeft) {
        static const QRegularExpression tableRow(QStringLiteral("(<tr\\b[^>]*>)(.*?)(</tr\\s*>)"), kOptions);
        static const QRegularExpression cell(QStringLiteral("<(td|th)\\b.*?</\\1\\s*>"), kOptions);
        html = replaceEach(html, tableRow, [](const QRegularExpressionMatch &m) {
            const QString inner = m.captured(2);
            if (inner.contains(QLatin1String("<table"), Qt::CaseInsensitive)) return m.captured(0);
            QStringList cells;
            for (auto it = cell.globalMatch(inner); it.hasNext();) cells.prepend(it.next().captured(0));
            if (cells.size() < 2) return m.captured(0);
            return m.captured(1) + cells.join(QString()) + m.captured(3);
        });
    }
    out.html = html;
    return out;
}

void prepare(QTextDocument &document, const QString &html, const QSizeF &pagePoints, bool noPageMargins) {
    prepareAdapted(document, adapt(html), pagePoints, noPageMargins);
}

void prepareAdapted(QTextDocument &document, const Adapted &adapted, const QSizeF &pagePoints, bool noPageMargins) {
    document.documentLayout()->setPaintDevice(&cssPixelDevice());
    document.setUseDesignMetrics(true);  // metrics that scale with the page
    document.setMetaInformation(QTextDocument::CssMedia, QStringLiteral("print"));
    document.setDefaultStyleSheet(adapted.styleSheet);
    if (adapted.rightToLeft) {
        QTextOption option = document.defaultTextOption();
        option.setTextDirection(Qt::RightToLeft);
        document.setDefaultTextOption(option);
    }
    // A page without margins still keeps the text 10 mm off the paper's edge.
    document.setDocumentMargin(noPageMargins ? 10 / 25.4 * kCssDpi : 4);
    document.setHtml(adapted.html);
    document.setPageSize(pagePoints * (kCssDpi / 72.0));
}

bool render(const QString &html, QPagedPaintDevice &device) {
    const QPageLayout layout = device.pageLayout();
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    const bool noMargins = margins.left() < 1 && margins.top() < 1 && margins.right() < 1 && margins.bottom() < 1;
    // The size first: the adaptation itself must not take long.
    QString refused = refusal(html.size() > kMaxPageChars ? html : QString());
    std::optional<Adapted> adapted;
    if (refused.isEmpty()) refused = refusal((adapted = adapt(html))->html);
    if (!refused.isEmpty()) {
        qWarning().noquote() << "The receipt page is not laid out:" << refused;
        return false;
    }
    PageDocument document;
    prepareAdapted(document, *adapted, layout.paintRect(QPageLayout::Point).size(), noMargins);

    QPainter painter;
    if (!painter.begin(&device)) return false;
    const double scale = device.logicalDpiX() / kCssDpi;
    painter.scale(scale, device.logicalDpiY() / kCssDpi);
    const QSizeF page = document.pageSize();
    const QPageRanges chosen = device.pageRanges();  // the print dialog's page range, if any
    bool first = true;
    for (int i = 0; i < document.pageCount(); ++i) {
        if (!chosen.isEmpty() && !chosen.contains(i + 1)) continue;
        if (!first) device.newPage();
        first = false;
        painter.save();
        painter.translate(0, -i * page.height());
        document.drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
        painter.restore();
    }
    painter.end();
    return true;
}

}  // namespace HtmlPrintLayout
