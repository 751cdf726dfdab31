#include "platform/html_print_layout.h"
#include <QAbstractTextDocumentLayout>
#include <QDebug>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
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

// The value of an attribute in a tag's attribute text ("" when absent).
QString attribute(const QString &attributes, const QString &name) {
    const QRegularExpression re(QStringLiteral("(?:^|\\s)%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name), kOptions);
    const auto m = re.match(attributes);
    if (!m.hasMatch()) return {};
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0) return m.captured(i);
    return {};
}

// The children of a piece of markup at its top level: each element with
// what it holds, and each run of text that is not blank (line breaks left
// out); nullopt when the markup does not close what it opens.
std::optional<QStringList> topLevelChildren(const QString &html) {
    static const QStringList empty{QStringLiteral("br"), QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"),
                                   QStringLiteral("meta"), QStringLiteral("wbr"), QStringLiteral("link")};
    QStringList out;
    int depth = 0;
    qsizetype start = 0;
    auto text = [&](qsizetype end) {
        const QString run = html.mid(start, end - start).trimmed();
        if (!QString(run).remove(QLatin1String("&nbsp;")).trimmed().isEmpty()) out << run;
    };
    for (qsizetype i = 0, n = html.size(); i < n;) {
        if (html[i] != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const qsizetype end = html.indexOf(QLatin1Char('>'), i);
        if (end < 0) return std::nullopt;
        const QString tag = html.mid(i + 1, end - i - 1).trimmed();
        const bool closing = tag.startsWith(QLatin1Char('/'));
        const QString name = tag.mid(closing ? 1 : 0).section(QRegularExpression(QStringLiteral("[\\s/]")), 0, 0).toLower();
        const bool alone = !closing && (tag.endsWith(QLatin1Char('/')) || empty.contains(name) || tag.startsWith(QLatin1Char('!')));
        if (depth == 0 && !closing) {
            text(i);
            start = i;
        }
        if (closing) {
            if (--depth < 0) return std::nullopt;
            if (depth == 0) {
                out << html.mid(start, end + 1 - start);
                start = end + 1;
            }
        } else if (alone) {
            if (depth == 0) start = end + 1;  // a line break or a rule between children: nothing of its own
        } else {
            ++depth;
        }
        i = end + 1;
    }
    if (depth != 0) return std::nullopt;
    text(html.size());
    return out;
}

// How CSS declarations lay a block out: as a flex row, a flex column, or neither.
enum class FlexKind { None, Row, Column };
FlexKind flexKind(const QString &declarations) {
    static const QRegularExpression flex(QStringLiteral("(?:^|[;{\\s])display\\s*:\\s*(?:inline-)?flex\\b"), kOptions);
    static const QRegularExpression column(QStringLiteral("flex-(?:direction|flow)\\s*:\\s*column"), kOptions);
    if (!flex.match(declarations).hasMatch()) return FlexKind::None;
    return column.match(declarations).hasMatch() ? FlexKind::Column : FlexKind::Row;
}

// A cell's text is a figure (an amount with its sign or symbol, a
// quantity): digits with separators, at most a three-letter symbol.
bool isFigure(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 40) return false;
    int letters = 0;
    bool digit = false;
    for (const QChar c : t) {
        if (c.isDigit()) digit = true;
        else if (c.isLetter()) ++letters;
    }
    return digit && letters <= 3;
}

// Every table cell keeps a gap from its neighbours, whatever padding the
// page gives it (a page may give none), and a cell that holds a figure is
// not broken inside it: QTextDocument breaks a word anywhere to fit a cell,
// and "36,530.000" read over two lines is another figure.
void keepCellsApart(QTextFrame *frame) {
    constexpr double kGap = 6;  // CSS pixels on each side of a cell's content
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            const double padding = table->format().cellPadding();
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c) continue;  // part of a spanning cell
                    QTextTableCellFormat format = cell.format().toTableCellFormat();
                    const double left = format.hasProperty(QTextFormat::TableCellLeftPadding) ? format.leftPadding() : padding;
                    const double right = format.hasProperty(QTextFormat::TableCellRightPadding) ? format.rightPadding() : padding;
                    if (left < kGap) format.setLeftPadding(kGap);
                    if (right < kGap) format.setRightPadding(kGap);
                    cell.setFormat(format);
                    QTextCursor text(cell.firstCursorPosition());
                    text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    if (!isFigure(text.selectedText())) continue;
                    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                        const QTextBlock block = it.currentBlock();
                        if (!block.isValid()) continue;
                        QTextBlockFormat whole = block.blockFormat();
                        whole.setNonBreakableLines(true);
                        QTextCursor(block).setBlockFormat(whole);
                    }
                }
        }
        keepCellsApart(child);
    }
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

    // Flex blocks: a block that the page lays out as a flex row (the class
    // "flex-box", a class its style sheet makes display: flex, or its own
    // style) and that holds no other block becomes a one-row table, a cell
    // for each of its children, so that they stand side by side and apart; a
    // flex column puts each child on a line of its own. (QTextDocument has no
    // flex layout: it would run the children together on one line.)
    static const QRegularExpression classRule(QStringLiteral("\\.([\\w-]+)\\s*\\{([^}]*)\\}"), kOptions);
    QHash<QString, FlexKind> flexClasses{{QStringLiteral("flex-box"), FlexKind::Row}};
    for (auto it = classRule.globalMatch(out.styleSheet); it.hasNext();) {
        const auto rule = it.next();
        if (const FlexKind kind = flexKind(rule.captured(2)); kind != FlexKind::None) flexClasses.insert(rule.captured(1).toLower(), kind);
    }
    static const QRegularExpression innerBlock(QStringLiteral("<div\\b([^>]*)>((?:(?!<div\\b|</div\\s*>).)*)</div\\s*>"), kOptions);
    html = replaceEach(html, innerBlock, [&flexClasses](const QRegularExpressionMatch &m) {
        const QString classes = attribute(m.captured(1), QStringLiteral("class"));
        FlexKind kind = flexKind(attribute(m.captured(1), QStringLiteral("style")));
        for (const QString &name : classes.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (kind == FlexKind::None) kind = flexClasses.value(name.toLower(), FlexKind::None);
        if (kind == FlexKind::None) return m.captured(0);
        const auto children = topLevelChildren(m.captured(2));
        if (!children || children->size() < 2) return m.captured(0);
        if (kind == FlexKind::Column) {
            QString lines;
            for (const QString &child : *children) lines += QStringLiteral("<div>") + child + QStringLiteral("</div>");
            return QStringLiteral("<div%1>%2</div>").arg(m.captured(1), lines);
        }
        const QString width = QString::number(100.0 / double(children->size()), 'g', 4) + QLatin1Char('%');
        QString cells;
        for (qsizetype i = 0; i < children->size(); ++i) {
            static const QRegularExpression paragraph(QStringLiteral("^<p\\b"), kOptions);
            // A paragraph carries its own alignment; other children keep the
            // first at the start and the rest at the end of their cells.
            const bool aligned = paragraph.match(children->at(i)).hasMatch() || i == 0;
            cells += QStringLiteral("<td width=\"%1\"%2>%3</td>")
                         .arg(width, aligned ? QString() : QStringLiteral(" align=\"right\""), children->at(i));
        }
        return QStringLiteral("<table class=\"%1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>%2</tr></table>")
            .arg(classes.toHtmlEscaped(), cells);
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
    document.setUndoRedoEnabled(false);
    document.setHtml(adapted.html);
    {
        // One change for the layout, not one per cell.
        QTextCursor edit(&document);
        edit.beginEditBlock();
        keepCellsApart(document.rootFrame());
        edit.endEditBlock();
    }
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
    // What does not fit the paper's width (a table of figures on a narrow
    // roll) is shrunk to fit, as a browser prints it, rather than cut off.
    // The text keeps room beside the figures (a third more than they need),
    // and is shrunk to half its size at most.
    double shrink = 1;
    const QSizeF paper = document.pageSize();
    const double used = document.documentLayout()->documentSize().width();
    if (used > paper.width() + 0.5) {
        shrink = std::max(0.5, paper.width() / (used * 4 / 3));
        document.setPageSize(paper / shrink);
    }

    QPainter painter;
    if (!painter.begin(&device)) return false;
    const double scale = device.logicalDpiX() / kCssDpi;
    painter.scale(scale * shrink, device.logicalDpiY() / kCssDpi * shrink);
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
