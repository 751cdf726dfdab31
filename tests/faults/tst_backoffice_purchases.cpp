// The fault matrix of the purchases road: the purchases list, the suppliers
// of the add-purchase form, the product picker's first and later pages, the
// purchase itself and the look-up of a purchase whose reply was lost; each
// call under every fault, through the real screens.
//
// Every pair: the screen settles, a message the user can read is shown,
// what was typed is still there, every local sale, the catalogue and the
// settings of before are still there; then the faults are cleared and the
// user goes on (retry, scroll, checkout again): it works, and the server
// holds the purchase once.
#include "fault_matrix.h"
#include "purchase_fixture.h"
#include "screen_driver.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "pages/purchases/add_purchases_screen.h"
#include "pages/purchases/products_selection_screen.h"
#include "pages/purchases/purchase_checkout_screen.h"
#include "pages/purchases/purchase_controls.h"
#include "pages/purchases/purchases_screen.h"
#include "ui/choice_box.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include <QPushButton>

using namespace faultmatrix;

namespace {

const QString kApi = QStringLiteral("/connector/api");

QList<Call> purchaseCalls() {
    return {
        {"purchases list", "GET", kApi + "/purchases"},
        {"suppliers", "GET", kApi + "/contactapi"},
        {"products first page", "GET", kApi + "/product"},
        {"products later page", "GET", kApi + "/product?page=2"},
        {"purchase", "POST", kApi + "/purchases"},
        {"look-up of a purchase whose reply was lost", "GET", kApi + "/purchases"},
    };
}

void serveProducts(int n) {
    purchasefixture::serveProducts(n, [](int i) { return i % 2 ? "10.5000" : "4"; }, [](int) { return "9.0000"; });
}

class PurchaseFaults : public QObject {
    Q_OBJECT
    Tally tally_{QStringLiteral("back office, purchases")};
    int userId_ = 0;

    Check storedKept(const Snapshot &before) {
        const Snapshot after = Snapshot::of(userId_);
        FM_CHECK_RETURN(salesKept(before, after, &tally_.lost));
        FM_CHECK_RETURN(catalogueKept(before, after));
        return settingsKept(before, after);
    }

    // The list: the fault leaves the failure view with the reason; "retry"
    // without it shows every purchase.
    void list(const Call &call, const Fault &fault) {
        const Snapshot before = Snapshot::of(userId_);
        MessageWatch watch;
        ScreenDriver driver;
        PurchasesScreen *screen = nullptr;
        FM_VERIFY(underFault(call, fault, watch,
                             {.act = [&] { return driver.open("/purchases") && (screen = driver.page<PurchasesScreen>()); },
                              .idle = [&] { return screen->shownPage() != "loading"; },
                               .shown = [&] { return screen->failedView()->reasonLabel()->text(); }}));
        QCOMPARE(screen->shownPage(), QString("failed"));
        FM_VERIFY(storedKept(before));
        faultmatrix::clearFaults(call, fault);
        QVERIFY(ScreenDriver::click(screen->failedView()->retryButton()));
        FM_VERIFY(settle([&] { return screen->shownPage() == "list"; }));
        QCOMPARE(screen->cards().size(), 3);
    }

    // The form: the suppliers cannot be had; the failure view says why and
    // "retry" brings the form.
    void suppliers(const Call &call, const Fault &fault) {
        const Snapshot before = Snapshot::of(userId_);
        MessageWatch watch;
        ScreenDriver driver;
        AddPurchasesScreen *form = nullptr;
        FM_VERIFY(underFault(call, fault, watch,
                             {.act = [&] { return driver.open("/add_purchases") && (form = driver.page<AddPurchasesScreen>()); },
                              .idle = [&] { return form->shownPage() != "loading"; },
                               .shown = [&] { return form->failedView()->reasonLabel()->text(); }}));
        QCOMPARE(form->shownPage(), QString("failed"));
        FM_VERIFY(storedKept(before));
        faultmatrix::clearFaults(call, fault);
        QVERIFY(ScreenDriver::click(form->failedView()->retryButton()));
        FM_VERIFY(settle([&] { return form->shownPage() == "form"; }));
        QVERIFY(form->supplier()->box()->findText("Fjord Supplies AS") >= 0);
    }

    // The picker: a failed first page shows the failure view ("retry" reads
    // it again); a failed later page keeps the rows and the choice and says
    // why, and the next scroll reads it again.
    void products(const Call &call, const Fault &fault) {
        serveProducts(14);
        const Snapshot before = Snapshot::of(userId_);
        const bool firstPage = !call.path.contains("page=");
        if (firstPage) arm(call, fault);
        MessageWatch watch;
        ScreenDriver driver;
        QVERIFY(driver.open("/products_selection", RouteArgument::of(purchasefixture::header())));
        auto *picker = driver.page<ProductsSelectionScreen>();
        PagedLoader *loader = picker->cubit()->loader();
        if (!firstPage) {
            QVERIFY(QTest::qWaitFor([&] { return picker->cubit()->count() == 10 && !loader->isLoading(); }, 5000));
            QVERIFY(ScreenDriver::click(picker->item(0)->addButton()));
            FM_VERIFY(settle());
            watch.clear();
            arm(call, fault);
            ScreenDriver::scrollToEnd(picker->productList());
            QVERIFY(QTest::qWaitFor([&] { return loader->readsStarted() > 1; }, 5000));
        }
        FM_VERIFY(settle([&] { return loader->readsStarted() > 0 && !loader->isLoading(); }));
        QCOMPARE(picker->shownPage(), firstPage ? QString("failed") : QString("list"));
        FM_VERIFY(messageShown(watch));
        qInfo().noquote() << "shown:" << watch.last();
        QCOMPARE(picker->cubit()->count(), firstPage ? 0 : 10);
        QCOMPARE(picker->cubit()->selectedProductQuantity(0), firstPage ? 0 : 1);
        FM_VERIFY(storedKept(before));
        faultmatrix::clearFaults(call, fault);
        if (firstPage) {
            QVERIFY(ScreenDriver::click(picker->failedView()->retryButton()));
            QVERIFY(QTest::qWaitFor([&] { return picker->cubit()->count() == 10 && !loader->isLoading(); }, 5000));
        }
        for (int i = 0; i < 5 && picker->cubit()->hasMore(); ++i) {
            faultmatrix::askOn(loader, picker->productList());
            (void)QTest::qWaitFor([&] { return !picker->cubit()->hasMore(); }, 1000);
        }
        FM_VERIFY(settle());
        QCOMPARE(picker->cubit()->count(), 14);
        QCOMPARE(picker->cubit()->name(13), QString("Product 14"));
    }

    // The checkout: the fault leaves the screen with the payment as typed and
    // the reason, and no purchase it cannot account for; pressed again
    // without the fault the purchase is on the server once (found there
    // when its reply was lost, else sent) and the main layout opens. The
    // look-up's faults come after a purchase whose reply was lost.
    void checkout(const Call &call, const Fault &fault) {
        const Snapshot before = Snapshot::of(userId_);
        const int held = int(TestEnv::backend().data("purchases")["purchases"].size());
        PurchasesParameters p = purchasefixture::header();
        p.products = PurchasesParameters::Products{
            {*product_list::Data::fromJson(TestEnv::backend().data("product_list")["products"][0]), 2}};
        ScreenDriver driver;
        QVERIFY(driver.open("/purchase_checkout", RouteArgument::of(p)));
        auto *screen = driver.page<PurchaseCheckoutScreen>();
        QVERIFY(screen);
        QVERIFY(ScreenDriver::choose(screen->paymentWay()->box(), translate("cash")));
        ScreenDriver::type(screen->paymentAmount()->field(), "24.18");
        const QList<Typed> typed{{screen->paymentAmount()->field(), "24.18"}};
        auto idle = [&] { return !screen->cubit()->is<CheckOutLoadingState>(); };
        if (call.method == "GET") {
            Override lost;
            lost.applyFirst = true;
            lost.drop = true;
            lost.times = 1;
            TestEnv::backend().setOverride("POST", kApi + "/purchases", lost);
            QVERIFY(ScreenDriver::click(screen->checkoutButton()));
            FM_VERIFY(settle(idle));
            QVERIFY(screen->cubit()->isUnconfirmed());
            TestEnv::backend().clearOverrides();
        }
        MessageWatch watch;
        FM_VERIFY(underFault(call, fault, watch, {.act = [&] { return ScreenDriver::click(screen->checkoutButton()); }, .idle = idle}));
        QCOMPARE(driver.route(), QString("/purchase_checkout"));
        FM_VERIFY(typedKept(typed));
        FM_VERIFY(storedKept(before));
        faultmatrix::clearFaults(call, fault);
        const int posts = TestEnv::backend().count("POST", kApi + "/purchases");
        QVERIFY(ScreenDriver::click(screen->checkoutButton()));
        QVERIFY(QTest::qWaitFor([&] { return driver.route() == QStringLiteral("/layout"); }, 10000));
        FM_VERIFY(settle());
        const int now = int(TestEnv::backend().data("purchases")["purchases"].size());
        if (now != held + 1) ++tally_.doubled;
        QCOMPARE(now, held + 1);
        // Sent again only when the server did not have it.
        QVERIFY(TestEnv::backend().count("POST", kApi + "/purchases") <= posts + 1);
    }

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() {
        for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
        QVERIFY(TestEnv::start(TestEnv::UserAndCatalogue));
        TestEnv::backend().data("customers")["generated"] = 0;
        Http::setTimeoutMs(timeoutMs);
        userId_ = currentUserId().value_or(0);
    }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    void cleanupTestCase() {
        tally_.print();
        AppLocalizations::setCurrent(nullptr);
    }

    void purchases_data() { addTable(purchaseCalls()); }
    void purchases() {
        QFETCH(Call, call);
        QFETCH(Fault, fault);
        tally_.tried(call, fault);
        if (call.name == "purchases list") list(call, fault);
        else if (call.name == "suppliers") suppliers(call, fault);
        else if (call.name.startsWith("products")) products(call, fault);
        else checkout(call, fault);
    }

    // The purchase under each way of losing the answer after the server made
    // it: one purchase more on the server, sent once, the main layout opened.
    void once_data() { addOnceTable({{"purchase", "POST", kApi + "/purchases"}}); }
    void once() {
        QFETCH(Call, call);
        QFETCH(OnceCase, once);
        PurchasesParameters p = purchasefixture::header();
        p.products = PurchasesParameters::Products{
            {*product_list::Data::fromJson(TestEnv::backend().data("product_list")["products"][0]), 2}};
        std::unique_ptr<ScreenDriver> driver;
        QPointer<PurchaseCheckoutScreen> screen;
        OnceRoad road;
        road.open = [&] {
            if (!driver) driver = std::make_unique<ScreenDriver>();
            if (!driver->open("/purchase_checkout", RouteArgument::of(p))) return false;
            screen = driver->page<PurchaseCheckoutScreen>();
            if (!screen || !ScreenDriver::choose(screen->paymentWay()->box(), translate("cash"))) return false;
            ScreenDriver::type(screen->paymentAmount()->field(), "24.18");
            return true;
        };
        road.press = [&] { ScreenDriver::click(screen->checkoutButton()); };
        road.idle = [&] { return !screen || !screen->cubit()->is<CheckOutLoadingState>(); };
        road.done = [&] { return driver->route() == QStringLiteral("/layout"); };
        road.records = [] { return int(TestEnv::backend().data("purchases")["purchases"].size()); };
        road.restart = [&] { driver.reset(); };
        MessageWatch watch;
        FM_VERIFY(exactlyOnce(call, once, road, watch));
        FM_VERIFY(settle());
    }
};

}  // namespace

TILLVORO_TEST(PurchaseFaults, "backoffice_purchases")
#include "tst_backoffice_purchases.moc"
