// The reports hub, the product stock report, the profit and loss report and
// the figures table, driven like a shop's staff would: what they show, the
// search, sort, paging and export, and what a failed download looks like.
// Pictures of the shipments screen and the three report screens in English
// and Arabic: TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a ... ui_tests report_screens screenshots
#include "screen_driver.h"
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
#include "ui/app_bar.h"
#include "ui/choice_box.h"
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

QStringList cardTitles(ProfitLossReportScreen *s) {
    QStringList out;
    for (MetricCard *c : s->cards()) out << c->title();
    return out;
}

ProfitLossReportScreen *openProfitLoss(ScreenDriver &d) {
    d.open("/ProfitLossReport");
    auto *s = d.page<ProfitLossReportScreen>();
    if (s && !QTest::qWaitFor([&] { return s->translationsReady() && !s->state()->isLoading(); }, 5000))
        qWarning("the report never loaded");
    return s;
}

ProductStockReportScreen *openStock(ScreenDriver &d) {
    d.open("/ProductStockReport");
    auto *s = d.page<ProductStockReportScreen>();
    if (s && !QTest::qWaitFor([&] { return !s->state()->isLoading(); }, 5000)) qWarning("the stock report never loaded");
    return s;
}

QStringList tableColumn(QTableWidget *t, int column) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, column)->text();
    return out;
}

void clickHeader(QTableWidget *t, int section) {
    QHeaderView *h = t->horizontalHeader();
    const int x = h->sectionViewportPosition(section) + h->sectionSize(section) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
}
}  // namespace

class ReportScreensTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        TestEnv::reset();
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en"));
        QVERIFY(!TestEnv::signInDirect().isEmpty());
    }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        AppLocalizations::setCurrent(nullptr);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // ---- the hub

    // The texts of the language, or the English fallbacks where it has none;
    // the filter only says "coming soon"; the cards lead on, by mouse or keyboard.
    void hub() {
        ScreenDriver d;
        d.open("/ReportScreen");
        auto *hub = d.page<ReportScreen>();
        QVERIFY(hub);
        QCOMPARE(hub->appBar()->title(), QString("Reports"));
        QCOMPARE(hub->profitLossCard()->title(), QString("Profit and loss"));
        QCOMPARE(hub->stockCard()->description(), QString("Track inventory levels"));
        QVERIFY(QTest::qWaitFor([&] { return hub->profitLossCard()->hasFocus(); }, 2000));
        QVERIFY(ScreenDriver::click(hub->filterButton()));
        QCOMPARE(ScreenDriver::toast(), QString("Coming soon!"));
        QCOMPARE(d.navigator()->routeNames(), QStringList{"/ReportScreen"});
        QTest::keyClick(hub->profitLossCard(), Qt::Key_Return);
        QCOMPARE(d.route(), QString("/ProfitLossReport"));
        d.navigator()->pop();
        QVERIFY(ScreenDriver::click(hub->stockCard()));
        QCOMPARE(d.navigator()->routeNames(), (QStringList{"/ReportScreen", "/ProductStockReport"}));
        d.navigator()->pop();
        // a language without these keys: the English fallbacks
        AppLocalizations::setCurrent(std::make_shared<AppLocalizations>("en"));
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
        ScreenDriver d;
        ProductStockReportScreen *s = openStock(d);
        QVERIFY(s);
        QCOMPARE(s->appBar()->title(), QString("Products stock"));
        QCOMPARE(s->totalTile()->value()->text(), QString("12"));
        QCOMPARE(s->lowTile()->value()->text(), QString("6"));
        QCOMPARE(s->valueTile()->value()->text(), QString("2085.53"));
        QCOMPARE(s->cards().size(), 10);
        QVERIFY(s->cards()[0]->text().startsWith("Espresso beans 1 kg\nStock: 42.0000\nTotal sold: 120.0000\nCategory: Coffee"));
        QVERIFY(!s->errorLine()->isVisible());
        QVERIFY(s->pager()->isVisible());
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
        QVERIFY(ScreenDriver::click(s->backButton()));
        clickHeader(t, 1);
        QCOMPARE(tableColumn(t, 1).mid(0, 3), (QStringList{"0.0000", "2.0000", "3.0000"}));
        QVERIFY(t->horizontalHeaderItem(1)->text().endsWith(QString::fromUtf8("▲")));
        QCOMPARE(t->item(0, 1)->foreground().color(), QColor(0xD3, 0x2F, 0x2F));  // oat milk: 0, no alert: low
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
        QVERIFY(QTest::qWaitFor([&] { return !s->dialog(); }, 2000));
        QCOMPARE(tableColumn(t, 0), (QStringList{"Cold brew bottle", "Decaf beans 500 g"}));
        QCOMPARE(s->totalTile()->value()->text(), QString("2"));
        QVERIFY(!s->pager()->isVisible());
        // back to the cards, the sort kept; details of the first
        QVERIFY(ScreenDriver::click(s->toggleButton()));
        QCOMPARE(s->cards().size(), 2);
        QVERIFY(ScreenDriver::click(s->cards()[0]->detailsButton()));
        OverlayDialog *details = s->dialog();
        QVERIFY(details);
        QCOMPARE(details->titleLabel()->text(), QString("Cold brew bottle"));
        QCOMPARE(details->findChild<QLabel *>("detail_location_nname")->text(), QString("Main Street Store"));
        QCOMPARE(details->findChild<QLabel *>("detail_unit_pricee")->text(), QString("3.2000"));
        QVERIFY(ScreenDriver::click(details->action(0)));
        QVERIFY(QTest::qWaitFor([&] { return !s->dialog(); }, 2000));
        // filter and export only say so
        QVERIFY(ScreenDriver::click(s->exportButton()));
        QCOMPARE(ScreenDriver::toast(), QString("Coming soon!"));
    }

    // A line of the wrong kind is a failure the screen shows, not an empty inventory.
    void stockReportFails() {
        TestEnv::backend().data("product_stock_report")[2]["stock"] = 3;
        ScreenDriver d;
        ProductStockReportScreen *s = openStock(d);
        QVERIFY(s);
        QVERIFY(s->errorLine()->isVisible());
        QCOMPARE(s->errorLine()->text(), QString("The stock report could not be loaded"));
        QCOMPARE(ScreenDriver::toast(), QString("The stock report could not be loaded"));
        QCOMPARE(s->totalTile()->value()->text(), QString("0"));
        QCOMPARE(s->valueTile()->value()->text(), QString("0.00"));
        QVERIFY(s->cards().isEmpty());
    }

    // ---- the profit and loss report

    // 19 metrics by 8: three pages, the third with 3; the rows choice; the
    // search without match keeps the content; a refresh shows all again.
    void profitLoss() {
        ScreenDriver d;
        ProfitLossReportScreen *s = openProfitLoss(d);
        QVERIFY(s);
        QCOMPARE(s->appBar()->title(), QString("Reports"));
        QCOMPARE(s->bodyState(), QString("content"));
        QVERIFY(s->searchField()->hasFocus());
        QCOMPARE(s->cards().size(), 8);
        QCOMPARE(s->cards()[0]->title(), QString("Purchase shipping charges"));
        QCOMPARE(s->cards()[0]->value(), QString("120.00"));
        QCOMPARE(s->cards()[2]->value(), QString("0.00"));  // 0, an integer
        QCOMPARE(s->pagerText()->text(), QString("Showing 1-8 of 19"));
        QCOMPARE(s->pageBadge()->text(), ltr("1 / 3"));
        QVERIFY(!s->backButton()->isEnabled());
        QVERIFY(ScreenDriver::click(s->forwardButton()));
        QVERIFY(ScreenDriver::click(s->forwardButton()));
        QCOMPARE(s->cards().size(), 3);
        QCOMPARE(s->pagerText()->text(), QString("Showing 17-19 of 19"));
        QVERIFY(!s->forwardButton()->isEnabled());
        QCOMPARE(s->cards()[0]->value(), QString("null"));  // total_reward_amount
        QCOMPARE(s->cards()[1]->value(), QString("7,618.95"));
        QCOMPARE(s->rowsChoice()->itemText(1), QString("16 rows"));
        QVERIFY(ScreenDriver::choose(s->rowsChoice(), "16 rows"));
        QCOMPARE(s->pageBadge()->text(), ltr("1 / 2"));
        QCOMPARE(s->cards().size(), 16);
        ScreenDriver::type(s->searchField(), "zzz");
        QCOMPARE(s->bodyState(), QString("content"));
        QVERIFY(s->cards().isEmpty());
        QVERIFY(!s->pager()->isVisible());
        QVERIFY(!s->exportButton()->isEnabled());
        ScreenDriver::clearField(s->searchField());
        QCOMPARE(s->cards().size(), 16);
        QVERIFY(s->exportButton()->isEnabled());
        ScreenDriver::type(s->searchField(), "profit");
        QCOMPARE(cardTitles(s), (QStringList{"Net profit", "Gross profit"}));
        QVERIFY(ScreenDriver::click(s->refreshButton()));
        QVERIFY(QTest::qWaitFor([&] { return !s->state()->isLoading(); }, 5000));
        QCOMPARE(s->cards().size(), 16);
        QCOMPARE(s->searchField()->text(), QString("profit"));
    }

    // A first load that fails: the empty state with its retry, and a message;
    // a refresh that fails keeps the figures and says so.
    void profitLossFails() {
        auto &b = TestEnv::backend();
        b.data("profit_loss_report")["total_expense"] = "4350";  // a text where a number belongs
        ScreenDriver d;
        ProfitLossReportScreen *s = openProfitLoss(d);
        QVERIFY(s);
        QCOMPARE(s->bodyState(), QString("empty"));
        QCOMPARE(s->emptyText()->text(), QString("No data available"));
        QCOMPARE(ScreenDriver::toast(), QString("The report could not be loaded"));
        QVERIFY(!s->exportButton()->isEnabled());
        b.resetData();
        QVERIFY(ScreenDriver::click(s->retryButton()));
        QVERIFY(QTest::qWaitFor([&] { return s->bodyState() == "content"; }, 5000));
        QCOMPARE(s->cards().size(), 8);
        Override o;
        o.drop = true;
        b.setOverride("GET", "/connector/api/profit-loss-report", o);
        QSignalSpy failures(s->state(), &ProfitLossReportScreenState::failure);
        QVERIFY(ScreenDriver::click(s->refreshButton()));
        QVERIFY(QTest::qWaitFor([&] { return failures.size() == 1 && !s->state()->isLoading(); }, 5000));
        QCOMPARE(ScreenDriver::toast(), QString("The report could not be loaded"));
        QCOMPARE(s->bodyState(), QString("content"));
        QCOMPARE(s->cards().size(), 8);
    }

    // "#,##0.00" under Arabic as in English; the titles in Arabic.
    void profitLossArabic() {
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("ar"));
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ScreenDriver d;
        ProfitLossReportScreen *s = openProfitLoss(d);
        QVERIFY(s);
        QCOMPARE(s->cards()[4]->title(), QString::fromUtf8("مخزون أول المدة"));
        QCOMPARE(s->cards()[4]->value(), QString("15,230.75"));
        QCOMPARE(s->cards()[6]->value(), QString("48,250.00"));
    }

    // The export writes the found metrics and says so in green; without a
    // Downloads folder it says so in red.
    void profitLossExport() {
        ScreenDriver d;
        ProfitLossReportScreen *s = openProfitLoss(d);
        QVERIFY(s);
        ScreenDriver::type(s->searchField(), "gross");
        QDir().mkpath(Documents::downloadsPath());
        QVERIFY(ScreenDriver::click(s->exportButton()));
        QCOMPARE(ScreenDriver::toast(), QString("Export successful"));
        const QStringList files = QDir(Documents::downloadsPath()).entryList({"profit_loss_report_*.csv"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(!files[0].contains(':'));
        QFile f(Documents::downloadsPath() + "/" + files[0]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Metric,Value\r\nGross profit,12098.9500"));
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
        QVERIFY(QTest::qWaitFor([&] { return u->bodyState() == "table"; }, 5000));
        QCOMPARE(u->appBar()->title(), QString("Reports"));
        QCOMPARE(u->table()->rowCount(), 19);
        QCOMPARE(u->table()->item(17, 0)->text(), QString("Net profit"));
        QCOMPARE(u->table()->item(17, 1)->text(), QString("7618.95"));
        QCOMPARE(u->table()->item(16, 1)->text(), QString("null"));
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
        o.times = 1;
        TestEnv::backend().setOverride("GET", "/connector/api/profit-loss-report", o);
        ScreenDriver d;
        d.open("/UnitsScreen");
        auto *u = d.page<UnitsScreen>();
        QVERIFY(QTest::qWaitFor([&] { return u->bodyState() == "failed"; }, 5000));
        QCOMPARE(u->message()->text(), QString("The report could not be loaded"));
        QVERIFY(ScreenDriver::click(u->retryButton()));
        QVERIFY(QTest::qWaitFor([&] { return u->bodyState() == "table"; }, 5000));
    }

    // Each screen retitles in place when the language changes.
    void retitles_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("key");
        QTest::newRow("shipments") << "/shipment" << "shipment";
        QTest::newRow("hub") << "/ReportScreen" << "reports";
        QTest::newRow("stock report") << "/ProductStockReport" << "products_stock";
        QTest::newRow("profit and loss") << "/ProfitLossReport" << "reports";
        QTest::newRow("figures table") << "/UnitsScreen" << "reports";
    }
    void retitles() {
        QFETCH(QString, route);
        QFETCH(QString, key);
        ScreenDriver d;
        QVERIFY(d.open(route));
        QWidget *page = d.navigator()->currentPage();
        auto *bar = page->findChild<AppBar *>();
        QVERIFY(bar);
        QVERIFY(QTest::qWaitFor([&] { return bar->title() == translate(key); }, 5000));
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load("ar"));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(page, &change);
        QCOMPARE(bar->title(), AppLocalizationsDelegate::load("ar")->translate(key));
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
        AppLocalizations::setCurrent(AppLocalizationsDelegate::load(language));
        QApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        Json records = Json::array();
        for (const Json &c : TestEnv::backend().data("customers")["customers"]) records.push_back(c);
        QVERIFY(Contact().insertContact(records).ok);
        const QString suffix = language == "en" ? QString() : "_" + language;
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        ScreenDriver d;
        auto save = [&](const QString &name) {
            QTest::qWait(350);
            const QImage image = d.window()->grab().toImage();
            QVERIFY(!image.isNull());
            if (dir.isEmpty()) return;
            QDir().mkpath(dir);
            QVERIFY(image.save(dir + "/" + name + suffix + ".png"));
        };
        d.open("/shipment");
        auto *shipments = d.page<Shipment>();
        QVERIFY(QTest::qWaitFor([&] { return shipments->cards().size() == 10; }, 5000));
        save("shipments");
        QVERIFY(ScreenDriver::click(shipments->cards()[1]->badge()));
        save("shipment_status_dialog");
        shipments->statusDialog()->done(0);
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
        d.navigator()->pop();
        d.navigator()->pushNamed("/UnitsScreen");
        auto *units = d.page<UnitsScreen>();
        QVERIFY(QTest::qWaitFor([&] { return units->bodyState() == "table"; }, 5000));
        save("figures_table");
    }
};

TILLVORO_TEST(ReportScreensTest, "report_screens")
#include "tst_report_screens.moc"
