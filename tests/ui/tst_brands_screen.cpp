// The categories tab and the brands screen driven like a user: the tab's one
// tile opens the brands, which list their names and descriptions; a failing
// reply shows its message, an empty one the empty-state view, and the
// spinner never stays.
#include "test_env.h"
#include "test_registry.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "states/brands_cubit.h"
#include "locale/my_localizations.h"
#include "pages/brands/brands_screen.h"
#include "pages/layout.h"
#include "ui/app_bar.h"
#include "ui/screen_frame.h"
#include <QLabel>
#include <QListWidget>
#include <QTest>

class BrandsScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenDriver> driver_;

    BrandsScreen *brands() const { return driver_->page<BrandsScreen>(); }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start());
        driver_ = std::make_unique<ScreenDriver>();
    }
    void cleanup() {
        driver_.reset();
        ScreenFixture::finish();
    }

    // The main layout's second tab, then its tile.
    void fromTheCategoriesTab() {
        QVERIFY(driver_->open("/layout"));
        auto *layout = driver_->page<Layout>();
        QVERIFY(ScreenDriver::click(layout->tabBar()->item(1)));
        auto *tab = qobject_cast<CategoryScreen *>(layout->currentPage());
        QVERIFY(tab);
        QCOMPARE(tab->appBar()->title(), QString("Categories"));
        QVERIFY(ScreenDriver::click(tab->brandsTile()));
        QCOMPARE(driver_->route(), QString("/BrandsScreen"));
        QVERIFY(brands());
        QCOMPARE(brands()->appBar()->title(), QString("Brands"));
        QTRY_COMPARE(brands()->shownPage(), QString("list"));
        const Json &fixture = TestEnv::backend().data("brands")["data"];
        QCOMPARE(brands()->brandList()->count(), int(fixture.size()));
        QCOMPARE(brands()->brandList()->item(0)->text(), QString("Northwind"));
        // Opening the page again asks the server again.
        QVERIFY(driver_->navigator()->pop());
        QVERIFY(ScreenDriver::click(qobject_cast<CategoryScreen *>(driver_->page<Layout>()->currentPage())->brandsTile()));
        QTRY_COMPARE(brands()->shownPage(), QString("list"));
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/brand"), 2);
    }

    // Every reply ends the spinner: the failed view with the reason in the
    // user's words and "retry" (which asks again and shows the list), or the
    // empty view.
    void replies_data() {
        QTest::addColumn<int>("status");  // 0: a 200 reply with an empty list
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("detail");
        QTest::newRow("server error") << 500 << "failed" << "The server refused the request." << "500 Internal Server Error";
        QTest::newRow("refused") << 401 << "failed" << "The server refused the request." << "401";
        QTest::newRow("not readable") << -1 << "failed" << "The server answered, but its reply could not be read." << "";
        QTest::newRow("not JSON") << -2 << "failed" << "The server answered, but its reply could not be read." << "";
        QTest::newRow("no brands") << 0 << "empty" << "" << "";
    }
    void replies() {
        QFETCH(int, status);
        QFETCH(QString, page);
        QFETCH(QString, reason);
        QFETCH(QString, detail);
        backend::Override o;
        o.body = status == -2 ? backend::Override::Body::Malformed : backend::Override::Body::Json;
        o.json = status == -1 ? Json{{"data", Json::array({Json{{"id", "x"}}})}} : Json{{"data", Json::array()}};
        if (status > 0) o.status = status;
        o.delayMs = 100;
        TestEnv::backend().setOverride("GET", "/connector/api/brand", o);
        QVERIFY(driver_->open("/BrandsScreen"));
        QCOMPARE(brands()->shownPage(), QString("loading"));
        QTRY_COMPARE(brands()->shownPage(), page);
        if (page != "failed") return;
        FailedView *failed = brands()->failedView();
        QVERIFY(failed->isVisible());
        QCOMPARE(failed->reasonLabel()->text(), reason);
        QCOMPARE(failed->detailLabel()->isVisible(), !detail.isEmpty());
        if (!detail.isEmpty()) QCOMPARE(failed->detailLabel()->text(), QChar(0x2068) + detail + QChar(0x2069));
        TestEnv::backend().clearOverrides();
        QVERIFY(ScreenDriver::click(failed->retryButton()));
        QTRY_COMPARE(brands()->shownPage(), QString("list"));
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/brand"), 2);
        QCOMPARE(brands()->brandList()->item(0)->text(), QString("Northwind"));
    }
};

TILLVORO_TEST(BrandsScreenTest, "brands_screen")
#include "tst_brands_screen.moc"
