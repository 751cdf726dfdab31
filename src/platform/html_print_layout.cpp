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
#include <QCoreApplication>
#include <QCoroSignal>
#include <QFutureWatcher>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <limits>
#include <memory>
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

// Elements without content (no end tag), and elements whose content is
// text up to their own end tag.
bool isVoidElement(const QString &name) {
    static const QSet<QString> names{"area", "base", "br", "col", "embed", "hr", "img", "input", "keygen",
                                     "link", "meta", "param", "source", "track", "wbr"};
    return names.contains(name);
}
bool isRawTextElement(const QString &name) {
    return name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("textarea") ||
           name == QLatin1String("title") || name == QLatin1String("xmp");
}
bool isCell(const QString &name) { return name == QLatin1String("td") || name == QLatin1String("th"); }

// One pass over the markup as HTML nests it: every element's depth counted
// (an end tag closes what is left open inside it; a paragraph, list item,
// cell or row ends where the next one starts; an end tag of nothing open is
// nothing). With `out`, the markup is written again with the elements
// deeper than maxDepth flattened (their tags gone, their text kept; the
// content of a flattened script or style goes) and every end tag explicit.
// Linear in the length of the page.
int walkNesting(const QString &html, int maxDepth, QString *out, int *flattened) {
    struct Open {
        QString name;
        bool kept;
    };
    QList<Open> stack;
    QHash<QString, int> openCount;
    int deepest = 0, gone = 0;
    const auto put = [out](QStringView piece) {
        if (out) out->append(piece);
    };
    const auto popTop = [&] {
        const Open top = stack.takeLast();
        if (--openCount[top.name] <= 0) openCount.remove(top.name);
        if (top.kept && out) *out += QStringLiteral("</") + top.name + QLatin1Char('>');
    };
    const auto topIs = [&](auto test) { return !stack.isEmpty() && test(stack.last().name); };
    const QStringView text(html);
    const qsizetype n = html.size();
    if (out) out->reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            put(text.mid(i));
            break;
        }
        put(text.mid(i, lt - i));
        if (text.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), lt + 4);
            if (end < 0) break;  // the rest is a comment
            put(text.mid(lt, end + 3 - lt));
            i = end + 3;
            continue;
        }
        const bool closing = lt + 1 < n && html[lt + 1] == QLatin1Char('/');
        const qsizetype nameStart = lt + 1 + (closing ? 1 : 0);
        if (nameStart < n && !closing && (html[nameStart] == QLatin1Char('!') || html[nameStart] == QLatin1Char('?'))) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), nameStart);
            if (end < 0) {
                put(text.mid(lt));
                break;
            }
            put(text.mid(lt, end + 1 - lt));  // a declaration
            i = end + 1;
            continue;
        }
        if (nameStart >= n || !html[nameStart].isLetter()) {  // a "<" of the text
            put(text.mid(lt, 1));
            i = lt + 1;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && (html[nameEnd].isLetterOrNumber() || html[nameEnd] == QLatin1Char('-') ||
                               html[nameEnd] == QLatin1Char(':')))
            ++nameEnd;
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        // The tag's end: the first ">" outside a quoted attribute value.
        qsizetype end = nameEnd;
        QChar quote;
        for (; end < n; ++end) {
            const QChar c = html[end];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        if (end >= n) {  // a tag that never ends: the rest is text
            put(text.mid(lt));
            break;
        }
        const QStringView tag = text.mid(lt, end + 1 - lt);
        i = end + 1;
        if (closing) {
            if (!openCount.contains(name)) continue;  // closes nothing that is open
            while (!stack.isEmpty()) {
                const bool match = stack.last().name == name;
                popTop();
                if (match) break;
            }
            continue;
        }
        if (isVoidElement(name) || html[end - 1] == QLatin1Char('/')) {
            put(tag);
            continue;
        }
        // Where HTML ends an element without its end tag.
        if (name == QLatin1String("p") || name == QLatin1String("li") || name == QLatin1String("option")) {
            if (topIs([&](const QString &t) { return t == name; })) popTop();
        } else if (name == QLatin1String("dt") || name == QLatin1String("dd")) {
            if (topIs([](const QString &t) { return t == QLatin1String("dt") || t == QLatin1String("dd"); })) popTop();
        } else if (isCell(name)) {
            if (topIs(isCell)) popTop();
        } else if (name == QLatin1String("tr")) {
            if (topIs(isCell)) popTop();
            if (topIs([](const QString &t) { return t == QLatin1String("tr"); })) popTop();
        }
        const bool kept = stack.size() < maxDepth;
        stack.append({name, kept});
        ++openCount[name];
        deepest = qMax(deepest, int(stack.size()));
        if (kept) put(tag);
        else ++gone;
        if (isRawTextElement(name)) {
            qsizetype close = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            if (close < 0) close = n;
            const bool script = name == QLatin1String("script") || name == QLatin1String("style");
            if (kept || !script) put(text.mid(i, close - i));
            i = close;
        }
    }
    while (!stack.isEmpty()) popTop();
    if (flattened) *flattened = gone;
    return deepest;
}

constexpr qsizetype kMaxPageChars = 1 << 20;
constexpr int kMaxTables = 2000;
constexpr int kMaxTableDepth = 6;
constexpr qsizetype kMaxWordChars = 5000;

}  // namespace

namespace HtmlPrintLayout {

QString boundNesting(const QString &html, int maxDepth, int *flattened) {
    QString out;
    walkNesting(html, qMax(1, maxDepth), &out, flattened);
    return out;
}

int nestingDepth(const QString &html) { return walkNesting(html, std::numeric_limits<int>::max(), nullptr, nullptr); }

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
    if (refused.isEmpty()) {
        int flattened = 0;
        const QString bounded = boundNesting(html, kMaxDepth, &flattened);
        if (flattened > 0)
            qInfo().noquote() << "The receipt page nests" << flattened << "elements deeper than" << kMaxDepth
                              << "- their text is laid out without them";
        refused = refusal((adapted = adapt(bounded))->html);
    }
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

namespace {
// The thread of the page layout: pages are laid out one at a time, beside
// the window and beside the work of the shared pool.
QThreadPool &layoutPool() {
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(1);
        made->setObjectName(QStringLiteral("pageLayout"));
        return made;
    }();
    return *pool;
}
}  // namespace

QCoro::Task<> runAside(const std::function<void()> &workRef) {
    std::function<void()> work = workRef;  // copied before the first suspension
    QFutureWatcher<void> watcher;
    watcher.setFuture(QtConcurrent::run(&layoutPool(), std::move(work)));
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QFutureWatcherBase::finished);
}

QCoro::Task<bool> renderAside(const QString &htmlRef, QPagedPaintDevice &device) {
    const QString html = htmlRef;
    QPagedPaintDevice *target = &device;
    auto done = std::make_shared<bool>(false);
    // A named work, not a temporary in the co_await (g++ 12 destroys those twice).
    const std::function<void()> lay = [html, target, done] { *done = render(html, *target); };
    co_await runAside(lay);
    co_return *done;
}

}  // namespace HtmlPrintLayout
