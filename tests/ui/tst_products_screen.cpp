// The products screen driven like a cashier against the test back end:
// choosing the branch, reading the rows shown, searching, filtering and
// ordering from the drawer, paging to the end by scrolling, a tall window
// that ten rows do not fill, adding by click, Enter and a scanned code,
// switching the branch with the cart question answered both ways, the cart
// button, grid columns by width, pictures that fail, and a user who may not
// see products.
#include "config.h"
#include "test_env.h"
#include "test_registry.h"
#include "catalogue_pages.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "models/variations.h"
#include "pages/products/product_views.h"
#include "pages/products/products.h"
#include "platform/barcode_scanner.h"
#include "ui/platform/barcode_scan_dialog.h"
#include "ui/choice_box.h"
#include "ui/image_cache.h"
#include "ui/paged_list_view.h"
#include "ui/side_drawer.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QScopeGuard>
#include <QTest>

namespace {
using namespace cataloguetest;

int openLines() {
    auto count = SellDatabase().countSellLines(std::nullopt);
    return count ? count->toInt() : -1;
}
}  // namespace

class ProductsScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenDriver> driver_;

    Products *screen() const { return driver_->page<Products>(); }
    PagedListView *list() const { return screen()->productView(); }
    bool idle() const {
        return QTest::qWaitFor([this] { return !screen()->cubit()->products()->isLoading(); }, 15000);
    }
    QString shown(int row, int role = ProductRoles::Name) const {
        return list()->model()->data(list()->model()->index(row, 0), role).toString();
    }
    QList<qint64> shownIds() const { return variationIds(screen()->cubit()->rows()); }
    void openProducts(const QSize &size = {1280, 800}) {
        driver_ = std::make_unique<ScreenDriver>(size);
        QVERIFY(driver_->open("/products"));
        QVERIFY(screen());
        QVERIFY(idle());
    }
    void chooseBranch(const QString &name) {
        QVERIFY(ScreenDriver::choose(screen()->locationChoice(), name));
        QVERIFY(idle());
    }
    // Scrolls down until the list's end is reached.
    void scrollToTheEnd() {
        for (int guard = 0; guard < 100 && !screen()->cubit()->products()->atEnd(); ++guard) {
            ScreenDriver::scrollToEnd(list());
            QVERIFY(idle());
            QVERIFY(TestEnv::settle());
        }
        QVERIFY(screen()->cubit()->products()->atEnd());
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue, "en", "cashier", "cashier1234"));
    }
    void cleanup() {
        driver_.reset();
        BarcodeScanner::setInstance(nullptr);
        ScreenFixture::finish();
    }

    // Choose a branch, read the rows, search, filter and order from the
    // drawer, and page to the end by scrolling.
    void browse() {
        openProducts();
        QCOMPARE(screen()->notice()->text(), QString("Please set a location"));
        QVERIFY(!screen()->searchField()->isVisible());
        chooseBranch("Main Street Store");
        QTRY_VERIFY(list()->isVisible());
        QTRY_VERIFY(screen()->searchField()->hasFocus());  // the cashier types (or scans) there next
        const QList<qint64> all = expectedIds(1, {}, inStockOnly());
        QCOMPARE(shownIds(), all.mid(0, 10));
        QCOMPARE(shown(0), QString("Arabica Coffee Beans"));  // its one variation needs no name
        QCOMPARE(shown(0, ProductRoles::PriceText), QString::fromUtf8("€ 18.50"));
        QCOMPARE(shown(0, ProductRoles::StockText), QString("12.50"));
        QCOMPARE(shown(2), QString("Breakfast Tea"));
        QCOMPARE(shown(2, ProductRoles::StockText), QString("-"));  // stock not tracked

        // Search: typing reads nothing; Enter does.
        ScreenDriver::type(screen()->searchField(), "organic");
        QVERIFY(TestEnv::settle());
        QVERIFY(!screen()->cubit()->products()->isLoading());
        QCOMPARE(shownIds(), all.mid(0, 10));
        ScreenDriver::press(screen()->searchField(), Qt::Key_Return);
        QVERIFY(idle());
        QVERIFY(list()->model()->rowCount() > 0);
        for (int i = 0; i < list()->model()->rowCount(); ++i) QVERIFY2(shown(i).contains("Organic"), qPrintable(shown(i)));
        ScreenDriver::type(screen()->searchField(), "zzz-nothing");
        ScreenDriver::press(screen()->searchField(), Qt::Key_Return);
        QVERIFY(idle());
        QTRY_VERIFY(screen()->notice()->isVisible());
        QCOMPARE(screen()->notice()->text(), QString("No products found"));
        ScreenDriver::clearField(screen()->searchField());
        ScreenDriver::press(screen()->searchField(), Qt::Key_Return);
        QVERIFY(idle());
        QCOMPARE(shownIds(), all.mid(0, 10));

        // The drawer: a category, every stock level, names Z to A.
        QVERIFY(ScreenDriver::click(screen()->filterButton()));
        QTRY_VERIFY(screen()->filterDrawer()->isOpen());
        QVERIFY(ScreenDriver::choose(screen()->categoryChoice(), "Bakery"));
        QVERIFY(idle());
        // The sub-categories now are the category's own.
        QCOMPARE(screen()->subCategoryChoice()->count(), 3);
        QCOMPARE(screen()->subCategoryChoice()->itemText(0), QString("Select sub-category"));
        QCOMPARE(screen()->subCategoryChoice()->itemText(1), QString("Bread"));
        QVERIFY(ScreenDriver::click(screen()->inStockBox()));
        QVERIFY(idle());
        QVERIFY(!screen()->inStockBox()->isChecked());
        QVERIFY(ScreenDriver::click(screen()->nameOrderButton()));
        QVERIFY(ScreenDriver::click(screen()->nameOrderButton()));
        QVERIFY(idle());
        QVERIFY(screen()->nameOrderButton()->isSelected());
        QCOMPARE(screen()->nameOrderButton()->arrowIcon(), QString("arrow_back"));  // descending
        ScreenDriver::press(screen()->filterDrawer(), Qt::Key_Escape);
        QTRY_VERIFY(!screen()->filterDrawer()->isVisible());
        VariationFilter bakery;
        bakery.categoryId = 2;
        bakery.byAlphabets = 1;
        const QList<qint64> expected = expectedIds(1, {}, bakery);
        QVERIFY(expected.size() > 10);
        QCOMPARE(shownIds(), expected.mid(0, 10));
        scrollToTheEnd();
        QCOMPARE(shownIds(), expected);
        QCOMPARE(list()->model()->rowCount(), int(expected.size()));
    }

    // Ten rows do not fill a tall window: later pages are read all the same,
    // until the window is filled or the list ends.
    void tallWindow() {
        openProducts({1280, 2400});
        chooseBranch("Main Street Store");
        QTRY_VERIFY_WITH_TIMEOUT(list()->model()->rowCount() > 10, 5000);
        // read on until the window is filled or the list ends
        QTRY_VERIFY((list()->verticalScrollBar()->maximum() > 0 || screen()->cubit()->products()->atEnd()) &&
                    !screen()->cubit()->products()->isLoading());
        QCOMPARE(shownIds(), expectedIds(1, {}, inStockOnly()).mid(0, list()->model()->rowCount()));
    }

    // Adding: a click and Enter on a row, and a scanned code; the badge counts.
    void addToCart() {
        openProducts();
        chooseBranch("Main Street Store");
        QTRY_VERIFY(list()->isVisible());
        QCOMPARE(screen()->cartButton()->count(), QString("0"));
        QVERIFY(ScreenDriver::clickRow(list(), 0));
        QTRY_COMPARE(ScreenDriver::toast(), QString("Added to cart"));
        QCOMPARE(screen()->cartButton()->count(), QString("1"));
        QVERIFY(list()->model()->data(list()->model()->index(0, 0), ProductRoles::Added).toBool());
        QCOMPARE(SellDatabase().checkSellLine(1001, std::nullopt)->size(), size_t(1));
        // Enter on the current row.
        list()->setFocus();
        list()->setCurrentIndex(list()->model()->index(3, 0));
        ScreenDriver::press(list(), Qt::Key_Return);
        QCOMPARE(screen()->cartButton()->count(), QString("2"));
        // A scanner typing into the scan dialog, then Enter.
        BarcodeScanner::setInstance(std::make_shared<DialogBarcodeScanner>());
        QVERIFY(ScreenDriver::click(screen()->scanButton()));
        auto *dialog = qobject_cast<BarcodeScanDialog *>(ScreenDriver::waitForDialog());
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->input()->hasFocus());
        QTest::keyClicks(dialog->input(), "A_C1");
        QTest::keyClick(dialog->input(), Qt::Key_Return);
        QTRY_COMPARE(screen()->cartButton()->count(), QString("3"));
        QCOMPARE(SellDatabase().checkSellLine(1009, std::nullopt)->size(), size_t(1));  // Almond Crunch
        QCOMPARE(openLines(), 3);
    }

    // Switching the branch with a filled cart asks first: "no" keeps both,
    // "yes" empties the cart and lists the new branch.
    void switchBranch() {
        openProducts();
        chooseBranch("Main Street Store");
        QTRY_VERIFY(list()->isVisible());
        QVERIFY(ScreenDriver::clickRow(list(), 0));
        QCOMPARE(openLines(), 1);
        QVERIFY(ScreenDriver::choose(screen()->locationChoice(), "Harbour Kiosk"));
        QSignalSpy redrawn(screen()->cubit(), &ProductsCubit::stateChanged);
        QVERIFY(ScreenDriver::answer("confirmNo"));
        QTRY_VERIFY(redrawn.count() > 0);  // the answer has been taken
        QVERIFY(!screen()->cubit()->state().locationChangeConfirmed);
        QCOMPARE(screen()->locationChoice()->currentText(), QString("Main Street Store"));
        QCOMPARE(openLines(), 1);
        QCOMPARE(screen()->cartButton()->count(), QString("1"));
        QVERIFY(ScreenDriver::choose(screen()->locationChoice(), "Harbour Kiosk"));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(screen()->cubit()->state().selectedLocationId, 2);
        QVERIFY(idle());
        QCOMPARE(screen()->locationChoice()->currentText(), QString("Harbour Kiosk"));
        QCOMPARE(openLines(), 0);
        QCOMPARE(screen()->cartButton()->count(), QString("0"));
        QCOMPARE(shownIds(), expectedIds(2, {}, inStockOnly()).mid(0, 10));
        // Harbour Kiosk prices by its selling-price group.
        QCOMPARE(shown(0, ProductRoles::PriceText), QString::fromUtf8("€ 17.00"));
    }

    // The cart button: a message with an empty cart, "/cart" with the branch
    // otherwise; coming back reads the first page again.
    void cartButton() {
        openProducts();
        chooseBranch("Main Street Store");
        QVERIFY(ScreenDriver::click(screen()->cartButton()));
        QTRY_COMPARE(ScreenDriver::toast(), QString("No items added to the cart"));
        QVERIFY(ScreenDriver::clickRow(list(), 1));
        QVERIFY(ScreenDriver::click(screen()->cartButton()));
        QCOMPARE(driver_->route(), QString("/cart"));
        const RouteArgument argument = Navigator::argumentOf(driver_->navigator()->currentPage());
        QVERIFY(argument.json());
        QCOMPARE(*argument.json(), Helper::argument(1));
        const int generation = qobject_cast<Products *>(driver_->navigator()->pageAt(0))->cubit()->products()->generation();
        QVERIFY(driver_->navigator()->pop());
        QCOMPARE(driver_->route(), QString("/products"));
        QVERIFY(idle());
        QVERIFY(screen()->cubit()->products()->generation() > generation);
        QCOMPARE(shownIds(), expectedIds(1, {}, inStockOnly()).mid(0, 10));
    }

    // The grid: 4 columns when the page is wider than 1200, else 3; the rows stay.
    void gridColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("1201 wide") << 1201 << 4;
        QTest::newRow("1200 wide") << 1200 << 3;
    }
    void gridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        openProducts({width, 900});
        chooseBranch("Main Street Store");
        QVERIFY(ScreenDriver::clickRow(list(), 0));
        const QList<qint64> rows = shownIds();
        QVERIFY(ScreenDriver::click(screen()->viewButton()));
        QTRY_VERIFY(screen()->productDelegate()->isGrid());
        QCOMPARE(screen()->viewButton()->iconName(), QString("list"));
        QCOMPARE(shownIds(), rows);
        auto top = [this](int row) { return list()->visualRect(list()->model()->index(row, 0)).top(); };
        QTRY_COMPARE(top(columns - 1), top(0));  // laid out as a grid
        QVERIFY(top(columns) > top(0));
        QCOMPARE(screen()->gridColumns(), columns);
    }

    // A picture longer than the reply limit is not taken: it fails as a
    // missing one does, and the same address within the limit loads.
    void pictureBeyondLimit() {
        ImageCache::instance().clear();
        Config::maxReplyMb = 1;
        const auto restore = qScopeGuard([] { Config::maxReplyMb = 32; });
        // Addresses of their own: no disk cache of an earlier run answers them.
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString url = TestEnv::backend().baseUrl() + "/img/products/7.png?big=" + run;
        // A real picture with 2 MB after its end, which a reader would skip.
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QBuffer png;
        QVERIFY(png.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&png, "PNG"));
        backend::Override big;
        big.body = backend::Override::Body::Bytes;
        big.bytes = png.data() + QByteArray(2 << 20, '\0');
        big.times = 1;
        TestEnv::backend().setOverride("GET", "/img/products/7.png", big);
        QTRY_COMPARE(ImageCache::instance().get(url).status, ImageCache::Status::Failed);
        ImageCache::instance().clear();
        Config::maxReplyMb = 3;
        big.times = 1;
        TestEnv::backend().setOverride("GET", "/img/products/7.png", big);
        QTRY_COMPARE(ImageCache::instance().get(url + "&within=3").status, ImageCache::Status::Ready);
    }

    // Pictures: one that the server does not have (404) and a row without one
    // show the default picture; each address is asked for once.
    void pictures() {
        ImageCache::instance().clear();
        openProducts();
        chooseBranch("Main Street Store");
        QTRY_VERIFY(list()->isVisible());
        const QString missing = shown(0, ProductRoles::ImageUrl);
        QVERIFY(missing.endsWith("/img/default.png"));
        QCOMPARE(shown(2, ProductRoles::ImageUrl), QString());
        QTRY_COMPARE(ImageCache::instance().get(missing).status, ImageCache::Status::Failed);
        QCOMPARE(ImageCache::instance().get(QString()).status, ImageCache::Status::Failed);
        QTRY_COMPARE(ImageCache::instance().get(shown(1, ProductRoles::ImageUrl)).status, ImageCache::Status::Ready);
        // Redrawing, switching views and reading again ask nothing more (a
        // picture asked for again would start its download as it is drawn).
        QVERIFY(ScreenDriver::click(screen()->viewButton()));
        list()->viewport()->repaint();
        screen()->cubit()->submitSearch();
        QVERIFY(idle());
        list()->viewport()->repaint();
        QTRY_COMPARE(ImageCache::instance().loadingCount(), 0);  // every download asked for has ended
        QCOMPARE(TestEnv::backend().count("GET", "/img/default.png"), 1);
        // (a picture that loaded may come from the disk cache of an earlier test)
        QVERIFY(TestEnv::backend().count("GET", "/img/products/2\\.png") <= 1);
    }

    // Without "product.view" the body only says so; the app bar stays.
    void unauthorised() {
        System().replace("user_permissions", {System::Row{std::nullopt, R"(["direct_sell.access"])"}});
        openProducts();
        chooseBranch("Main Street Store");
        QCOMPARE(screen()->notice()->text(), QString("You are not authorised to view this"));
        QVERIFY(screen()->notice()->isVisible());
        QVERIFY(!screen()->searchField()->isVisible());
        QVERIFY(!list()->isVisible());
        QVERIFY(screen()->cartButton()->isVisible());
        QVERIFY(screen()->locationChoice()->isVisible());
    }
};

TILLVORO_TEST(ProductsScreenTest, "products_screen")
#include "tst_products_screen.moc"
