// Every route of the real route table, opened while the server answers every
// request with status 500: a screen that asks the server for what it shows
// shows the shared failed view (the refusal in the user's words and
// "retry"); with the server mended, "retry" asks again and the view gives way
// to the screen's content or its empty state. A screen that asks nothing
// when it opens (local data only) has no failed view to show, nor has one
// whose content is local and whose requests only add to it (a count, the
// attendance state, a fresher catalogue). The screens of local data show
// their content the moment they open, never a spinner.
#include "app_fixture.h"
#include "purchase_fixture.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "models/purchases_model.h"
#include "pages/cart/cart_page.h"
#include "pages/checkout/checkout_screen.h"
#include "pages/products/products.h"
#include "pages/purchases/purchase_checkout_screen.h"
#include "pages/routes.h"
#include "ui/navigator.h"
#include "ui/screen_frame.h"
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
using backend::Override;

// The frames of a page that are shown (tabs and nested screens included).
QList<ScreenFrame *> shownFrames(QWidget *page) {
    QList<ScreenFrame *> out;
    for (ScreenFrame *f : page->findChildren<ScreenFrame *>())
        if (f->isVisible()) out << f;
    return out;
}

// Screens whose content is local: what they ask the server only adds to it.
const QStringList &localContent() {
    static const QStringList routes{"/home", "/layout", "/products", "/sale"};  // "/sale" opens at this machine's sales
    return routes;
}

// A purchase of two of the first product the server lists.
RouteArgument purchaseWithProduct() {
    PurchasesParameters p = purchasefixture::header();
    Json product = TestEnv::backend().data("product_list")["products"][0];
    p.products = PurchasesParameters::Products{{*product_list::Data::fromJson(product), 2}};
    return RouteArgument::of(p);
}

// Screens opened with an argument as well: what the argument picks asks the
// server (a tab of the server's data, the purchase's products).
struct Opening {
    QString route;
    QString name;
    std::function<RouteArgument()> argument;
};
const QList<Opening> &alsoOpened() {
    static const QList<Opening> openings{
        {"/sale", "tab 1", [] { return RouteArgument(1); }},  // the server's sales
        {"/products_selection", "purchase header", [] { return RouteArgument::of(purchasefixture::header()); }},
        {"/purchase_checkout", "purchase with a product", [] { return purchaseWithProduct(); }},
    };
    return openings;
}

// The holder and the frame of a screen of local data.
struct LocalScreen {
    StateHolder *holder = nullptr;
    ScreenFrame *frame = nullptr;
};
template <class Page>
LocalScreen localScreenAs(QWidget *page) {
    auto *p = qobject_cast<Page *>(page);
    return p ? LocalScreen{p->cubit(), p->frame()} : LocalScreen{};
}
LocalScreen localScreen(QWidget *page) {
    for (LocalScreen s : {localScreenAs<CartPage>(page), localScreenAs<CheckoutScreen>(page), localScreenAs<Products>(page),
                          localScreenAs<PurchaseCheckoutScreen>(page)})
        if (s.holder) return s;
    return {};
}

ScreenFrame *failedFrame(QWidget *page) {
    for (ScreenFrame *f : shownFrames(page))
        if (f->shownPage() == QLatin1String("failed")) return f;
    return nullptr;
}
}  // namespace

class RouteFramesTest : public QObject {
    Q_OBJECT

    StartUp::Application app_;

private slots:
    void init() { QVERIFY(appfixture::start(app_)); }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        QVERIFY(appfixture::finish(app_));
    }

    void everyRoute_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("opening");  // -1: no argument, else the entry of alsoOpened()
        for (const QString &name : Routes::names()) QTest::newRow(qPrintable(name)) << name << -1;
        for (int i = 0; i < alsoOpened().size(); ++i) {
            const Opening &o = alsoOpened().at(i);
            QTest::addRow("%s %s", qPrintable(o.route), qPrintable(o.name)) << o.route << i;
        }
    }
    void everyRoute() {
        QFETCH(QString, route);
        QFETCH(int, opening);
        const bool argued = opening >= 0;
        const RouteArgument argument = argued ? alsoOpened().at(opening).argument() : RouteArgument();
        auto &b = TestEnv::backend();
        Navigator *nav = app_.root->navigator();
        QVERIFY(TestEnv::settle());  // the splash's own start settles
        Override fault;
        fault.status = 500;
        b.setOverride("*", "/connector/api/*", fault);
        b.clearLog();
        QVERIFY(argued ? nav->pushNamed(route, argument) : nav->pushNamed(route));
        QWidget *page = nav->currentPage();
        QVERIFY(page);
        // What the screen asked for when it opened.
        QVERIFY(TestEnv::settle());
        const QList<backend::Request> asked = b.log();
        QStringList paths;
        for (const backend::Request &r : asked)
            if (r.path.startsWith("/connector/api/")) paths << r.method + " " + r.path;
        if (paths.isEmpty()) {
            QVERIFY2(!failedFrame(page), "a failed view without any request");
            qInfo().noquote() << route << "asks the server nothing when it opens";
            return;
        }
        qInfo().noquote() << route << "asks first:" << paths.first();
        if (!argued && localContent().contains(route)) {
            QVERIFY2(!failedFrame(page), "a screen of local data shows a failed view");
            return;
        }
        ScreenFrame *frame = nullptr;
        QVERIFY2(QTest::qWaitFor([&] { return (frame = failedFrame(page)) != nullptr; }, 5000),
                 qPrintable(route + " shows no failed view after " + paths.join(", ")));
        FailedView *failed = frame->failedView();
        QCOMPARE(failed->titleLabel()->text(), QString("This could not be loaded"));
        QCOMPARE(failed->reasonLabel()->text(), QString("The server refused the request."));
        QCOMPARE(failed->detailLabel()->text(), QChar(0x2068) + QString("500 Internal Server Error") + QChar(0x2069));
        QVERIFY(failed->retryButton()->isVisible());

        b.clearOverrides();
        const int before = int(b.log().size());
        QVERIFY(ScreenDriver::click(failed->retryButton()));
        QVERIFY2(QTest::qWaitFor([&] {
                     const QString shown = frame->shownPage();
                     return shown == QLatin1String("content") || shown == QLatin1String("empty");
                 }, 5000),
                 qPrintable(route + " after retry shows " + frame->shownPage()));
        QVERIFY(int(b.log().size()) > before);
    }

    // The cart, the checkout, the products screen and the purchase checkout
    // show what they hold the moment they open: their frame is at its
    // content before any event is handled, their holder is not "loading",
    // and so they stay once everything the opening started has settled.
    void localScreensOpenReady_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("argument");  // 0: none, 1: a sale to pay, 2: a purchase with a product
        QTest::addColumn<QString>("stateName");
        QTest::newRow("/cart") << "/cart" << 0 << "content";
        QTest::newRow("/checkout") << "/checkout" << 1 << "content";
        QTest::newRow("/products") << "/products" << 0 << "content";
        QTest::newRow("/purchase_checkout") << "/purchase_checkout" << 2 << "PurchaseCheckoutInitial";
    }
    void localScreensOpenReady() {
        QFETCH(QString, route);
        QFETCH(int, argument);
        QFETCH(QString, stateName);
        QVERIFY(TestEnv::settle());
        const Json sale{{"locationId", 1}, {"invoiceAmount", 25.5}, {"customerId", 1}, {"discountAmount", 0},
                        {"discountType", "fixed"}, {"is_quotation", 0}, {"taxId", 0}};
        const RouteArgument arg = argument == 1 ? RouteArgument(sale) : argument == 2 ? purchaseWithProduct() : RouteArgument();
        Navigator *nav = app_.root->navigator();
        QVERIFY(argument ? nav->pushNamed(route, arg) : nav->pushNamed(route));
        QWidget *page = nav->currentPage();
        const LocalScreen local = localScreen(page);
        ScreenFrame *frame = local.frame;
        StateHolder *holder = local.holder;
        QVERIFY(frame && holder);
        QCOMPARE(frame->shownPage(), QString("content"));
        QCOMPARE(holder->stateName(), stateName);
        QVERIFY(frame->content()->isVisibleTo(page));
        QVERIFY(!frame->loadingView()->isVisibleTo(page));
        QVERIFY(TestEnv::settle());
        QCOMPARE(frame->shownPage(), QString("content"));
        QCOMPARE(holder->stateName(), stateName);
        QVERIFY(frame->content()->isVisible());
    }
};

TILLVORO_TEST(RouteFramesTest, "route_frames")
#include "tst_route_frames.moc"
