// Pictures of the frame for people to look at: run with
//   TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a ./build/tests/ui_tests screenshots
// Without the variable the pictures are still made and checked, not saved.
#include "test_env.h"
#include "test_registry.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "config.h"
#include "pages/layout.h"
#include "pages/login/login_screen.h"
#include "pages/brands/brands_screen.h"
#include "pages/products/product_views.h"
#include "pages/products/products.h"
#include "ui/choice_box.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "ui/image_cache.h"
#include "ui/paged_list_view.h"
#include "ui/side_drawer.h"
#include "pages/splash.h"
#include "platform/preferences.h"
#include "ui/custom_snackbar.h"
#include "ui/helper_views.h"
#include "ui/app_icons.h"
#include "ui/lottie_view.h"
#include <QPainter>
#include "pages/my_app.h"
#include "ui/navigator.h"
#include "pages/start_up.h"
#include "ui/toast.h"
#include "ui/confirm_dialog.h"
#include "purchase_fixture.h"
#include "models/purchases_model.h"
#include "pages/shipment/shipment.h"
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Each test slot starts its own app in app_ (through startAt or StartUp::run) and cleanup drops
// it, so no window carries over from one row to the next.
class ScreenshotsTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;

    // The picture once nothing moves any more (moving: at once, as it is).
    void save(const QString &name, bool moving = false) {
        // With moving set, the picture is taken at once, mid-animation, as splash_loading is;
        // otherwise the test fails if the window never settles.
        if (!moving) QVERIFY(ScreenDriver::waitUntilStill(app_.root.get()));
        const QImage image = app_.root->grab().toImage();
        QVERIFY(!image.isNull());
        // Dividing by the device pixel ratio compares logical sizes, so a 2x screen's 2560×1600
        // grab still equals the 1280×800 that startAt resizes the root to.
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1280, 800));
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        // Without the variable the picture has been grabbed and checked but nothing is written.
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + "/" + name + ".png"));
    }
    // The window with the dialogs over it (a question is a window of its own).
    void saveWithDialogs(const QString &name) {
        // Unlike save, a window that never settles does not fail the test here; the picture is
        // taken anyway.
        ScreenDriver::waitUntilStill(app_.root.get());
        QImage image = app_.root->grab().toImage();
        QVERIFY(!image.isNull());
        QPainter p(&image);
        // Dialogs are top-level windows of their own, so the root's grab leaves them out; each
        // visible one is painted at its offset from the root, e.g. a dialog at (400,300) over a
        // root at (100,50) lands at (300,250).
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w) && w->isVisible())
                p.drawPixmap(w->geometry().topLeft() - app_.root->geometry().topLeft(), w->grab());
        // The painter is ended before the image is saved, so all drawing is in it.
        p.end();
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + "/" + name + ".png"));
    }
    // The language and the user id are stored before StartUp::run, which starts the app from them;
    // userId 1 lets the splash's login button lead past the login form.
    void startAt(const QString &language) {
        Preferences::setString("language_code", language);
        Preferences::setInt("userId", 1);
        app_ = StartUp::run(false);
        app_.root->resize(1280, 800);
        app_.root->show();
        // The window must be exposed before grab() gives real pixels.
        QVERIFY(QTest::qWaitForWindowExposed(app_.root.get()));
    }
    // qobject_cast gives null when the current page is not a Splash.
    Splash *splash() { return qobject_cast<Splash *>(app_.root->navigator()->currentPage()); }

private slots:
    // Every row starts from the fixture with nobody signed in and no extra data.
    void init() { QVERIFY(ScreenFixture::start(ScreenFixture::Nobody, {})); }
    void cleanup() {
        // Snackbars shown by a test are waited out, up to 8 s, before the window they sit on is
        // reset.
        QTRY_VERIFY_WITH_TIMEOUT(CustomSnackbarManager::snackbars().isEmpty(), 8000);
        // The window goes first, then the language object, then the fixture's own teardown.
        app_.root.reset();
        app_.language.reset();
        ScreenFixture::finish();
    }

    // Two rows, English and Arabic; the other _data slots reuse this one.
    void frame_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void frame() {
        QFETCH(QString, language);
        // English keeps the bare name, other languages add a suffix: "ar" turns splash into
        // splash_ar.
        const QString suffix = language == "en" ? QString() : "_" + language;
        startAt(language);
        save("splash_loading" + suffix, true);  // while it loads, its entrance beginning
        // Waits up to 5 s for the splash to finish loading before its settled picture.
        QTRY_VERIFY_WITH_TIMEOUT(!splash()->isLoading(), 5000);
        save("splash" + suffix);
        QTest::mouseClick(splash()->loginButton(), Qt::LeftButton);
        // With userId already set, the login button is expected to lead straight to the Layout.
        auto *layout = qobject_cast<Layout *>(app_.root->navigator()->currentPage());
        QVERIFY(layout);
        save("layout" + suffix);
        CustomSnackbarManager::show(layout, translate("invoice_success"));
        CustomSnackbarManager::show(layout, translate("out_of_stock"), true);
        CustomSnackbarManager::show(layout, translate("added_to_cart"));
        save("notices" + suffix);
        // Tab index 2 is the one the picture is named for, the sales tab.
        QTest::mouseClick(layout->tabBar()->item(2), Qt::LeftButton);
        save("layout_sales_tab" + suffix);
    }

    // The road of a new user: the splash, the login form while the token
    // request runs (the busy button), then the main layout.
    void signIn_data() { frame_data(); }
    // Unlike startAt, no userId is stored, so the login button leads to the LoginScreen instead of
    // the layout.
    void signIn() {
        QFETCH(QString, language);
        const QString suffix = language == "en" ? QString() : "_" + language;
        Preferences::setString("language_code", language);
        app_ = StartUp::run(false);
        app_.root->resize(1280, 800);
        app_.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.root.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!splash()->isLoading(), 5000);
        QTest::mouseClick(splash()->loginButton(), Qt::LeftButton);
        auto *login = qobject_cast<LoginScreen *>(app_.root->navigator()->currentPage());
        QVERIFY(login);
        save("login" + suffix);
        // Without a settings file: the toast says so, beside the form.
        Config::load(TestEnv::dir() + "/no-settings.ini");
        QTest::keyClicks(login->usernameField(), "demo");
        QTest::keyClicks(login->passwordField(), "demo1234");
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        // The toast is checked right after the click, so it is shown within the click's handling.
        QVERIFY(Toast::current());
        save("login_not_configured" + suffix);
        // The test back end's address and client credentials are restored before the real attempt.
        Config::set(TestEnv::backend().baseUrl(), TestEnv::backend().options().clientId,
                    TestEnv::backend().options().clientSecret);
        login->usernameField()->clear();
        login->passwordField()->clear();
        backend::Override late;
        late.delayMs = 2500;
        // Holding the token reply back 2.5 s keeps the request running long enough to picture the
        // busy button.
        TestEnv::backend().setOverride("POST", "/oauth/token", late);
        QTest::keyClicks(login->usernameField(), "demo");
        QTest::keyClicks(login->passwordField(), "demo1234");
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        QVERIFY(!login->loginButton()->isEnabled());
        save("login_busy" + suffix);
        // The sign-in counts as done only once the route is "/layout"; up to 20 s are allowed
        // since the reply alone is delayed 2.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(app_.root->navigator()->currentRouteName() == "/layout", 20000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        save("layout_signed_in" + suffix);
    }

    // The products screen as a shop shows it: the list, the grid and the
    // filter drawer, in English and Arabic.
    void products_data() { frame_data(); }
    void products() {
        QFETCH(QString, language);
        const QString suffix = language == "en" ? QString() : "_" + language;
        // The catalogue sign-in is made before the app starts, so the app opens with it.
        QVERIFY(TestEnv::signInWithCatalogue());
        startAt(language);
        Navigator *nav = app_.root->navigator();
        QVERIFY(nav->pushNamed("/products"));
        auto *screen = qobject_cast<Products *>(nav->currentPage());
        QVERIFY(screen);
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
        // At least 10 rows must be shown before a row is clicked.
        QTRY_VERIFY(screen->cubit()->rows().size() >= 10);
        QVERIFY(ScreenDriver::clickRow(screen->productView(), 1));  // one row carries the added mark
        // Waiting first for a download to start keeps the next check from passing before any
        // picture was asked for.
        QTRY_VERIFY_WITH_TIMEOUT(ImageCache::instance().downloadsStarted() > 0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(ImageCache::instance().loadingCount(), 0, 5000);  // pictures decoded
        save("products_list" + suffix);
        QVERIFY(ScreenDriver::click(screen->viewButton()));
        // QTRY because the switch to the grid may land after the click returns.
        QTRY_VERIFY(screen->productDelegate()->isGrid());
        QTRY_COMPARE_WITH_TIMEOUT(ImageCache::instance().loadingCount(), 0, 5000);
        save("products_grid" + suffix);
        QVERIFY(ScreenDriver::click(screen->filterButton()));
        QTRY_VERIFY(screen->filterDrawer()->isOpen());
        save("products_filters" + suffix);
    }

    // The categories tab and the brands it opens.
    void brands_data() { frame_data(); }
    void brands() {
        QFETCH(QString, language);
        const QString suffix = language == "en" ? QString() : "_" + language;
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        // The second brand's description is set in the back end's data before the app starts, so
        // the list shows it.
        TestEnv::backend().data("brands")["data"][1]["description"] = "Pantry staples and fine foods";
        startAt(language);
        Navigator *nav = app_.root->navigator();
        QVERIFY(nav->pushNamed("/layout"));
        auto *layout = qobject_cast<Layout *>(nav->currentPage());
        // Tab index 1 is the categories tab.
        QVERIFY(ScreenDriver::click(layout->tabBar()->item(1)));
        save("categories" + suffix);
        auto *tab = qobject_cast<CategoryScreen *>(layout->currentPage());
        QVERIFY(tab && ScreenDriver::click(tab->brandsTile()));
        auto *screen = qobject_cast<BrandsScreen *>(nav->currentPage());
        QVERIFY(screen);
        // The brands screen's "list" page is waited for, not its loading page.
        QTRY_COMPARE(screen->shownPage(), QString("list"));
        save("brands" + suffix);
    }

    // Every back-office screen as its menu entry opens it, in English and
    // Arabic, with the test back end's data.
    void backOffice_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("name");
        // Seventeen route and name pairs; "/sale" appears twice, the second opened on another tab
        // below.
        const QList<QPair<QString, QString>> screens{
            {"/sale", "sales"},           {"/sale", "sales_all"},     {"/expense", "expense"},
            {"/contactPayment", "contact_payment"}, {"/shipment", "shipment"},
            {"/leads", "contacts"},       {"/followUp", "follow_up"},
            {"/fieldForce", "field_force"}, {"/purchases", "purchases"},
            {"/add_purchases", "add_purchase"}, {"/products_selection", "purchase_products"},
            {"/purchase_checkout", "purchase_checkout"}, {"/ReportScreen", "reports"},
            {"/ProfitLossReport", "profit_loss"}, {"/ProductStockReport", "stock_report"},
            {"/UnitsScreen", "units"},    {"/notify", "notifications"}};
        // Each pair in each language: 34 rows, named like "sales en".
        for (const QString language : {"en", "ar"})
            for (const auto &[route, name] : screens)
                QTest::newRow(qPrintable(name + " " + language)) << language << route << name;
    }
    void backOffice() {
        QFETCH(QString, language);
        QFETCH(QString, route);
        QFETCH(QString, name);
        const QString suffix = language == "en" ? QString() : "_" + language;
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        startAt(language);
        Navigator *nav = app_.root->navigator();
        QVERIFY(nav->pushNamed("/layout"));
        // The two purchase routes are pushed with a PurchasesParameters argument rather than bare.
        const bool purchase = route == "/products_selection" || route == "/purchase_checkout";
        if (purchase) {
            // The checkout with two of the first product the server lists.
            PurchasesParameters p = purchasefixture::header();
            // Only the checkout gets products; the product selection opens with the header alone.
            if (route == "/purchase_checkout") {
                const Json product = TestEnv::backend().data("product_list")["products"][0];
                p.products = PurchasesParameters::Products{{*product_list::Data::fromJson(product), 2}};
            }
            QVERIFY(nav->pushNamed(route, RouteArgument::of(p)));
        }
        else if (name == "sales_all") QVERIFY(nav->pushNamed(route, 1));  // the server's sales tab
        else QVERIFY(nav->pushNamed(route));
        // A fixed pause rather than a condition, since the screens load different things.
        QTest::qWait(600);  // its first page from the back end
        saveWithDialogs("bo_" + name + suffix);
        // The shipment's status dialog, opened from a card's badge.
        if (auto *shipments = qobject_cast<Shipment *>(nav->currentPage())) {
            QTRY_VERIFY(!shipments->cards().isEmpty());
            QVERIFY(ScreenDriver::click(shipments->cards().first()->badge()));
            QTRY_VERIFY(shipments->statusDialog() && shipments->statusDialog()->isVisible());
            saveWithDialogs("bo_shipment_dialog" + suffix);
        }
    }

    // One family of dialogs and notices: a delete's question over the
    // sales, and a notice of each kind.
    void dialogsAndNotices_data() { frame_data(); }
    void dialogsAndNotices() {
        QFETCH(QString, language);
        const QString suffix = language == "en" ? QString() : "_" + language;
        QVERIFY(!TestEnv::signInDirect().isEmpty());
        startAt(language);
        Navigator *nav = app_.root->navigator();
        QVERIFY(nav->pushNamed("/layout"));
        QVERIFY(nav->pushNamed("/sale"));
        QTest::qWait(400);
        // The dialog is parented to the root window and pictured over the sales page opened above.
        auto *question = new ConfirmDialog(app_.root.get(), translate("delete_sale_named").arg("AS0007"),
                                           translate("are_you_sure"), translate("cancel"), translate("ok"));
        question->setDestructive();
        question->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, unlike exec(), so the test goes on while the question is shown.
        question->open();
        QTRY_VERIFY(question->isVisible());
        saveWithDialogs("dialog_question" + suffix);
        question->reject();
        // Notices are shown only once no modal window is left.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        CustomSnackbarManager::show(app_.root.get(), Notice::success(translate("invoice_success")));
        CustomSnackbarManager::show(app_.root.get(), Notice::warning(translate("sale_saved_not_sent")));
        CustomSnackbarManager::show(app_.root.get(), Notice::error(translate("out_of_stock")));
        CustomSnackbarManager::show(app_.root.get(), Notice::info(translate("added_to_cart")));
        Toast::show(app_.root.get(), translate("check_connectivity"), Notice::Kind::Warning);
        QTest::qWait(500);
        // A plain grab after a fixed 500 ms wait, with no wait for stillness and no size check.
        const QImage image = app_.root->grab().toImage();
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) QVERIFY(image.save(dir + "/notice_kinds" + suffix + ".png"));
    }

    // Every icon of the set, with its name.
    void icons() {
        const QStringList names = AppIcons::names();
        const int columns = 10, cell = 120;
        // The row count is rounded up: 23 names give (23 + 9) / 10 = 3 rows, a 1200×360 sheet.
        QImage sheet(columns * cell, ((int(names.size()) + columns - 1) / columns) * cell, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.setPen(QColor(0x49, 0x50, 0x57));
        for (int i = 0; i < names.size(); ++i) {
            // Names fill rows left to right; i = 13 sits at column 3, row 1, that is (360, 120).
            const QPoint at((i % columns) * cell, (i / columns) * cell);
            // A 48-pixel icon 36 pixels in is centred in the 120-pixel cell (36 + 48 + 36).
            p.drawPixmap(at + QPoint(36, 20), AppIcons::pixmap(names[i], 48, QColor(0x2F, 0x46, 0x64)));
            // The name is centred in a 30-pixel band from 80 pixels down the cell.
            p.drawText(QRect(at + QPoint(0, 80), QSize(cell, 30)), Qt::AlignCenter, names[i]);
        }
        p.end();
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) QVERIFY(sheet.save(dir + "/icons.png"));
    }

    // A strip of frames of each animation of the assets.
    void animations() {
        // Six frames across for each of the three animations, each in a 200×200 cell.
        QImage strip(6 * 200, 3 * 200, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::white);
        QPainter p(&strip);
        int row = 0;
        for (const char *name : {"welcome", "loading", "empty"}) {
            LottieView view(QString(":/assets/lottie/") + name + ".json");
            QVERIFY(view.isValid());
            // Frames are evenly spaced by integer division: 60 total frames give frames 0, 10, 20,
            // 30, 40 and 50.
            for (int i = 0; i < 6; ++i) p.drawImage(i * 200, row * 200, view.renderFrame(i * view.totalFrames() / 6, {200, 200}));
            ++row;
        }
        p.end();
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) QVERIFY(strip.save(dir + "/animations.png"));
    }
};

// Registers the class under the "screenshots" name that the run line in the header passes.
TILLVORO_TEST(ScreenshotsTest, "screenshots")
#include "tst_screenshots.moc"
