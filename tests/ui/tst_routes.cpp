// The route table and the navigator: exactly the 27 names, the four ways of
// navigating, one argument per route.
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "pages/layout.h"
#include "pages/login/login_screen.h"
#include "ui/app_hooks.h"
#include "pages/on_boarding/on_boarding_screen.h"
#include "pages/splash.h"
#include "ui/navigator.h"
#include "pages/contact_payment/contact_payment.h"
#include "pages/field_force/field_force.h"
#include "pages/brands/brands_screen.h"
#include "pages/checkout/checkout_screen.h"
#include "pages/products/products.h"
#include "pages/sales/sales.h"
#include "pages/cart/cart_page.h"
#include "pages/customer/customer_page.h"
#include "pages/purchases/add_purchases_screen.h"
#include "pages/purchases/products_selection_screen.h"
#include "pages/purchases/purchase_checkout_screen.h"
#include "pages/purchases/purchases_screen.h"
#include "pages/expenses/expense.h"
#include "pages/home/alternate_home_screen.h"
#include "pages/home/home_screen.h"
#include "pages/notifications/notify.h"
#include "pages/contacts/contacts.h"
#include "pages/follow_up/follow_up.h"
#include "pages/product_stock_report/product_stock_report_screen.h"
#include "pages/profit_loss_report/profit_loss_report_screen.h"
#include "pages/report/report_screen.h"
#include "pages/shipment/shipment.h"
#include "pages/units/units_screen.h"
#include "pages/routes.h"
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {
// A screen that remembers the argument its route carried.
class ArgumentScreen : public QWidget {
public:
    // Keeps the argument exactly as the builder received it, so arguments() can read what the
    // navigator handed over for each push.
    explicit ArgumentScreen(const RouteArgument &a) : argument(a) {}
    RouteArgument argument;
};
}  // namespace

// Each test function gets a new navigator and a route registry emptied by init(), so a screen
// registered in one test never changes the builders another test sees.
class RoutesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Navigator> nav_;

    // Replaces any earlier navigator, so its pages go away with it; arguments() calls this again
    // after registering screens, so the table given to setRoutes is generated after those
    // registrations.
    void makeNavigator() {
        nav_ = std::make_unique<Navigator>();
        nav_->setRoutes(Routes::generateRoute());
        // The navigator is a shown top-level widget, because isVisible() on a page's child, as
        // backButton() checks, only holds when every ancestor is shown.
        nav_->resize(800, 600);
        nav_->show();
    }

private slots:
    // The registry is cleared before the navigator is built, so the table it receives holds only
    // the routes' own builders.
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody));
        Routes::clearRegisteredScreens();
        makeNavigator();
    }
    // The navigator is destroyed first, so its pages go before the fixture finishes; the registry
    // is cleared again because arguments() and layoutTabs() register factories.
    void cleanup() {
        nav_.reset();
        Routes::clearRegisteredScreens();
        ScreenFixture::finish();
    }

    // QStringList comparison is order-sensitive, so both the generated table and Routes::names()
    // must list these names in this very order, not merely contain them.
    void exactlyTheTable() {
        const QStringList expected = {
            "/splash", "/onBoarding", "/login", "/home", "/products", "/layout", "/Categories",
            "/BrandsScreen", "/notify", "/sale", "/cart", "/customer", "/checkout", "/expense",
            "/contactPayment", "/shipment", "/leads", "/followUp", "/fieldForce", "/purchases",
            "/add_purchases", "/products_selection", "/purchase_checkout", "/ReportScreen",
            "/ProfitLossReport", "/ProductStockReport", "/UnitsScreen"};
        QStringList names;
        for (const RouteEntry &e : Routes::generateRoute()) {
            names << e.name;
            // An entry with an empty builder fails here, and the route's name becomes the failure
            // message.
            QVERIFY2(e.builder, qPrintable(e.name));
        }
        QCOMPARE(names, expected);
        QCOMPARE(Routes::names(), expected);
    }

    // Every route opens its screen.
    void everyRouteOpens_data() {
        QTest::addColumn<QString>("route");
        // One row per route name, so a route that fails to open is reported by its own row name.
        for (const QString &n : Routes::names()) QTest::newRow(qPrintable(n)) << n;
    }
    void everyRouteOpens() {
        QFETCH(QString, route);
        QVERIFY(nav_->pushNamed(route));
        QCOMPARE(nav_->currentRouteName(), route);
        QWidget *page = nav_->currentPage();
        QVERIFY(page);
        // qobject_cast yields null for any other class, so the page must be one of these screen
        // types; a route built as a plain QWidget or QLabel fails.
        QVERIFY(qobject_cast<Splash *>(page) || qobject_cast<Layout *>(page) ||
                qobject_cast<OnBoardingScreen *>(page) || qobject_cast<LoginScreen *>(page) ||
                qobject_cast<Products *>(page) || qobject_cast<BrandsScreen *>(page) ||
                qobject_cast<CategoryScreen *>(page) || qobject_cast<Sales *>(page) ||
                qobject_cast<CheckoutScreen *>(page) || qobject_cast<CartPage *>(page) ||
                qobject_cast<CustomerPage *>(page) || qobject_cast<PurchasesScreen *>(page) ||
                qobject_cast<AddPurchasesScreen *>(page) || qobject_cast<ProductsSelectionScreen *>(page) ||
                qobject_cast<PurchaseCheckoutScreen *>(page) || qobject_cast<Expense *>(page) ||
                qobject_cast<HomeScreen *>(page) || qobject_cast<NotificationScreen *>(page) ||
                qobject_cast<Contacts *>(page) ||
                qobject_cast<FollowUp *>(page) || qobject_cast<ContactPayment *>(page) ||
                qobject_cast<FieldForce *>(page) ||
                qobject_cast<Shipment *>(page) || qobject_cast<ReportScreen *>(page) ||
                qobject_cast<ProfitLossReportScreen *>(page) || qobject_cast<ProductStockReportScreen *>(page) ||
                qobject_cast<UnitsScreen *>(page));
    }

    // A name outside the table is logged and changes nothing (names are case-sensitive).
    void unknownNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("lower-case categories") << "/categories";
        QTest::newRow("register") << "/register";
        QTest::newRow("pos screen is no route") << "/pos";
        QTest::newRow("empty") << "";
    }
    void unknownNames() {
        // "/categories" differs from the table's "/Categories" only in case, so its rejection
        // shows that lookup is case-sensitive.
        QFETCH(QString, name);
        // A known page is pushed first so that the checks below can show the stack and the current
        // page were left untouched.
        QVERIFY(nav_->pushNamed("/splash"));
        QWidget *before = nav_->currentPage();
        // QTest::ignoreMessage both hides and requires one matching warning, and each expectation
        // is used up by one message, so it is set again before every failing call.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no route named"));
        QVERIFY(!nav_->pushNamed(name));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no route named"));
        QVERIFY(!nav_->pushReplacementNamed(name));
        QCOMPARE(nav_->routeNames(), QStringList{"/splash"});
        QCOMPARE(nav_->currentPage(), before);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a route of the table"));
        // The registry refuses names outside the table as well, with its own warning.
        QVERIFY(!Routes::registerScreen(name, Routes::screen<QLabel>()));
    }

    void pushReplacePopRemoveUntil() {
        QVERIFY(nav_->pushNamed("/splash"));
        // The replacement takes the only page's place, so the stack is ["/layout"] rather than two
        // pages.
        QVERIFY(nav_->pushReplacementNamed("/layout"));
        QCOMPARE(nav_->routeNames(), QStringList{"/layout"});
        // QPointer becomes null once the widget is deleted, which is how the removal is detected
        // further down.
        QPointer<QWidget> layout = nav_->currentPage();
        QVERIFY(nav_->pushNamed("/sale"));
        QVERIFY(nav_->pushNamed("/cart"));
        QVERIFY(nav_->pushReplacementNamed("/products"));
        // "/cart" was replaced, not covered: ["/layout", "/sale", "/products"].
        QCOMPARE(nav_->routeNames(), (QStringList{"/layout", "/sale", "/products"}));
        QVERIFY(nav_->pop());
        QCOMPARE(nav_->currentRouteName(), QString("/sale"));
        // The index shown in the navigator must follow the stack top after a pop.
        QCOMPARE(nav_->currentIndex(), nav_->indexOf(nav_->currentPage()));
        // the checkout's finish: push, and remove everything down to "/home", which is never there
        QVERIFY(nav_->pushNamed("/checkout"));
        // With "/home" absent, every page below is removed and only the new "/layout" remains.
        QVERIFY(nav_->pushNamedAndRemoveUntil("/layout", "/home"));
        QCOMPARE(nav_->routeNames(), QStringList{"/layout"});
        // QTRY_VERIFY lets the event loop run until the condition holds, so a deletion carried out
        // later by the event loop still passes.
        QTRY_VERIFY(!layout);  // the earlier pages are gone
        // down to a named page that is there
        QVERIFY(nav_->pushNamed("/purchases"));
        QVERIFY(nav_->pushNamed("/add_purchases"));
        // From ["/layout", "/purchases", "/add_purchases"], pages are removed down to
        // "/purchases", which stays, and the new page goes on top.
        QVERIFY(nav_->pushNamedAndRemoveUntil("/purchase_checkout", "/purchases"));
        QCOMPARE(nav_->routeNames(), (QStringList{"/layout", "/purchases", "/purchase_checkout"}));
        nav_->popUntil("/layout");
        QCOMPARE(nav_->routeNames(), QStringList{"/layout"});
        // pop() refuses to empty the stack and returns false, leaving depth 1.
        QVERIFY(!nav_->pop());  // the last page stays
        QCOMPARE(nav_->depth(), 1);
    }

    // One argument per route: a map, the tab number of "/sale", a record.
    void arguments() {
        ArgumentScreen *seen = nullptr;
        // The lambda both stores and returns each new screen, so seen always points at the page
        // built by the latest push.
        auto capture = [&seen](const RouteArgument &a) -> QWidget * { return seen = new ArgumentScreen(a); };
        QVERIFY(Routes::registerScreen("/sale", capture));
        QVERIFY(Routes::registerScreen("/cart", capture));
        QVERIFY(Routes::registerScreen("/purchase_checkout", capture));
        // A new navigator is needed so its route table includes the three factories just
        // registered.
        makeNavigator();
        QVERIFY(nav_->pushNamed("/sale"));
        QVERIFY(seen->argument.isNone());
        // With no argument number() is empty, so value_or supplies the 0.
        QCOMPARE(seen->argument.number().value_or(0), 0);
        // The int converts to a RouteArgument holding a number, the tab number form used by
        // "/sale".
        QVERIFY(nav_->pushNamed("/sale", 1));
        QCOMPARE(seen->argument.number(), std::optional<int>(1));
        // The navigator keeps each page's argument itself, and it matches what the builder
        // received.
        QCOMPARE(Navigator::argumentOf(seen).number(), std::optional<int>(1));
        const Json sale = {{"sellId", 12}, {"locationId", 1}, {"is_quotation", nullptr}};
        QVERIFY(nav_->pushNamed("/cart", sale));
        QVERIFY(seen->argument.json());
        QCOMPARE(*seen->argument.json(), sale);
        QCOMPARE(*Navigator::argumentOf(seen).json(), sale);
        QCOMPARE(Navigator::routeNameOf(seen), QString("/cart"));
        struct Header { int supplierId; };
        // RouteArgument::of wraps any type, here a struct local to this function; as<Header>()
        // recovers it, while json() stays empty because the value is not Json.
        QVERIFY(nav_->pushNamed("/purchase_checkout", RouteArgument::of(Header{5})));
        QVERIFY(seen->argument.as<Header>());
        QCOMPARE(seen->argument.as<Header>()->supplierId, 5);
        QVERIFY(!seen->argument.json());
        // an empty factory gives the route its own builder back
        QVERIFY(Routes::registerScreen("/sale", {}));
        makeNavigator();
        QVERIFY(nav_->pushNamed("/sale"));
        QVERIFY(qobject_cast<Sales *>(nav_->currentPage()));
    }

    void onBoardingIsThePlaceholderBox() {
        QVERIFY(nav_->pushNamed("/onBoarding"));
        auto *box = qobject_cast<OnBoardingScreen *>(nav_->currentPage());
        QVERIFY(box);
        const QImage shot = box->grab().toImage();
        // the two diagonals cross in the middle
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        QVERIFY(centre != QColor(Qt::white));
        // At a quarter of the height the diagonals lie at a quarter and three quarters of the
        // width, so the middle column there shows the white background.
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 4), QColor(Qt::white));
    }

    // Only the current tab's page exists; switching makes the chosen page anew.
    void layoutTabs() {
        int precisionLoads = 0, callLogChecks = 0;
        // The hooks are global; these lambdas count how often opening the layout calls each one,
        // once per push.
        AppHooks::loadBusinessPrecisions = [&] { ++precisionLoads; };
        AppHooks::syncCallLogs = [&] { ++callLogChecks; };
        QVERIFY(nav_->pushNamed("/layout"));
        auto *layout = qobject_cast<Layout *>(nav_->currentPage());
        QVERIFY(layout);
        QCOMPARE(precisionLoads, 1);
        QCOMPARE(callLogChecks, 1);
        QCOMPARE(layout->tabBar()->count(), 3);
        QCOMPARE(layout->tabBar()->item(1)->text(), QString("Categories"));
        QCOMPARE(layout->tabBar()->item(2)->text(), QString("Sales"));
        QPointer<QWidget> home = layout->currentPage();
        // Clicking the tab already current keeps the same page object instead of building a new
        // one.
        QTest::mouseClick(layout->tabBar()->item(0), Qt::LeftButton);  // the current tab again
        QCOMPARE(layout->currentPage(), home.data());
        QTest::mouseClick(layout->tabBar()->item(2), Qt::LeftButton);
        QCOMPARE(layout->currentIndex(), 2);
        QCOMPARE(layout->tabBar()->currentIndex(), 2);
        QVERIFY(qobject_cast<Sales *>(layout->currentPage()));
        QTRY_VERIFY(!home);  // the page left is gone
        QTest::mouseClick(layout->tabBar()->item(0), Qt::LeftButton);
        QVERIFY(layout->currentPage() && layout->currentPage() != home.data());
        // a screen registered for a tab replaces its own page
        Layout::registerTabPage(1, [](const RouteArgument &) { return new QLabel("categories screen"); });
        QTest::mouseClick(layout->tabBar()->item(1), Qt::LeftButton);
        QVERIFY(qobject_cast<QLabel *>(layout->currentPage()));
        // The empty factory restores the tab's own page for later tests.
        Layout::registerTabPage(1, {});
        // a new main layout opens on the home tab
        QVERIFY(nav_->pushNamed("/layout"));
        // The new layout starts on tab 0 although the earlier one was left on tab 1, and opening
        // it ran the precision hook a second time.
        QCOMPARE(qobject_cast<Layout *>(nav_->currentPage())->currentIndex(), 0);
        QCOMPARE(precisionLoads, 2);
        // The hooks are reset to no-ops because the counting lambdas capture this function's
        // locals by reference.
        AppHooks::loadBusinessPrecisions = [] {};
        AppHooks::syncCallLogs = [] {};
    }

    // The main layout and its home page are made where they stay: no widget of
    // them has its style worked out (polished) before it is in the window,
    // which would be done over again once it is.
    void layoutPolishedInPlace() {
        struct PolishWatch : QObject {
            Navigator *nav = nullptr;
            QList<QPointer<QWidget>> outside;
            // An application-wide filter sees the Polish event of every widget; it records those
            // polished while not under the navigator, and returns false so the event goes on as
            // usual.
            bool eventFilter(QObject *o, QEvent *e) override {
                if (e->type() == QEvent::Polish && o->isWidgetType() && !nav->isAncestorOf(static_cast<QWidget *>(o)))
                    outside << static_cast<QWidget *>(o);
                return false;
            }
        } watch;
        watch.nav = nav_.get();
        qApp->installEventFilter(&watch);
        // The filter is installed only around the push, so only widgets polished while the layout
        // is built are recorded.
        const bool pushed = nav_->pushNamed("/layout");
        qApp->removeEventFilter(&watch);
        QVERIFY(pushed);
        auto *layout = qobject_cast<Layout *>(nav_->currentPage());
        QVERIFY(layout && qobject_cast<Home *>(layout->currentPage()));
        // Finding the "statistics" child shows the home page was built in full, so the check below
        // covers its contents.
        QVERIFY(layout->currentPage()->findChild<QWidget *>("statistics"));
        QStringList early;
        // Widgets deleted since then are null and skipped; only those now inside the layout count,
        // since they were polished outside and then moved in.
        for (const QPointer<QWidget> &w : watch.outside)
            if (w && layout->isAncestorOf(w)) early << QString::fromLatin1(w->metaObject()->className()) + ' ' + w->objectName();
        QCOMPARE(early, QStringList());
    }

    // The back button of a pushed page pops it.
    void backButton() {
        QVERIFY(nav_->pushNamed("/layout"));
        QVERIFY(nav_->pushNamed("/shipment"));
        // The button is looked up by its object name inside the pushed shipment page.
        auto *back = nav_->currentPage()->findChild<QToolButton *>("backButton");
        QVERIFY(back);
        // Visibility can arrive only after the show and layout events are handled, so the check
        // polls the event loop.
        QTRY_VERIFY(back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(nav_->routeNames(), QStringList{"/layout"});
    }
};

TILLVORO_TEST(RoutesTest, "routes")
#include "tst_routes.moc"
