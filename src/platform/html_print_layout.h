#pragma once
#include <QCoroTask>
#include <QSizeF>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QTextDocument;

// Lays an HTML page (a receipt, the local one or the back end's) out on
// paper with QTextDocument so that it reads as a browser would print it.
// QTextDocument knows a subset of HTML and CSS; the page's markup is adapted
// where the two differ:
//  - style sheets apply to the whole page (QTextDocument would apply a sheet
//    only to what follows it) and their print media rules apply;
//  - CSS pixels are 1/96 inch whatever the printer's resolution;
//  - "&nbsp" without its ";" is a no-break space, as in browsers;
//  - a flex row (the "flex-box" class, a class the page's style sheet makes
//    display: flex, or a block's own style) that holds no other block
//    becomes a one-row table with a cell for each child, and a flex column
//    puts each child on a line of its own (QTextDocument has no flex layout
//    and would run the children together);
//  - every table cell keeps a gap of 6 CSS pixels from its neighbours, and a
//    cell that holds a figure is not broken inside it;
//  - what is wider than the paper (figures on a narrow roll) is shrunk to
//    fit, to half its size at most;
//  - a block with the "border-top" class gets a rule above it, and an empty
//    block with a bottom border ("border-bottom", "bb-lg") becomes a rule
//    (QTextDocument draws borders only around tables);
//  - in a right-to-left page the cells of each table row run from the right
//    (QTextDocument keeps table columns left to right).
//
// The page is laid out as a document of its own: it loads nothing from
// outside itself (no picture, background or style sheet a page names, no
// local file or device), and markup that QTextDocument could not lay out in
// a moment (more than 1 MB, more than 2,000 tables, tables nested more than
// 6 deep, a word of more than 5,000 characters; a receipt has a few tables,
// nested two deep) is refused as a whole: within these bounds a page is laid
// out in about two seconds at most, where 2,000 nested tables took minutes.
//
// Elements nested deeper than kMaxDepth (any element: 10,000 nested inline
// tags or divs cost QTextDocument minutes) are flattened: their tags go and
// their text stays. The markup is also closed as HTML closes it (an end tag
// closes the elements left open inside it, an unclosed paragraph ends at the
// next one), so the adaptation below always finds an element's end near it.
// The page is laid out off the window thread (renderAside), so even a page
// at the bounds never holds the window.
namespace HtmlPrintLayout {

constexpr int kMaxDepth = 40;

// The page with its elements nested at most maxDepth deep and its end tags
// made explicit; `flattened` gets the number of elements whose tags went.
QString boundNesting(const QString &html, int maxDepth = kMaxDepth, int *flattened = nullptr);
// How deep the page's elements nest (unclosed paragraphs, list items and
// cells closed as HTML closes them).
int nestingDepth(const QString &html);

// Why the page is not laid out, or empty when it is within the bounds above.
QString refusal(const QString &html);

struct Adapted {
    QString html;        // the markup without its style elements
    QString styleSheet;  // the page's style sheets, in page order
    bool rightToLeft = false;
};
Adapted adapt(const QString &html);

// Puts the adapted page into the document, laid out in CSS pixels for pages
// of the given size in points.
void prepare(QTextDocument &document, const QString &html, const QSizeF &pagePoints, bool noPageMargins);
void prepareAdapted(QTextDocument &document, const Adapted &adapted, const QSizeF &pagePoints, bool noPageMargins);

// Lays the page out on the device's page format and paints every page.
// False when the page is refused or the device cannot be painted on.
bool render(const QString &html, QPagedPaintDevice &device);
// The same on a thread of the page layout's own (one page at a time), the
// calling thread's event loop turning meanwhile. The device must stay until
// the task completes, and nothing else may use it meanwhile.
QCoro::Task<bool> renderAside(const QString &html, QPagedPaintDevice &device);
// Runs the work on that thread; completes when it is done. The work is
// copied before the first suspension (g++ 12 destroys a by-value coroutine
// argument made from a temporary twice).
QCoro::Task<> runAside(const std::function<void()> &work);

}  // namespace HtmlPrintLayout
