// The reports hub, the product stock report, the profit and loss report and
// the figures table, driven like a shop's staff would: what they show, the
// search, sort, paging and export, and what a failed download looks like.
// Pictures of the shipments screen and the three report screens in English
// and Arabic: TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a ... ui_tests report_screens screenshots
#include "notice_spy.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/product_stock_report/product_stock_report_screen.h"
#include "pages/profit_loss_report/profit_loss_report_screen.h"
#include "pages/report/report_screen.h"
#include "pages/shipment/shipment.h"
#include "pages/units/units_screen.h"
#include "platform/documents.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/choice_box.h"
#include "ui/screen_frame.h"
#include "apis/http.h"
#include "config.h"
#include "ui/overlay_dialog.h"
#include "ui/toast.h"
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {
using backend::Override;

// A page count as the pagers show it: kept left to right inside any text.
QString ltr(const QString &text) { return QChar(0x2066) + text + QChar(0x2069); }

// Every card of the page at its full size (the grid's width by its ratio),
// none over another, and every title whole (wrapped, never cut).
void checkCards(ProfitLossReportScreen *s) {
    // The first card's size is the reference that every other card must equal; the 300 by 60 floor
    // keeps a set of zero-sized cards from passing the equality checks below.
    const QList<MetricCard *> cards = s->cards();
    QVERIFY(!cards.isEmpty());
    // Retries until the first card is shown, so the sizes read next belong to a card on screen.
    QTRY_VERIFY(cards[0]->isVisible());
    const QSize first = cards[0]->size();
    QVERIFY2(first.width() >= 300 && first.height() >= 60, qPrintable(QStringLiteral("%1 x %2").arg(first.width()).arg(first.height())));
    for (int i = 0; i < cards.size(); ++i) {
        QCOMPARE(cards[i]->size(), first);
        // Each pair is compared once (j starts past i): 8 cards give 28 checks, and 3 cards give
        // 3.
        for (int j = i + 1; j < cards.size(); ++j) QVERIFY(!cards[i]->geometry().intersects(cards[j]->geometry()));
        QLabel *title = cards[i]->titleLabel();
        // heightForWidth at the label's own width is the height the wrapped text needs; if that is
        // more than the label has, the last lines are cut off.
        QVERIFY2(title->heightForWidth(title->width()) <= title->height(), qPrintable(title->text()));
        // A single word cannot be wrapped, so each space-separated word must fit the label's width
        // on its own or it would be clipped sideways.
        for (const QString &word : title->text().split(' '))
            QVERIFY(title->fontMetrics().horizontalAdvance(word) <= title->width());
    }
}

// Titles come back in the order the cards are shown, so comparing with a list checks the order
// too.
QStringList cardTitles(ProfitLossReportScreen *s) {
    QStringList out;
    for (MetricCard *c : s->cards()) out << c->title();
    return out;
}

// Opens the route and waits up to 5 seconds for both the translations and the first load; a
// timeout only warns, and the screen is still returned so the caller's own checks fail with a
// clearer message.
ProfitLossReportScreen *openProfitLoss(ScreenDriver &d) {
    d.open("/ProfitLossReport");
    auto *s = d.page<ProfitLossReportScreen>();
    // The null check skips the wait when no page of that type was found; the caller's QVERIFY then
    // reports it.
    if (s && !QTest::qWaitFor([&] { return s->translationsReady() && !s->state()->isLoading(); }, 5000))
        qWarning("the report never loaded");
    return s;
}

// Same as openProfitLoss, without waiting for translations.
ProductStockReportScreen *openStock(ScreenDriver &d) {
    d.open("/ProductStockReport");
    auto *s = d.page<ProductStockReportScreen>();
    if (s && !QTest::qWaitFor([&] { return !s->state()->isLoading(); }, 5000)) qWarning("the stock report never loaded");
    return s;
}

// Reads one column from top to bottom; every row must hold an item in that column, since item() is
// dereferenced without a check.
QStringList tableColumn(QTableWidget *t, int column) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, column)->text();
    return out;
}

// Clicks the middle of the section where it now sits in the viewport: a section at 120 with width
// 80 is clicked at x = 160, half the header's height down.
void clickHeader(QTableWidget *t, int section) {
    QHeaderView *h = t->horizontalHeader();
    const int x = h->sectionViewportPosition(section) + h->sectionSize(section) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
}
}  // namespace

// Each private slot is a Qt Test function; init and cleanup run around every one of them, data
// rows included.
class ReportScreensTest : public QObject {
    Q_OBJECT

private slots:
    // Every test starts from a fresh fixture, and it fails at once if the fixture cannot start.
    void init() {
        QVERIFY(ScreenFixture::start());
    }
    // Overrides and the 300 ms timeout set by stockReportFails are undone here, so a fault from
    // one test cannot reach the next one.
    void cleanup() {
        TestEnv::backend().clearOverrides();
        Http::setTimeoutMs(30000);
        ScreenFixture::finish();
    }

    // ---- the hub

    // The texts of the language, or the English fallbacks where it has none;
    // the filter only says "coming soon"; the cards lead on, by mouse or keyboard.
    void hub() {
        // The first titles come from the fixture's language; later checks against the English
        // fallbacks differ from them, as with "Profit and loss" and "Profit and Loss".
        ScreenDriver d;
        d.open("/ReportScreen");
        auto *hub = d.page<ReportScreen>();
        QVERIFY(hub);
        QCOMPARE(hub->appBar()->title(), QString("Reports"));
        QCOMPARE(hub->profitLossCard()->title(), QString("Profit and loss"));
        QCOMPARE(hub->stockCard()->description(), QString("Track inventory levels"));
        // The profit and loss card gets the focus on opening, which the Return key below relies
        // on.
        QVERIFY(QTest::qWaitFor([&] { return hub->profitLossCard()->hasFocus(); }, 2000));
        QVERIFY(ScreenDriver::click(hub->filterButton()));
        QCOMPARE(ScreenDriver::toast(), QString("Coming soon!"));
        // The filter only shows a toast, and the route stack still holds just the hub.
        QCOMPARE(d.navigator()->routeNames(), QStringList{"/ReportScreen"});
        // The keyboard path: Return on the focused card opens its report.
        QTest::keyClick(hub->profitLossCard(), Qt::Key_Return);
        QCOMPARE(d.route(), QString("/ProfitLossReport"));
        d.navigator()->pop();
        // The mouse path, to the other card; each visit is popped so that the hub is on top again.
        QVERIFY(ScreenDriver::click(hub->stockCard()));
        QCOMPARE(d.navigator()->routeNames(), (QStringList{"/ReportScreen", "/ProductStockReport"}));
        d.navigator()->pop();
        // a language without these keys: the English fallbacks
        AppLocalizations::setCurrent(std::make_shared<AppLocalizations>("en"));
        // The event is sent straight to the hub, so only this screen retitles; no application-wide
        // language change is needed.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(hub, &change);
        QCOMPARE(hub->appBar()->title(), QString("Reports"));
        QCOMPARE(hub->heading()->text(), QString("Overview Reports"));
        QCOMPARE(hub->subheading()->text(), QString("Select a report to view details"));
        QCOMPARE(hub->profitLossCard()->title(), QString("Profit and Loss"));
        QCOMPARE(hub->profitLossCard()->description(), QString("View financial performance"));
        QCOMPARE(hub->stockCard()->title(), QString("Products Stock"));
        // the hover grows the card
        QTest::mouseMove(hub->stockCard(), hub->stockCard()->rect().center());
        QVERIFY(QTest::qWaitFor([&] { return hub->stockCard()->scale() > 1.029; }, 2000));
    }

    // ---- the product stock report

    // Totals, cards and pager; the table with its sort; the search and the details.
    void stockReport() {
        // The totals rely on the backend's stock data: 12 products, 6 of them low.
        ScreenDriver d;
        ProductStockReportScreen *s = openStock(d);
        QVERIFY(s);
        QCOMPARE(s->appBar()->title(), QString("Products stock"));
        QCOMPARE(s->totalTile()->value()->text(), QString("12"));
        QCOMPARE(s->lowTile()->value()->text(), QString("6"));
        QCOMPARE(s->valueTile()->value()->text(), QString("2,085.53"));
        // 10 cards a page for 12 products gives two pages, and the second holds the remaining 2.
        QCOMPARE(s->cards().size(), 10);
        QVERIFY(s->cards()[0]->text().startsWith("Espresso beans 1 kg\nStock: 42.0000\nTotal sold: 120.0000\nCategory: Coffee"));
        QCOMPARE(s->frame()->shownPage(), QString("content"));
        QVERIFY(s->pager()->isVisible());
        // The page count is wrapped by ltr() so that "1 / 2" keeps its order inside any text.
        QCOMPARE(s->pagerText()->text(), "Page " + ltr("1 / 2"));
        QVERIFY(!s->backButton()->isEnabled());
        QVERIFY(ScreenDriver::click(s->forwardButton()));
        QCOMPARE(s->cards().size(), 2);
        QCOMPARE(s->pagerText()->text(), "Page " + ltr("2 / 2"));
        QVERIFY(!s->forwardButton()->isEnabled());
        // the table, sorted by stock twice: ascending, then descending (the page stays)
        QVERIFY(ScreenDriver::click(s->toggleButton()));
        QTableWidget *t = s->table();
        QVERIFY(t->isVisible());
        QCOMPARE(t->columnCount(), 11);
        QCOMPARE(t->horizontalHeaderItem(6)->text(), QString("Location"));
        QCOMPARE(t->rowCount(), 2);
        // Back to page 1 before the column places are recorded, so the sort checks run on the full
        // first page.
        QVERIFY(ScreenDriver::click(s->backButton()));
        // Where each column stands before any sort; sorting, paging and the
        // search must leave every column there, so the next click on a
        // header's place sorts by that header.
        QList<QPair<int, int>> places;
        // Each logical column's viewport position and width, taken before any sort, are the
        // reference for samePlaces.
        for (int c = 0; c < t->columnCount(); ++c)
            places << qMakePair(t->horizontalHeader()->sectionViewportPosition(c), t->horizontalHeader()->sectionSize(c));
        auto samePlaces = [&] {
            for (int c = 0; c < t->columnCount(); ++c)
                if (qMakePair(t->horizontalHeader()->sectionViewportPosition(c), t->horizontalHeader()->sectionSize(c)) != places[c])
                    return false;
            return true;
        };
        // The first click on the stock header sorts it ascending: 0, 2, 3 lead.
        clickHeader(t, 1);
        QVERIFY(samePlaces());
        QCOMPARE(tableColumn(t, 1).mid(0, 3), (QStringList{"0.0000", "2.0000", "3.0000"}));
        // "Total sold" at its old place: sorted by it, not by its neighbour
        clickHeader(t, 2);
        QVERIFY(samePlaces());
        QVERIFY(t->horizontalHeaderItem(2)->text().endsWith(QString::fromUtf8("▲")));
        QVERIFY(!t->horizontalHeaderItem(1)->text().endsWith(QString::fromUtf8("▲")));
        // Paging forward and back must not move any column either.
        QVERIFY(ScreenDriver::click(s->forwardButton()));
        QVERIFY(samePlaces());
        QVERIFY(ScreenDriver::click(s->backButton()));
        // After the sort by column 2, clicking column 1 sorts it ascending again and moves the
        // arrow back to it.
        clickHeader(t, 1);
        QVERIFY(samePlaces());
        QVERIFY(t->horizontalHeaderItem(1)->text().endsWith(QString::fromUtf8("▲")));
        QCOMPARE(t->item(0, 1)->foreground().color(), QColor(0xD3, 0x2F, 0x2F));  // oat milk: 0, no alert: low
        // A second click on the same header reverses the order: 55, 42 and 40 lead.
        clickHeader(t, 1);
        QCOMPARE(tableColumn(t, 1).mid(0, 3), (QStringList{"55.0000", "42.0000", "40.0000"}));
        QCOMPARE(t->item(0, 1)->foreground().color(), QColor(0x2E, 0x9E, 0x4F));
        // the search: from the first page, the totals follow it
        QVERIFY(ScreenDriver::click(s->searchButton()));
        auto *field = s->dialog()->findChild<QLineEdit *>("searchField");
        QVERIFY(field->hasFocus());
        QVERIFY(field->text().isEmpty());
        ScreenDriver::type(field, "esp-0");
        ScreenDriver::press(field, Qt::Key_Return);
        // Return submits and closes the dialog; the wait polls until no dialog is left.
        QVERIFY(QTest::qWaitFor([&] { return !s->dialog(); }, 2000));
        QCOMPARE(tableColumn(t, 0), (QStringList{"Cold brew bottle", "Decaf beans 500 g"}));
        // The totals are worked out from the found rows: 2 products.
        QCOMPARE(s->totalTile()->value()->text(), QString("2"));
        // Two rows fit on one page, so the pager hides.
        QVERIFY(!s->pager()->isVisible());
        // back to the cards, the sort kept; details of the first
        QVERIFY(ScreenDriver::click(s->toggleButton()));
        QCOMPARE(s->cards().size(), 2);
        QVERIFY(ScreenDriver::click(s->cards()[0]->detailsButton()));
        OverlayDialog *details = s->dialog();
        QVERIFY(details);
        QCOMPARE(details->titleLabel()->text(), QString("Cold brew bottle"));
        // The detail labels are found by their object names, as they stand.
        QCOMPARE(details->findChild<QLabel *>("detail_location_nname")->text(), QString("Main Street Store"));
        QCOMPARE(details->findChild<QLabel *>("detail_unit_pricee")->text(), QString("3.2000"));
        // The first action closes the details; the wait ensures that no dialog is left before
        // export is tried.
        QVERIFY(ScreenDriver::click(details->action(0)));
        QVERIFY(QTest::qWaitFor([&] { return !s->dialog(); }, 2000));
        // filter and export only say so
        QVERIFY(ScreenDriver::click(s->exportButton()));
        QCOMPARE(ScreenDriver::toast(), QString("Coming soon!"));
    }

    // A report that cannot be had is the shared failed view with the reason
    // in the user's words, never totals of an empty inventory; "retry"
    // downloads it again.
    // In a right-to-left table each cell keeps its own order: a negative
    // stock reads -5.0000 (not 5.0000-), a Latin name ends with its dot.
    void stockTableCellsKeepTheirOrder_data() {
        // Under Arabic each cell is expected to be wrapped in U+2068 (first strong isolate) and
        // U+2069 (pop directional isolate); in English the cells are bare.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::newRow("en") << "en" << QString() << QString();
        QTest::newRow("ar") << "ar" << QString(QChar(0x2068)) << QString(QChar(0x2069));
    }
    void stockTableCellsKeepTheirOrder() {
        QFETCH(QString, language);
        QFETCH(QString, open);
        QFETCH(QString, close);
        // rows refers to the backend's own data, so these edits change what the server serves to
        // the screen opened below.
        Json &rows = TestEnv::backend().data("product_stock_report");
        rows[0]["stock"] = "-5.0000";
        rows[0]["product"] = "Stavby Novák s.r.o.";
        // The language is set before opening, so the screen is built in it.
        ScreenFixture::useLanguage(language);
        ScreenDriver d;
        ProductStockReportScreen *s = openStock(d);
        QVERIFY(s);
        QTRY_COMPARE(s->frame()->shownPage(), QString("content"));
        QVERIFY(ScreenDriver::click(s->toggleButton()));
        QTableWidget *t = s->table();
        QTRY_VERIFY(t->isVisible());
        // Every cell's text is gathered, with empty cells skipped; on failure the message lists
        // them all, joined by " | ".
        QStringList cells;
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c)) cells << t->item(r, c)->text();
        // An exact match: the sign must stay in front of the digits, inside the isolates.
        QVERIFY2(cells.contains(open + "-5.0000" + close), qPrintable(cells.join(" | ")));
        QVERIFY2(cells.contains(open + QString::fromUtf8("Stavby Novák s.r.o.") + close), qPrintable(cells.join(" | ")));
    }

    // Each row gives a fault, the reason the user reads, and the detail line; an empty detail
    // means the line is hidden.
    void stockReportFails_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("detail");
        // A bad line and a body that is not JSON both end in the same unreadable-reply reason.
        QTest::newRow("a line of the wrong kind") << "line" << "The server answered, but its reply could not be read." << "";
        QTest::newRow("not JSON") << "malformed" << "The server answered, but its reply could not be read." << "";
        // For a 500 the detail is the status line, not the server's message; for 422 it is the
        // message with the status in brackets.
        QTest::newRow("server fault") << "500" << "The server refused the request." << "500 Internal Server Error";
        QTest::newRow("refused with words") << "422" << "The server refused the request." << "Not for this business (422)";
        QTest::newRow("time-out") << "late" << "The server did not answer in time. Please try again." << "";
        QTest::newRow("no connection") << "port" << "The server could not be reached. Check the internet connection." << "";
    }
    void stockReportFails() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QFETCH(QString, detail);
        auto &b = TestEnv::backend();
        Override o;
        // A number where stock is a text, in the third row: the reply is still JSON, yet one line
        // cannot be read, so no override is used.
        if (fault == "line") b.data("product_stock_report")[2]["stock"] = 3;
        else if (fault == "malformed") o.body = Override::Body::Malformed;
        else if (fault == "500") {
            o.status = 500;
            o.body = Override::Body::Json;
            o.json = Json{{"message", "Server Error"}};
        } else if (fault == "422") {
            o.status = 422;
            o.body = Override::Body::Json;
            o.json = Json{{"message", "Not for this business"}};
        } else if (fault == "late") {
            // The 300 ms timeout is shorter than the 1500 ms delay, so the request times out
            // first.
            Http::setTimeoutMs(300);
            o.delayMs = 1500;
        } else if (fault == "port") Config::set("http://127.0.0.1:1", b.options().clientId, b.options().clientSecret);
        // The line and port faults need no override: one changes the data and the other the
        // address.
        if (fault != "line" && fault != "port") b.setOverride("GET", "/connector/api/product-stock-report", o);
        ScreenDriver d;
        ProductStockReportScreen *s = openStock(d);
        QVERIFY(s);
        // A failed load shows the failed page and never the content page.
        QCOMPARE(s->frame()->shownPage(), QString("failed"));
        FailedView *failed = s->frame()->failedView();
        QCOMPARE(failed->titleLabel()->text(), QString("This could not be loaded"));
        QCOMPARE(failed->reasonLabel()->text(), reason);
        QCOMPARE(failed->detailLabel()->isVisible(), !detail.isEmpty());
        // Like the Arabic table cells, the detail is wrapped in U+2068 and U+2069.
        if (!detail.isEmpty()) QCOMPARE(failed->detailLabel()->text(), QChar(0x2068) + detail + QChar(0x2069));
        // No totals tile and no cards: a failure must not look like an empty inventory.
        QVERIFY(!s->totalTile()->isVisible());
        QVERIFY(s->cards().isEmpty());
        // The focus lands on retry, so a keyboard user can retry at once.
        QCOMPARE(s->window()->focusWidget(), failed->retryButton());
        // mended, "retry" shows the report
        b.clearOverrides();
        b.resetData();
        Http::setTimeoutMs(30000);
        if (fault == "port") Config::set(b.baseUrl(), b.options().clientId, b.options().clientSecret);
        // the late answer can no longer land anywhere
        if (fault == "late") QTRY_COMPARE(b.heldAnswers(), 0);
        // Retrying must send exactly one new request: before + 1.
        const int before = b.count("GET", "/connector/api/product-stock-report");
        // Space on the retry button works like a click.
        ScreenDriver::press(failed->retryButton(), Qt::Key_Space);
        QTRY_COMPARE(s->frame()->shownPage(), QString("content"));
        QCOMPARE(b.count("GET", "/connector/api/product-stock-report"), before + 1);
        QCOMPARE(s->totalTile()->value()->text(), QString("12"));
        QCOMPARE(s->cards().size(), 10);
    }

    // ---- the profit and loss report

    // 19 metrics by 8: three pages, the third with 3; the rows choice; the
    // search without match keeps the content; a refresh shows all again.
    void profitLoss() {
        ScreenDriver d;
        ProfitLossReportScreen *s = openProfitLoss(d);
        QVERIFY(s);
        QCOMPARE(s->appBar()->title(), QString("Profit and loss"));
        // The body state is read as a string: "content" or "failed".
        QCOMPARE(s->bodyState(), QString("content"));
        // The search field has the focus when the screen opens.
        QVERIFY(s->searchField()->hasFocus());
        // 8 cards a page for 19 metrics gives ceil(19 / 8) = 3 pages, holding 8, 8 and 3.
        QCOMPARE(s->cards().size(), 8);
        QCOMPARE(s->cards()[0]->title(), QString("Purchase shipping charges"));
        QCOMPARE(s->cards()[0]->value(), QString("120.00"));
        QCOMPARE(s->cards()[2]->value(), QString("0.00"));  // 0, an integer
        QCOMPARE(s->pagerText()->text(), QString("Showing 1-8 of 19"));
        QCOMPARE(s->pageBadge()->text(), ltr("1 / 3"));
        QVERIFY(!s->backButton()->isEnabled());
        // Checked on page 1 and again on page 2 below.
        checkCards(s);
        QVERIFY(ScreenDriver::click(s->forwardButton()));
        checkCards(s);  // page 2: eight cards of the full size, none over another
        QVERIFY(ScreenDriver::click(s->forwardButton()));
        QCOMPARE(s->cards().size(), 3);
        // Page 3 starts at (3 - 1) * 8 + 1 = 17 and ends at the last metric, 19.
        QCOMPARE(s->pagerText()->text(), QString("Showing 17-19 of 19"));
        QVERIFY(!s->forwardButton()->isEnabled());
        QCOMPARE(s->cards()[0]->value(), QString(QChar(0x2014)));  // total_reward_amount: not given, never "null"
        QCOMPARE(s->cards()[1]->value(), QString("7,618.95"));
        // The second entry of the rows choice is 16 rows; picking it returns to page 1 of ceil(19
        // / 16) = 2, even though page 3 was shown.
        QCOMPARE(s->rowsChoice()->itemText(1), QString("16 rows"));
        QVERIFY(ScreenDriver::choose(s->rowsChoice(), "16 rows"));
        QCOMPARE(s->pageBadge()->text(), ltr("1 / 2"));
        QCOMPARE(s->cards().size(), 16);
        // A search with no match keeps the content state instead of a failed view; with no cards,
        // the pager hides and export is disabled.
        ScreenDriver::type(s->searchField(), "zzz");
        QCOMPARE(s->bodyState(), QString("content"));
        QVERIFY(s->cards().isEmpty());
        QVERIFY(!s->pager()->isVisible());
        QVERIFY(!s->exportButton()->isEnabled());
        // Clearing the field brings back all 16 cards of the page and turns export back on.
        ScreenDriver::clearField(s->searchField());
        QCOMPARE(s->cards().size(), 16);
        QVERIFY(s->exportButton()->isEnabled());
        // The search is checked on titles: "profit" finds two, in this order.
        ScreenDriver::type(s->searchField(), "profit");
        QCOMPARE(cardTitles(s), (QStringList{"Net profit", "Gross profit"}));
        checkCards(s);  // after a search too
        // After the refresh all 16 cards are shown again, though the field still holds "profit".
        QVERIFY(ScreenDriver::click(s->refreshButton()));
        QVERIFY(QTest::qWaitFor([&] { return !s->state()->isLoading(); }, 5000));
        QCOMPARE(s->cards().size(), 16);
        QCOMPARE(s->searchField()->text(), QString("profit"));
    }

    // A first load that fails: the failed view with its reason and retry;
    // a refresh that fails keeps the figures and says so.
    void profitLossFails() {
        auto &b = TestEnv::backend();
        // A text where the report expects a number makes the whole reply unreadable on the first
        // load.
        b.data("profit_loss_report")["total_expense"] = "4350";  // a text where a number belongs
        ScreenDriver d;
        ProfitLossReportScreen *s = openProfitLoss(d);
        QVERIFY(s);
        QCOMPARE(s->bodyState(), QString("failed"));
        QCOMPARE(s->frame()->failedView()->reasonLabel()->text(),
                 QString("The server answered, but its reply could not be read."));
        // A failed first load leaves nothing to export.
        QVERIFY(!s->exportButton()->isEnabled());
        // With the data restored, retry from the failed view loads the 8 cards.
        b.resetData();
        QVERIFY(ScreenDriver::click(s->frame()->failedView()->retryButton()));
        QVERIFY(QTest::qWaitFor([&] { return s->bodyState() == "content"; }, 5000));
        QCOMPARE(s->cards().size(), 8);
        // The drop override makes the next refresh fail after figures are already shown.
        Override o;
        o.drop = true;
        b.setOverride("GET", "/connector/api/profit-loss-report", o);
        // Counts the failure notices the screen's state sends out.
        NoticeSpy failures(s->state());
        QVERIFY(ScreenDriver::click(s->refreshButton()));
        // Waits for exactly one failure and for loading to end, so the checks below see the final
        // state.
        QVERIFY(QTest::qWaitFor([&] { return failures.size() == 1 && !s->state()->isLoading(); }, 5000));
        // The figures stay; the bar above them says the refresh failed until it is retried or closed.
        QCOMPARE(ScreenDriver::messageBarText(), QString("The report could not be loaded"));
        // The failure is reported only by the message bar; no toast is shown.
        QCOMPARE(ScreenDriver::toast(), QString());
        QCOMPARE(s->bodyState(), QString("content"));
        QCOMPARE(s->cards().size(), 8);
        MessageBar *bar = ScreenDriver::messageBar();
        QCOMPARE(bar->kind(), Notice::Kind::Error);
        // The bar carries one action, Retry, and a close button; both are checked by accessible
        // name.
        QCOMPARE(bar->actionButtons().size(), 1);
        QPushButton *retry = bar->actionButtons().first();
        QCOMPARE(retry->accessibleName(), QString("Retry"));
        QCOMPARE(bar->closeButton()->accessibleName(), QString("Close"));
        // "Retry" asks again; with the server mended the bar goes and new figures stand.
        b.clearOverrides();
        // The request count before the retry; the retry must add exactly one request.
        const int asked = b.count("GET", "/connector/api/profit-loss-report");
        QVERIFY(ScreenDriver::click(retry));
        QTRY_COMPARE(b.count("GET", "/connector/api/profit-loss-report"), asked + 1);
        // Clicking retry removes the bar right away, before the answer arrives.
        QVERIFY(!ScreenDriver::messageBar());
        QTRY_VERIFY(!s->state()->isLoading());
        QCOMPARE(s->bodyState(), QString("content"));
        QCOMPARE(s->cards().size(), 8);
        // A successful retry adds no failure notice.
        QCOMPARE(failures.size(), 1);
        // Failing again, the bar comes back; closed, it goes and the focus is back on the refresh button.
        b.setOverride("GET", "/connector/api/profit-loss-report", o);
        // The focus is put on refresh before the click, and after the bar closes it must be back
        // there.
        s->refreshButton()->setFocus();
        QVERIFY(ScreenDriver::click(s->refreshButton()));
        QTRY_COMPARE(ScreenDriver::messageBarText(), QString("The report could not be loaded"));
        QVERIFY(ScreenDriver::click(ScreenDriver::messageBar()->closeButton()));
        QVERIFY(!ScreenDriver::messageBar());
        // The cast gives QCOMPARE two pointers of the same type.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->refreshButton()));
    }

    // "#,##0.00" under Arabic as in English; the titles in Arabic.
    void profitLossArabic() {
        // The language is set before opening, so the titles and numbers are built in Arabic.
        ScreenFixture::useLanguage("ar");
        ScreenDriver d;
        ProfitLossReportScreen *s = openProfitLoss(d);
        QVERIFY(s);
        QCOMPARE(s->cards()[4]->title(), QString::fromUtf8("مخزون أول المدة"));
        // Grouping comma and decimal point as in English, not the digits or separators of the
        // language.
        QCOMPARE(s->cards()[4]->value(), QString("15,230.75"));
        QCOMPARE(s->cards()[6]->value(), QString("48,250.00"));
    }

    // The export writes the found metrics and says so in green; without a
    // Downloads folder it says so in red.
    void profitLossExport() {
        ScreenDriver d;
        ProfitLossReportScreen *s = openProfitLoss(d);
        QVERIFY(s);
        // The search narrows the report to one metric, and export writes only the metrics found.
        ScreenDriver::type(s->searchField(), "gross");
        // Makes sure the Downloads folder exists, so the first export can succeed.
        QDir().mkpath(Documents::downloadsPath());
        QVERIFY(ScreenDriver::click(s->exportButton()));
        QCOMPARE(ScreenDriver::toast(), QString("Export successful"));
        // Exactly one file matches the report's name pattern.
        const QStringList files = QDir(Documents::downloadsPath()).entryList({"profit_loss_report_*.csv"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        // The name must hold no colon, a character Windows does not allow in file names.
        QVERIFY(!files[0].contains(':'));
        QFile f(Documents::downloadsPath() + "/" + files[0]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An exact match: CRLF after the header, the raw value with four decimals and no grouping,
        // and no newline at the end.
        QCOMPARE(f.readAll(), QByteArray("Metric,Value\r\nGross profit,12098.9500"));
        // Without the folder, the same export must fail and say so.
        QVERIFY(QDir(Documents::downloadsPath()).removeRecursively());
        QVERIFY(ScreenDriver::click(s->exportButton()));
        QCOMPARE(ScreenDriver::toast(), QString("Export failed"));
    }

    // ---- the figures table

    void unitsTable() {
        ScreenDriver d;
        d.open("/UnitsScreen");
        auto *u = d.page<UnitsScreen>();
        QVERIFY(u);
        // The figures table has its own body states; "table" means it has loaded.
        QVERIFY(QTest::qWaitFor([&] { return u->bodyState() == "table"; }, 5000));
        QCOMPARE(u->appBar()->title(), QString("Reports"));
        // One row for each of the 19 metrics that the profit and loss report pages through.
        QCOMPARE(u->table()->rowCount(), 19);
        QCOMPARE(u->table()->item(17, 0)->text(), QString("Net profit"));
        // The raw value, with no grouping, unlike the card's "7,618.95".
        QCOMPARE(u->table()->item(17, 1)->text(), QString("7618.95"));
        QCOMPARE(u->table()->item(16, 1)->text(), QString(QChar(0x2014)));  // not given, never "null"
        // The first row is bold.
        QVERIFY(u->table()->item(0, 0)->font().bold());
        // a language without the figure's key shows the key
        AppLocalizations::setCurrent(std::make_shared<AppLocalizations>("en"));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(u, &change);
        QCOMPARE(u->table()->item(17, 0)->text(), QString("net_profit"));
    }

    void unitsFails() {
        Override o;
        o.status = 500;
        o.body = Override::Body::Json;
        o.json = Json{{"message", "Server Error"}};
        // times = 1 limits the failure to one request, so retry gets the normal answer without
        // clearing overrides.
        o.times = 1;
        TestEnv::backend().setOverride("GET", "/connector/api/profit-loss-report", o);
        ScreenDriver d;
        d.open("/UnitsScreen");
        auto *u = d.page<UnitsScreen>();
        QVERIFY(QTest::qWaitFor([&] { return u->bodyState() == "failed"; }, 5000));
        // A 500 gives the same refused reason here as on the stock report.
        QCOMPARE(u->frame()->failedView()->reasonLabel()->text(), QString("The server refused the request."));
        QVERIFY(ScreenDriver::click(u->frame()->failedView()->retryButton()));
        QVERIFY(QTest::qWaitFor([&] { return u->bodyState() == "table"; }, 5000));
    }

    // Each screen retitles in place when the language changes.
    void retitles_data() {
        // The route to open and the key of its title; the hub and the figures table share
        // "reports".
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("key");
        QTest::newRow("shipments") << "/shipment" << "shipment";
        QTest::newRow("hub") << "/ReportScreen" << "reports";
        QTest::newRow("stock report") << "/ProductStockReport" << "products_stock";
        QTest::newRow("profit and loss") << "/ProfitLossReport" << "profit_and_loss";
        QTest::newRow("figures table") << "/UnitsScreen" << "reports";
    }
    void retitles() {
        QFETCH(QString, route);
        QFETCH(QString, key);
        ScreenDriver d;
        // open() returns false if the route cannot be opened.
        QVERIFY(d.open(route));
        QWidget *page = d.navigator()->currentPage();
        // The first app bar found under the page holds the title.
        auto *bar = page->findChild<AppBar *>();
        QVERIFY(bar);
        // Polls until the title matches the key in the fixture's language, which also waits out
        // any late load.
        QVERIFY(QTest::qWaitFor([&] { return bar->title() == translate(key); }, 5000));
        // Only the page gets the LanguageChange event, so the app bar must retitle through it.
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("ar"));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(page, &change);
        QCOMPARE(bar->title(), AppLocalizationsDelegate::load("ar")->translate(key));
        // The Arabic text must differ from the English one, or the check above would pass without
        // any change.
        QVERIFY(bar->title() != AppLocalizationsDelegate::load("en")->translate(key));
    }

    // ---- pictures

    void screenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void screenshots() {
        QFETCH(QString, language);
        // Each data row builds every screen in its language.
        ScreenFixture::useLanguage(language);
        Json records = Json::array();
        // The backend's customers are stored as local contacts before the shipments screen opens.
        for (const Json &c : TestEnv::backend().data("customers")["customers"]) records.push_back(c);
        QVERIFY(Contact().insertContact(records).ok);
        // English files have no suffix and Arabic ones end in "_ar", as in reports_hub_ar.png.
        const QString suffix = language == "en" ? QString() : "_" + language;
        // Without the variable the screens are still grabbed and checked, but nothing is saved.
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        ScreenDriver d;
        auto save = [&](const QString &name) {
            // The grab waits until the window is clear, so the image is taken after that.
            QVERIFY(ScreenDriver::waitUntilClear(d.window()));
            const QImage image = d.window()->grab().toImage();
            QVERIFY(!image.isNull());
            if (dir.isEmpty()) return;
            QDir().mkpath(dir);
            QVERIFY(image.save(dir + "/" + name + suffix + ".png"));
        };
        d.open("/shipment");
        auto *shipments = d.page<Shipment>();
        // The shipments screen is ready when its 10 cards are there.
        QVERIFY(QTest::qWaitFor([&] { return shipments->cards().size() == 10; }, 5000));
        save("shipments");
        // The badge of the second card opens the status dialog; done(0) closes it again.
        QVERIFY(ScreenDriver::click(shipments->cards()[1]->badge()));
        save("shipment_status_dialog");
        shipments->statusDialog()->done(0);
        // Each report is pushed on top of the previous screen and popped after its pictures are
        // taken.
        d.navigator()->pushNamed("/ReportScreen");
        save("reports_hub");
        d.navigator()->pushNamed("/ProductStockReport");
        auto *stock = d.page<ProductStockReportScreen>();
        QVERIFY(QTest::qWaitFor([&] { return !stock->state()->isLoading(); }, 5000));
        save("stock_report_cards");
        QVERIFY(ScreenDriver::click(stock->toggleButton()));
        save("stock_report_table");
        d.navigator()->pop();
        d.navigator()->pushNamed("/ProfitLossReport");
        auto *pl = d.page<ProfitLossReportScreen>();
        QVERIFY(QTest::qWaitFor([&] { return pl->translationsReady() && !pl->state()->isLoading(); }, 5000));
        save("profit_loss_report");
        QVERIFY(ScreenDriver::click(pl->forwardButton()));
        save("profit_loss_report_page2");
        d.navigator()->pop();
        d.navigator()->pushNamed("/UnitsScreen");
        auto *units = d.page<UnitsScreen>();
        QVERIFY(QTest::qWaitFor([&] { return units->bodyState() == "table"; }, 5000));
        save("figures_table");
        d.navigator()->pop();
        // the shared failed view: a refusal with its status, a reply that cannot be read
        Override refused;
        // Only a status is set, for the refusal picture.
        refused.status = 503;
        TestEnv::backend().setOverride("GET", "/connector/api/product-stock-report", refused);
        d.navigator()->pushNamed("/ProductStockReport");
        stock = d.page<ProductStockReportScreen>();
        QVERIFY(QTest::qWaitFor([&] { return stock->frame()->shownPage() == "failed"; }, 5000));
        save("stock_report_failed");
        d.navigator()->pop();
        Override broken;
        broken.body = Override::Body::Html;
        // An HTML body on the sales endpoint gives the unreadable-reply picture of the shipments
        // screen.
        TestEnv::backend().setOverride("GET", "/connector/api/sell/", broken);
        // Returns to the shipments screen left on the stack at the start.
        d.navigator()->popUntil("/shipment");
        // The status already selected is chosen again, and the test then waits for the failed
        // page, so this choice must start a new download.
        QVERIFY(ScreenDriver::choose(shipments->statusChoice(), shipments->statusChoice()->currentText()));
        QVERIFY(QTest::qWaitFor([&] { return shipments->frame()->shownPage() == "failed"; }, 5000));
        save("shipments_failed");
        // Clears the overrides here as well; cleanup does it again.
        TestEnv::backend().clearOverrides();
    }
};

// Registers the class under "report_screens", the name the test command selects.
TILLVORO_TEST(ReportScreensTest, "report_screens")
#include "tst_report_screens.moc"
